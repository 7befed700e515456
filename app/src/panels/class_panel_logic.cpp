/*
 * Builds the class panel's texts, its total and the list of empty added classes from the values
 * passed in, without drawing or changing any state.
 */
#include "panels/class_panel_logic.h"

#include "state/app_state.h"
#include "zelphar/decimate.h"
#include "zelphar/text_format.h"

namespace zelphar {
namespace {

constexpr uint64_t kMan = 10'000;

// Whole units of 10,000, rounded down: 25,999 gives 2万.
std::string man_text(uint64_t n) {
  return format_text("{}万", n / kMan);
}

}  // namespace

std::string with_commas(uint64_t n) {
  const std::string digits = format_text("{}", n);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // Counts the digits still to come: for 1234567 a comma goes in before the 2 (six left) and
    // before the 5 (three left). The i > 0 test keeps 123 from starting with one.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string display_limit_label(uint64_t limit) {
  return limit >= kMaxDisplayPoints ? std::string("全点") : format_text("{}万点", limit / kMan);
}

std::string display_limit_hover(const AppState& app) {
  // Without an open cloud the first line stays this bare title.
  std::string drawn = "表示点数";
  if (const std::optional<CloudInfo>& c = app.work.cloud_info) {
    drawn = c->points_shown < c->point_total
                ? format_text("表示点数（{} / {}点を描いています）", man_text(c->points_shown),
                              man_text(c->point_total))
                : format_text("表示点数（全 {}点を描いています）", man_text(c->point_total));
  }
  return format_text("{}\nこのPCの目安: {}（読み込むたびに、点の数に合わせて決め直します）", drawn,
                     display_limit_label(app.view.display_point_limit_default));
}

std::vector<uint8_t> empty_added_classes(std::span<const uint8_t> added,
                                         std::span<const std::pair<uint8_t, uint64_t>> counts) {
  std::vector<uint8_t> out;
  for (uint8_t code : added) {
    // A class that is missing from counts is as empty as one listed with 0.
    bool has_points = false;
    for (const auto& [c, n] : counts) has_points = has_points || (c == code && n > 0);
    if (!has_points) out.push_back(code);
  }
  return out;
}

std::string remove_empty_classes_label(size_t n) {
  return format_text("点が0の分類を全部削除（{}件）", n);
}

uint64_t class_total(std::span<const std::pair<uint8_t, uint64_t>> counts) {
  uint64_t total = 0;
  for (const auto& [c, n] : counts) total += n;
  return total;
}

}  // namespace zelphar
