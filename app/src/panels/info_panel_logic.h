#pragma once
// What the right column says, without drawing it: the progress lines of the running
// jobs, the cloud's summary, the picked point and its copied text, and the memory lines.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelphar {

struct AppState;
struct CloudInfo;

inline constexpr const char* kTestCloudLine = "試験用の点群を表示中です。";
inline constexpr const char* kOpenCloudLine =
    "ファイル → 開く…、またはLAS/LAZ/TXTをこの窓にドロップしてください。";
inline constexpr const char* kCopyHoverText = "Shiftを押しながらで、項目名もコピーします";
inline constexpr const char* kCopiedText = "コピーしました";
inline constexpr double kCopiedShownSeconds = 2.0;
inline constexpr double kCopiedRepaintSeconds = 0.5;
inline constexpr double kMemoryProbeSeconds = 10.0;

// Whole seconds as "59秒", or "1分1秒" from one minute on.
std::string duration_text(uint64_t seconds);
// "経過 … / 残り約 …（done / total 点）" while both counts are above 0.
std::optional<std::string> load_time_line(uint64_t done, uint64_t total, double elapsed_seconds);
// The bar's part: done / total, at most 1; 0 without a total.
float progress_part(uint64_t done, uint64_t total);
// "書き出し中…（{} / {} 分類め）" with the class being written counted from 1.
std::string export_progress_line(uint64_t class_index, uint64_t class_count);
// The last component of a path; empty when it has none.
std::string path_file_name(const std::string& path);
// ファイル, LAS / 点の形式, 全点数, 表示点数, 範囲, 読み込み.
std::vector<std::string> cloud_summary_lines(const CloudInfo& info);
// The data section with no load running and no summary: how to open a cloud, after the
// test-cloud line only while a cloud that no file brought is shown (an empty view is
// not a test cloud).
std::vector<std::string> no_summary_lines(const AppState& app);

// The picked point in world metres, X and Y in the cloud's axis order, and its class name.
struct PickedPointText {
  double x = 0, y = 0, z = 0;
  std::string class_name;
};
// None when nothing is picked or the point no longer exists.
std::optional<PickedPointText> picked_point_text(const AppState& app);
std::vector<std::string> picked_point_lines(const PickedPointText& p);
// What コピー puts on the clipboard: one tab-separated row, or with Shift four labelled lines.
std::string picked_point_copy(const PickedPointText& p, bool with_names);

// The two memory lines from the total and available bytes.
std::vector<std::string> memory_lines(uint64_t total_bytes, uint64_t available_bytes);

}  // namespace zelphar
