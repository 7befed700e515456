// 表示: the shading of the 3-D view.

#include "panels/panel_widgets.h"
#include "panels/tabs/tab_frame.h"
#include "state/tool_tabs.h"
#include "state/view_state.h"

namespace zelphar {

void ViewTab::draw(TabFrame& f) {
  caption_label(f.dark, "陰影");
  ImGui::SetNextItemWidth(70);
  ImGui::SliderFloat("##shading", &f.view.edl_strength, 0.0f, 3.0f, "");
}

}  // namespace zelphar
