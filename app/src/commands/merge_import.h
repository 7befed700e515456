#pragma once
// Merging the points of an import into the open cloud: every class code is chosen before
// anything changes, so a merge that cannot name all its classes changes nothing.

#include <string>
#include <vector>

#include "commands/import_codes.h"
#include "shell/update_services.h"
#include "zelphar/point_cloud.h"

namespace zelphar {

struct AppState;

inline constexpr const char* kNothingToImportText = "取り込む点がありませんでした";

// What the import dialog's OK hands over.
struct ImportMerge {
  std::string path;                  // the imported file
  std::vector<ImportClassRow> rows;  // one per class of the imported points
  PointCloud points;                 // with their own origin
  bool keep_points = false;          // not a LAS/LAZ file: the record keeps the points
};

// Appends the checked classes' points and records the import; the operation message
// says what happened.
void merge_imported_points(AppState& app, const ViewUploads& view, const ImportMerge& merge);

}  // namespace zelphar
