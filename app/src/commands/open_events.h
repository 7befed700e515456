#pragma once
// Opening files: the dispatcher by extension, the one starter of point loads with its
// thinning step, the unsaved-work rule and the outcomes of the two dialogs on the way
// (coordinate system, text columns).

#include <optional>
#include <string>

#include "jobs/load_job.h"
#include "shell/update_services.h"

namespace zelphar {

struct AppState;
struct CrsChoiceDialog;
struct TextColumnsDialog;

inline constexpr const char* kWorkFileBusyText =
    "作業ファイルの保存・展開が終わってから、もう一度開いてください";
inline constexpr const char* kJobsBusyText = "読み込み・計算・保存が終わってから、もう一度お試しください";
inline constexpr uint64_t kMaxThinningStep = 4'294'967'295ULL;

// The program's own services; the commands that are not part of this version say so.
OpenServices default_open_services(RepaintFn repaint);

// The text after the last dot of the file name; none for "name", ".name" and "..".
std::optional<std::string> file_extension(const std::string& path);
// txt, csv, xyz, pts, asc in any case.
bool is_text_points_extension(const std::string& path);
std::string file_name_of(const std::string& path);

void open_file(AppState& app, const std::string& path, OpenServices& services);
void start_point_load(AppState& app, const std::string& path, OpenServices& services);
// Reading points to add to the open cloud; the load's result opens the import dialog.
void start_import_load(AppState& app, const std::string& path, LoadRequest request, OpenServices& services);
// The column dialog for a text file (its reading starts from the dialog), or the reading at
// once in a self-test run; as an import into the open cloud when `import_mode` is set.
void open_text_points(AppState& app, const std::string& path, OpenServices& services, bool import_mode);
// Class edits, imports, or other contents changed since the last save or restore.
bool has_unsaved_work(const AppState& app);
// Starts the load job with an explicit request (a work file's recorded format).
void start_load_request(AppState& app, const std::string& path, LoadRequest request, OpenServices& services);

// The step that keeps a file of `points` within the load limits, at most kMaxThinningStep.
uint32_t point_load_step(uint64_t points, const LoadLimits& limits);

// 開く of 座標系を選んでください. False when a job runs: the dialog then stays open.
bool confirm_crs_choice(AppState& app, const CrsChoiceDialog& dialog, OpenServices& services);
// 開く of テキストの列の設定: remembers the roles and starts the text load. False when a
// job runs: the dialog then stays open.
bool confirm_text_columns(AppState& app, const TextColumnsDialog& dialog, OpenServices& services);

}  // namespace zelphar
