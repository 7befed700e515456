/*
 * Proves at compile time that page order matches the ToolTab values, and looks a page up by its
 * self-test name.
 */
#include "state/tool_tabs.h"

namespace zelphar {
namespace {

template <size_t... I>
constexpr bool pages_in_order(std::index_sequence<I...>) {
  return ((std::tuple_element_t<I, ToolTabPages>::kTab == static_cast<ToolTab>(I)) && ...);
}
static_assert(pages_in_order(std::make_index_sequence<std::tuple_size_v<ToolTabPages>>()),
              "each page sits at the position of its ToolTab");

}  // namespace

ToolTab tool_tab_from(std::optional<std::string_view> name) {
  ToolTab tab = ToolTab::View;
  if (!name) return tab;
  // Built only so that for_each_tab can visit each page type; the values go unused.
  const ToolTabPages pages;
  for_each_tab(pages, [&](const auto& page) {
    using Page = std::decay_t<decltype(page)>;
    if (Page::kTab != ToolTab::View && *name == Page::kName) tab = Page::kTab;
  });
  return tab;
}

}  // namespace zelphar
