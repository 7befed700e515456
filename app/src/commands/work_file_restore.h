#pragma once
// Putting a work file's contents back onto the open cloud, section by section in a fixed
// order: classes (and the points imports appended), TINs, drawing layers, underlays,
// density result, flight routes, measurements.

#include <optional>
#include <string>

#include "shell/update_services.h"
#include "zelphar/result.h"
#include "zelphar/work_records.h"

namespace zelphar {

struct AppState;

inline constexpr const char* kOtherCloudText =
    "この作業ファイルは、いま開いている点群とは違う点群のものです（点の数か原点が合いません）";
inline constexpr const char* kWorkOpenedText = "作業を開きました: ";
inline constexpr const char* kBreaklineLayerName = "ブレイクライン";
inline constexpr double kOriginTolerance = 1e-6;

// Whether the open cloud is the work file's: point count and origin within kOriginTolerance.
// `extracted`: the cloud was just loaded from the work file, so the points imports
// appended may still be missing from it.
bool cloud_matches_work(const AppState& app, const WorkFile& work, bool extracted);

// Restores everything; on a cloud that does not match nothing changes and the message
// window says so. The class undo history and the mark mask start afresh, so no undo can
// write pre-restore classes over the restored ones.
void restore_work_contents(AppState& app, const ViewUploads& view, const std::string& work_path,
                           WorkFile work, std::optional<std::string> extraction_folder);

}  // namespace zelphar
