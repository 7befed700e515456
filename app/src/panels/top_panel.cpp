// The tab bar: one selectable per tool page, then the help button.

#include "panels/panel_widgets.h"
#include "panels/ui_side.h"
#include "state/app_state.h"

namespace zelphar {

void draw_top_panel(PanelFrame& f) {
  ViewArea& a = f.view.area;
  const float h = bar_height();
  if (begin_panel("##top_panel", a.x, a.y, a.w, h)) {
    bool first = true;
    for_each_tab(f.tabs.pages, [&](const auto& page) {
      using Page = std::decay_t<decltype(page)>;
      if (!first) ImGui::SameLine();
      first = false;
      const ImVec2 size = ImGui::CalcTextSize(Page::kLabel);
      if (ImGui::Selectable(Page::kLabel, f.tabs.current == Page::kTab, 0, size)) f.tabs.current = Page::kTab;
    });
    ImGui::SameLine();
    if (ImGui::SmallButton("ヘルプ")) f.commands.push_back(ShowHelp{});
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("マウスの操作");
    ImGui::SameLine();
    if (ImGui::SmallButton(f.view.dark_theme ? "明るくする" : "暗くする"))
      f.commands.push_back(ToggleTheme{});
  }
  ImGui::End();
  a.y += h;
  a.h -= h;
}

}  // namespace zelphar
