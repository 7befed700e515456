/*
 * Draws tool buttons inside ImGui's disabled scope, so tools that cannot be used now stay visible
 * but do not respond.
 */
#include "panels/kit/tool_buttons.h"
#include "panels/panel_widgets.h"
#include "panels/tabs/tab_frame.h"
#include "panels/titled_group.h"

namespace zelphar {

bool tool_button_if(bool enabled, const char* label, bool selected) {
  ImGui::BeginDisabled(!enabled);
  const bool clicked = tool_button(label, selected);
  ImGui::EndDisabled();
  // A disabled button reports no click, whatever tool_button returns.
  return clicked && enabled;
}

void later_buttons(std::initializer_list<LaterButton> buttons) {
  GroupRow row;
  ImGui::BeginDisabled();
  for (const LaterButton& b : buttons) {
    row.next();
    tool_button(b.label, false);
    if (b.hover) item_hover_text(b.hover);
  }
  ImGui::EndDisabled();
}

}  // namespace zelphar
