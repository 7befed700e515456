#pragma once
// What the windows 分類を変える, 無効点 and 色で分類を移す show and allow, without drawing
// them.

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "zelphar/class_table.h"

namespace zelphar {

struct AppState;
struct ClassChoices;
struct FilterTab;

inline constexpr const char* kAllVisibleLabel = "見えている全部";
inline constexpr const char* kNewClassLabel = "＋ 新しい分類";
inline constexpr const char* kNewClassHint = "新しい分類の名前";
inline constexpr const char* kPickColourCaption = "3D画面の点をクリック";

// The flagged points: the sum of the mask's bytes (each 0 or 1).
uint64_t flagged_count(std::span<const uint8_t> mask);
// A class's name; empty for a code beyond the table.
std::string class_name_of(const ClassTable& table, uint8_t code);
// The closed text of "edit_from": the source class's name, or 見えている全部.
std::string change_from_label(const ClassChoices& choices, const ClassTable& table);
// The closed text of "cm_to": ＋ 新しい分類 while a new class is chosen, else the target's name.
std::string colour_target_label(const FilterTab& tab, const ClassTable& table);
std::string selected_chip_text(uint64_t n);  // 選んだ点 {} 点
std::string flagged_chip_text(uint64_t n);   // {} 点
// The two range buttons of 無効点を範囲で直す: "{}を外す", "{}を足す" with 範囲内 or 範囲外.
std::array<std::string, 2> range_mark_labels(bool inside);

// Which buttons of 無効点を範囲で直す are drawn and which may be pressed.
struct InvalidRangeRow {
  bool confirm_shown = false;  // 確定: a polygon of more than 2 vertices is being drawn
  bool marks_enabled = false;  // the two range buttons: a range exists
  bool undo_enabled = false;   // 直前に戻す: flags were kept
  bool end_shown = false;      // 終了: a range tool is on
  bool clear_shown = false;    // 範囲を消す: a range exists
};
InvalidRangeRow invalid_range_row(const AppState& app);

// The selected-points chip and move row of 分類を変える.
struct SelectedPointsRow {
  bool undo_enabled = false, clear_enabled = false, move_enabled = false;
};
SelectedPointsRow selected_points_row(const AppState& app, uint64_t selected);

}  // namespace zelphar
