// フィルタ: one button per filter tool in its group; a click selects the tool and opens the
// filter window.

#include "panels/panel_widgets.h"
#include "panels/tabs/tab_frame.h"
#include "panels/titled_group.h"
#include "state/tool_tabs.h"

namespace zelphar {
namespace {

void tool_buttons(FilterTab& tab, std::initializer_list<FilterKind> kinds) {
  GroupRow row;
  for (const FilterKind kind : kinds) {
    row.next();
    const FilterToolTitles& titles = filter_tool_titles(kind);
    if (tool_button_if(true, titles.caption, tab.window_open && tab.kind == kind)) {
      tab.kind = kind;
      tab.window_open = true;
    }
    item_hover_text(titles.title);
  }
}

}  // namespace

void FilterTab::draw(TabFrame&) {
  using K = FilterKind;
  GroupRow groups;
  groups.next();
  titled_group("分類", [&] { tool_buttons(*this, {K::Chain, K::AutoGround, K::FeatureChain}); });
  groups.next();
  titled_group("地面", [&] {
    tool_buttons(*this, {K::Ground, K::FloatingGround, K::Wall, K::Review, K::StructureFaces});
  });
  groups.next();
  titled_group("不要な点", [&] {
    tool_buttons(*this, {K::RadiusNoise, K::SorNoise, K::LowNoise, K::Duplicates});
  });
  groups.next();
  titled_group("地物", [&] { tool_buttons(*this, {K::Building, K::Wire, K::HeightBand}); });
  groups.next();
  titled_group("間引き・色", [&] {
    tool_buttons(*this, {K::GridThin, K::SpacingThin, K::RatioThin, K::Colour});
  });
  groups.next();
  titled_group("色で分類", [] { later_buttons({{"色で分類を移す"}}); });
}

}  // namespace zelphar
