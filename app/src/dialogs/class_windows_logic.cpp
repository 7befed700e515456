#include "dialogs/class_windows_logic.h"

#include <numeric>

#include "state/app_state.h"
#include "zelphar/text_format.h"

namespace zelphar {

uint64_t flagged_count(std::span<const uint8_t> mask) {
  return std::accumulate(mask.begin(), mask.end(), uint64_t{0});
}

std::string class_name_of(const ClassTable& table, uint8_t code) {
  return code < table.size() ? table[code].name : std::string();
}

std::string change_from_label(const ClassChoices& choices, const ClassTable& table) {
  return choices.change_from ? class_name_of(table, *choices.change_from) : std::string(kAllVisibleLabel);
}

std::string colour_target_label(const FilterTab& tab, const ClassTable& table) {
  return tab.colour_new_class ? std::string(kNewClassLabel) : class_name_of(table, tab.colour_target_class);
}

std::string selected_chip_text(uint64_t n) {
  return format_text("選んだ点 {} 点", n);
}

std::string flagged_chip_text(uint64_t n) {
  return format_text("{} 点", n);
}

std::array<std::string, 2> range_mark_labels(bool inside) {
  const char* where = inside ? "範囲内" : "範囲外";
  return {format_text("{}を外す", where), format_text("{}を足す", where)};
}

InvalidRangeRow invalid_range_row(const AppState& app) {
  const ClipTab& clip = app.tabs.of<ClipTab>();
  InvalidRangeRow r;
  r.confirm_shown = clip.clip_shape == ClipShape::Polygon && clip.range_points.size() > 2;
  r.marks_enabled = r.clear_shown = clip.range_shape.has_value();
  r.undo_enabled = app.work.flag_undo.has_value();
  r.end_shown = clip.clip_shape != ClipShape::None;
  return r;
}

SelectedPointsRow selected_points_row(const AppState& app, uint64_t selected) {
  return {app.work.flag_undo.has_value(), selected > 0, selected > 0};
}

}  // namespace zelphar
