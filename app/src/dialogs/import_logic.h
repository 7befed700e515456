#pragma once
// インポート（点を足す）: the classes of the points read from another file, each with its
// name, colour and import check, and the rules that let 取り込む go ahead.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/import_codes.h"
#include "zelphar/point_cloud.h"

namespace zelphar {

struct AppState;
struct DialogFrame;

inline constexpr const char* kImportNameEmptyText = "名前を入れてください";
inline constexpr const char* kImportNameTakenText = "同じ名前の分類があります。名前を変えてください";
inline constexpr const char* kImportNamesCollideText = "取り込む分類どうしで名前が重なっています";
inline constexpr const char* kImportCodeClashText = "　番号が使われているため、別の番号で取り込みます";

struct ImportDialog {
  std::string path;
  PointCloud points;
  bool keep_points = false;  // not a LAS/LAZ file: the import record keeps the points
  std::vector<ImportClassRow> rows;
  std::vector<uint64_t> counts;  // per row
  void draw(DialogFrame& frame);
};

// One row per class with points, named and coloured from the class-settings file beside
// the imported file, else from the built-in table; SIMA's code 20 after the file.
ImportDialog make_import_dialog(std::string path, PointCloud points, bool from_sima);
// The row's name error, or none (also for an unchecked row).
std::optional<std::string> validate_class_name(const AppState& app, const ImportDialog& d, size_t row);
// The row's code is used in the open cloud by a class of another name.
bool import_code_clashes(const AppState& app, const ImportDialog& d, size_t row);
// At least one row checked and no checked row with an error.
bool import_allowed(const AppState& app, const ImportDialog& d);

}  // namespace zelphar
