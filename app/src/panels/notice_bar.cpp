// The notice bar: the status text and the tool message while the right column is off.

#include "panels/kit/text_styles.h"
#include "panels/panel_logic.h"
#include "panels/panel_widgets.h"
#include "panels/ui_side.h"
#include "state/app_state.h"

namespace zelphar {

void draw_notice_bar(PanelFrame& f) {
  ViewArea& a = f.view.area;
  const float h = bar_height();
  if (begin_panel("##notice_bar", a.x, a.y + a.h - h, a.w, h)) {
    bool closed = false;
    if (ImGui::SmallButton("×")) {
      f.commands.push_back(CloseNotice{});
      closed = true;
    }
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("知らせを閉じる");
    ImGui::SameLine();
    const MessageState& m = f.state.messages;
    const std::string text = closed ? std::string() : notice_bar_text(m.status_text, m.tool_message);
    ImGui::TextUnformatted(text.c_str());
    if (!text.empty() && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", text.c_str());
  }
  end_panel();
  a.h -= h;
}

}  // namespace zelphar
