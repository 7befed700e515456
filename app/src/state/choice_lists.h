#pragma once
// The entries of the drop-down lists the dialogs and panels share: a label and the value
// choosing it stores. The GUI draws them; which entry is selected and what a choice
// stores is decided here.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "zelphar/class_table.h"

namespace zelphar {

struct Choice {
  std::string label;
  int64_t value = 0;
  friend bool operator==(const Choice&, const Choice&) = default;
};

using Choices = std::vector<Choice>;

// The label of the entry holding `value`; empty when none does.
std::string chosen_label(const Choices& choices, int64_t value);

Choices separator_choices();    // 空白, カンマ, タブ, セミコロン -> 0..3
Choices column_role_choices();  // 使わない, 北(X), ... 分類 -> 0..7
Choices zone_choices();         // 指定しない -> 0, 平面直角座標 第n系 -> n
Choices number_choices();       // "1".."5" -> 0..4
// 右下に合わせる -> 255 (the general point size), then each size of the table -> its index.
Choices point_size_choices();
inline constexpr int64_t kFollowGeneralPointSize = 255;

// 100, 200, 400, 800 万点 and 全点, which is stored as -1.
Choices display_limit_choices();
inline constexpr int64_t kAllPointsDisplayLimit = -1;
// The points drawn for a display-limit setting: 全点 (any negative value) means the fixed
// cap alone; never a minimum taken with -1.
uint64_t display_point_cap(int64_t limit_setting);

// Drawing layers by name, then ＋ 新しいレイヤ, whose value is kNewLayerChoice.
Choices layer_target_choices(std::span<const std::string> layer_names);
inline constexpr int64_t kNewLayerChoice = -1;

// The classes the lists show: codes with points except 255, and the listed codes, sorted
// without repeats.
std::vector<uint8_t> present_class_codes(std::span<const std::pair<uint8_t, uint64_t>> class_counts,
                                         std::span<const uint8_t> listed_codes);

// Class lists, each entry named from the class table (empty for a code beyond it).
inline constexpr int64_t kAllVisibleSource = -1;  // 見えている全部
inline constexpr int64_t kNewClassChoice = 256;   // ＋ 新しい分類
Choices change_target_choices(std::span<const uint8_t> present, const ClassTable& table);
Choices source_class_choices(std::span<const std::pair<uint8_t, uint64_t>> class_counts,
                             const ClassTable& table);
Choices class_target_choices(std::span<const uint8_t> present, const ClassTable& table);
Choices delete_target_choices(std::span<const uint8_t> present, uint8_t deleted, const ClassTable& table);

inline constexpr const char* kThemeNotSavedText =
    "画面の色は切り替えましたが、色の設定を保存できませんでした。次に起動したときは、明るい色に戻ります。";
// Inverts the dark-theme flag and saves it; the notice text when saving failed. The
// caller applies the theme to the GUI.
std::optional<std::string> toggle_theme(bool& dark_theme, const std::function<bool(bool dark)>& save_theme);

}  // namespace zelphar
