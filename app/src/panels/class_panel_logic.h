#pragma once
// What the class panel shows, without drawing it: counts with thousands separators, the
// display-limit texts, the empty added classes and the total.

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace zelphar {

struct AppState;

inline constexpr const char* kHideClassHover = "この分類を隠す";
inline constexpr const char* kShowClassHover = "この分類を見せる";
inline constexpr const char* kDeleteClassHover = "この分類を削除（点は別の分類へ移します）";
inline constexpr const char* kClassSettingsHover = "分類ごとの点の大きさ・選んだ点の見え方・選べるかどうか";

// 1,234,567: a comma between each group of three digits.
std::string with_commas(uint64_t n);
// The display-limit combo's closed text: 全点, or "{}万点".
std::string display_limit_label(uint64_t limit);
// Its hover text: what is drawn now, then this computer's recommendation.
std::string display_limit_hover(const AppState& app);
// The added classes, in their stored order, that hold no points.
std::vector<uint8_t> empty_added_classes(std::span<const uint8_t> added,
                                         std::span<const std::pair<uint8_t, uint64_t>> counts);
// "点が0の分類を全部削除（{}件）".
std::string remove_empty_classes_label(size_t n);
// Every point of the cloud, class 255 included.
uint64_t class_total(std::span<const std::pair<uint8_t, uint64_t>> counts);

}  // namespace zelphar
