// The tab bar: one selectable per tool page, the help button, and the theme button at
// the right end.

#include "panels/kit/text_styles.h"
#include "panels/kit/theme.h"
#include "panels/panel_widgets.h"
#include "panels/ui_side.h"
#include "state/app_state.h"

namespace zelphar {

void draw_top_panel(PanelFrame& f) {
  ViewArea& a = f.view.area;
  const float h = bar_height();
  if (begin_panel("##top_panel", a.x, a.y, a.w, h)) {
    {
      const ScopedTextSize size(kTextSizes.tab);
      bool first = true;
      for_each_tab(f.tabs.pages, [&](const auto& page) {
        using Page = std::decay_t<decltype(page)>;
        if (!first) ImGui::SameLine();
        first = false;
        const bool current = f.tabs.current == Page::kTab;
        const ImVec2 size = ImGui::CalcTextSize(Page::kLabel);
        if (ImGui::Selectable(Page::kLabel, current, 0, size) && !current)
          f.commands.push_back(ChooseTab{Page::kTab});
      });
      ImGui::SameLine();
      if (ImGui::Button("ヘルプ")) f.commands.push_back(ShowHelp{});
      if (ImGui::IsItemHovered()) ImGui::SetTooltip("マウスの操作");
    }
    const ScopedTextSize size(kTextSizes.button);
    const char* label = theme_toggle_label(f.view.dark_theme);
    const float w = ImGui::CalcTextSize(label).x + 2 * ImGui::GetStyle().FramePadding.x;
    ImGui::SameLine(std::max(ImGui::GetWindowContentRegionMax().x - w, ImGui::GetCursorPosX()));
    if (ImGui::Button(label)) f.commands.push_back(ToggleTheme{});
  }
  end_panel();
  a.y += h;
  a.h -= h;
}

}  // namespace zelphar
