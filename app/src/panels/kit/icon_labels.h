#pragma once
// Which icon a labelled button shows, and the caption a large tool button writes under it.

#include <optional>
#include <span>
#include <string_view>

namespace zelphar {

struct LabelIcon {
  std::string_view label, icon;
};

// The whole table, grouped by icon in the order of the icon list.
std::span<const LabelIcon> label_icon_table();

// The icon of a button label, by exact comparison of the whole label: "開く…" has one,
// "開く" has none. Allocates nothing.
std::optional<std::string_view> tool_icon_for_label(std::string_view label);

// The caption under the icon: a fixed short form for six long labels, otherwise the label
// without its trailing "…".
std::string_view tool_caption_for_label(std::string_view label);

}  // namespace zelphar
