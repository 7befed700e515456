#pragma once
// The work-file commands: save (under a new name or over the current work file), open
// (restoring onto the open cloud, or bringing the source cloud back first) and what the
// work-file job's results lead to.

#include <optional>
#include <string>

#include "shell/update_services.h"
#include "zelphar/work_records.h"

namespace zelphar {

struct AppState;

inline constexpr const char* kWorkJobBusyText =
    "作業ファイルの保存・展開が終わってから、もう一度お試しください";
inline constexpr const char* kNoSourceFileText =
    "元の点群のファイルが見つからないので、作業ファイルを保存できません（強度などを入れるため、元のファイルが"
    "必要です）: ";
inline constexpr const char* kTargetIsSourceText =
    "元の点群のファイルと同じ場所には、作業ファイルを保存できません";
inline constexpr const char* kTargetInTempText =
    "そこは一時ファイルの置き場で、アプリを終了すると消えます。別のフォルダに保存してください";
inline constexpr const char* kWorkSavedText = "作業を保存しました（元の点群ファイルも入っています）: ";
inline constexpr const char* kWorkNotSavedText = "作業を保存できませんでした: ";
inline constexpr const char* kWorkNotOpenedText = "作業を開けませんでした: ";
inline constexpr const char* kExtractFailedText = "作業ファイルから元の点群を取り出せませんでした: ";
inline constexpr const char* kNoEmbeddedCloudText =
    "作業ファイルの中に、元の点群がありません（壊れている可能性があります）";
inline constexpr const char* kNoRecordedSourceText =
    "この作業ファイルには、元の点群が入っていません。先に点群（LAS/LAZ）を開いてから、作業を開いてください";
inline constexpr const char* kSourceMissingText = "元の点群が見つかりません: ";
inline constexpr const char* kWorkChangedText =
    "開いている作業が変わったので、上書きをやめました。もう一度、上書き保存を押してください";
inline constexpr const char* kSourceChangedText =
    "作業ファイルの中身が変わったので、開くのをやめました。もう一度、作業を開いてください";
inline constexpr const char* kWorkFileFilterLabel = "作業ファイル";

// Both name the same file (followed links), or, when either cannot be resolved, the
// same normalised absolute path.
bool same_path(const std::string& a, const std::string& b);

// Removes the temporaries a save left beside this work file when its program was killed
// (their process is gone); those of a running program stay.
void remove_stale_save_temporaries(const std::string& work_path);

// 作業を保存（.tqk）… without a target (a save dialog asks) and overwrite off; 上書き保存
// with the current work file and overwrite on.
void save_work_file(AppState& app, UpdateServices& services, std::optional<std::string> target,
                    bool overwrite);
// 作業を開く（.tqk）… without a path (an open dialog asks), or a .tqk/.tpk being opened.
void open_work_file(AppState& app, UpdateServices& services, std::optional<std::string> path);
// 上書きする of 上書き保存: only while the path shown is still the current work file.
void confirm_overwrite(AppState& app, UpdateServices& services, const std::string& shown_path);
// 開く of the question about a source cloud recorded outside the work file.
void open_recorded_source(AppState& app, UpdateServices& services, const std::string& work_path,
                          const std::string& agreed_source);

// The axis value a recorded axis byte stands for: 0 survey order, 1 mathematical, 2 decided
// by the file; a text or TIFF path always gives 2.
uint8_t recorded_axis_value(uint8_t axis_byte, const std::string& path);

}  // namespace zelphar
