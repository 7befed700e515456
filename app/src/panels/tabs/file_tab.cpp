// ファイル: opening a point file.

#include "panels/panel_widgets.h"
#include "panels/tabs/tab_frame.h"
#include "state/tool_tabs.h"

namespace zelphar {

void FileTab::draw(TabFrame& f) {
  caption_label(f.dark, "ファイル");
  if (ImGui::Button("開く…")) f.commands.push_back(OpenChosenFile{});
}

}  // namespace zelphar
