/*
 * Builds the value-and-label lists behind the drop-downs and turns some stored values back into
 * something usable. Fixed lists number their entries by position or table index, while class lists
 * use the class code itself, so a stored value stays meaningful only while those orders and codes
 * stay the same. Extra entries such as a new layer or a new class carry values no real entry can
 * have. The class lists are fed with codes that present_class_codes has already merged and sorted,
 * or directly with the counts.
 */
#include "state/choice_lists.h"

#include <algorithm>

#include "zelphar/decimate.h"
#include "zelphar/text_format.h"

namespace zelphar {
namespace {

constexpr int64_t kZones = 19;
constexpr int64_t kNumberChoices = 5;
constexpr uint8_t kNeverListed = 255;

// The value is the list size before the push, so the first label stores 0. Reordering the labels
// or inserting one in the middle changes what already stored values mean.
Choices from_labels(std::initializer_list<const char*> labels) {
  Choices out;
  for (const char* l : labels) out.push_back({l, static_cast<int64_t>(out.size())});
  return out;
}

std::string class_name(const ClassTable& table, uint8_t code) {
  return code < table.size() ? table[code].name : std::string();
}

Choices class_choices(std::span<const uint8_t> codes, const ClassTable& table) {
  Choices out;
  for (uint8_t c : codes) out.push_back({class_name(table, c), c});
  return out;
}

}  // namespace

std::string chosen_label(const Choices& choices, int64_t value) {
  for (const Choice& c : choices)
    if (c.value == value) return c.label;
  return {};
}

Choices separator_choices() {
  return from_labels({"空白", "カンマ", "タブ", "セミコロン"});
}

Choices column_role_choices() {
  return from_labels({"使わない", "北(X)", "東(Y)", "標高(Z)", "赤", "緑", "青", "分類"});
}

Choices zone_choices() {
  Choices out{{"指定しない", 0}};
  for (int64_t n = 1; n <= kZones; ++n) out.push_back({format_text("平面直角座標 第{}系", n), n});
  return out;
}

Choices number_choices() {
  Choices out;
  for (int64_t i = 0; i < kNumberChoices; ++i) out.push_back({format_text("{}", i + 1), i});
  return out;
}

Choices point_size_choices() {
  Choices out{{"右下に合わせる", kFollowGeneralPointSize}};
  // The stored value is the table index, not the size in pixels, so the table must stay short
  // enough never to reach 255.
  for (size_t i = 0; i < kPointSizeTable.size(); ++i)
    out.push_back({fixed(kPointSizeTable[i], 1) + " px", static_cast<int64_t>(i)});
  return out;
}

Choices display_limit_choices() {
  Choices out;
  // The labels count in units of 10,000 points: 400 is stored as 4,000,000.
  for (int64_t man : {100, 200, 400, 800}) out.push_back({format_text("{}万点", man), man * 10'000});
  out.push_back({"全点", kAllPointsDisplayLimit});
  return out;
}

uint64_t display_point_cap(int64_t limit_setting) {
  if (limit_setting < 0) return kMaxDisplayPoints;
  return std::min<uint64_t>(static_cast<uint64_t>(limit_setting), kMaxDisplayPoints);
}

// The value is the layer's index, so two layers with the same name remain separate choices.
Choices layer_target_choices(std::span<const std::string> layer_names) {
  Choices out;
  for (const std::string& n : layer_names) out.push_back({n, static_cast<int64_t>(out.size())});
  out.push_back({"＋ 新しいレイヤ", kNewLayerChoice});
  return out;
}

// Only the counted codes are filtered; a listed code stays even without points. Counts (2, 10),
// (5, 0), (255, 3) with listed codes 5 and 2 give 2, 5.
std::vector<uint8_t> present_class_codes(std::span<const std::pair<uint8_t, uint64_t>> class_counts,
                                         std::span<const uint8_t> listed_codes) {
  std::vector<uint8_t> out;
  for (const auto& [code, n] : class_counts)
    if (code != kNeverListed && n > 0) out.push_back(code);
  out.insert(out.end(), listed_codes.begin(), listed_codes.end());
  // unique removes only neighbouring repeats, so the sort has to come first.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

Choices change_target_choices(std::span<const uint8_t> present, const ClassTable& table) {
  return class_choices(present, table);
}

// Takes the counts as they come: an entry with count 0 or code 255 is listed too, in the caller's
// order.
Choices source_class_choices(std::span<const std::pair<uint8_t, uint64_t>> class_counts,
                             const ClassTable& table) {
  Choices out{{"見えている全部", kAllVisibleSource}};
  for (const auto& [code, n] : class_counts) out.push_back({class_name(table, code), code});
  return out;
}

Choices class_target_choices(std::span<const uint8_t> present, const ClassTable& table) {
  Choices out = class_choices(present, table);
  // The value 256 lies just above the uint8_t range, so it cannot collide with a class code.
  out.push_back({"＋ 新しい分類", kNewClassChoice});
  return out;
}

Choices delete_target_choices(std::span<const uint8_t> present, uint8_t deleted, const ClassTable& table) {
  Choices out = class_choices(present, table);
  std::erase_if(out, [&](const Choice& c) { return c.value == deleted; });
  return out;
}

// The flag is inverted before the save and stays inverted when the save fails. An empty save_theme
// counts as a failed save.
std::optional<std::string> toggle_theme(bool& dark_theme, const std::function<bool(bool dark)>& save_theme) {
  dark_theme = !dark_theme;
  if (save_theme && save_theme(dark_theme)) return std::nullopt;
  return std::string(kThemeNotSavedText);
}

}  // namespace zelphar
