// The status bar: the points of the work and the coordinate zone.

#include "panels/panel_logic.h"
#include "panels/panel_widgets.h"
#include "panels/ui_side.h"
#include "state/app_state.h"

namespace zelphar {

void draw_status_bar(PanelFrame& f) {
  ViewArea& a = f.view.area;
  const float h = bar_height();
  const bool dark = f.view.dark_theme;
  if (begin_panel("##status_bar", a.x, a.y + a.h - h, a.w, h)) {
    const StatusBarTexts t = status_bar_texts(f.state);
    ImGui::TextUnformatted(t.counts.c_str());
    if (t.thinning) {
      ImGui::SameLine();
      ImGui::TextColored(warning_colour(dark), "%s", t.thinning->c_str());
    }
    vertical_separator();
    caption_label(dark, t.zone);
    // The point size, projection toggle and cursor read-out at the right end arrive
    // with the status-bar controls.
  }
  ImGui::End();
  a.h -= h;
}

}  // namespace zelphar
