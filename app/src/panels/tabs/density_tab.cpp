// 点密度: its tools arrive with their commands.

#include <imgui.h>

#include "panels/tabs/tab_frame.h"
#include "state/tool_tabs.h"

namespace zelphar {

void DensityTab::draw(TabFrame& f) {
  draw_tools_not_yet(f);
  ImGui::SameLine();
  if (ImGui::Button("点密度作成")) create_window = true;
}

}  // namespace zelphar
