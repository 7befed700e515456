// 三角網: its tools arrive with their commands.

#include <imgui.h>

#include "panels/tabs/tab_frame.h"
#include "state/tool_tabs.h"

namespace zelphar {

void TinTab::draw(TabFrame& f) {
  draw_tools_not_yet(f);
  ImGui::SameLine();
  if (ImGui::Button("三角網作成")) create_window = true;
  ImGui::SameLine();
  if (ImGui::Button("LandXML書出")) f.commands.push_back(ExportLandXml{});
  ImGui::SameLine();
  if (ImGui::Button("LandXML読込")) f.commands.push_back(ImportLandXml{});
}

}  // namespace zelphar
