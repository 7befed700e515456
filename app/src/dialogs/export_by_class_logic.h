#pragma once
// 分類別にエクスポート: the range, the file format and the classes to write, one file each,
// and the counts of the classes in the chosen range.

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace zelphar {

struct AppState;
struct DialogFrame;

inline constexpr const char* kNoClassCheckedText = "書き出す分類にチェックを入れてください";

enum class ExportRange : uint8_t { Marked = 0, Drawn = 1, Whole = 2 };

struct ExportByClassDialog {
  std::vector<std::pair<uint8_t, uint64_t>> rows;  // classes with points in the range, by code
  std::array<bool, 256> checked{};
  bool text = false;  // text point files, else LAZ
  ExportRange range = ExportRange::Whole;
  bool counted = false;  // rows belong to `counted_range`
  ExportRange counted_range = ExportRange::Whole;
  void draw(DialogFrame& frame);
};

// The dialog as it opens: the marked points when any are marked, else the drawn range when
// there is one, else the whole cloud; not counted yet.
ExportByClassDialog export_dialog_for(const AppState& app);
// One byte per point of the open cloud, 1 in the range (every class admitted).
std::vector<uint8_t> export_range_mask(const AppState& app, ExportRange range);
// The rows for the dialog's range, each checked; no-op while they are current.
void count_classes_in_range(const AppState& app, ExportByClassDialog& dialog);
std::vector<uint8_t> checked_class_codes(const ExportByClassDialog& dialog);

}  // namespace zelphar
