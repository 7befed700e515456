/*
 * Applies the overlay panel's choices to the work state and keeps the TIN in step with the
 * breaklines. A change that affects breaklines first takes a BreaklineState snapshot, then alters
 * the layers, then goes through after_breakline_change, which rebuilds, asks or only notifies. The
 * snapshot is what a failed rebuild is rolled back to, so it must be taken before the change. Rows
 * are addressed by index, and most setters ignore an index past the end of their list.
 */
#include "commands/overlay_panel_commands.h"

#include <algorithm>
#include <cmath>

#include "commands/drawing_tools.h"
#include "commands/tin_commands.h"
#include "dialogs/layer_windows_logic.h"
#include "jobs/underlay_job.h"
#include "overlays/breaklines.h"
#include "overlays/underlays.h"
#include "state/app_state.h"
#include "zelphar/tpk_format.h"

namespace zelphar {
namespace {

// A breakline change made: asked about over a hand-edited TIN, else the TIN rebuilt.
void after_breakline_change(AppState& app, const BreaklineState& before) {
  after_line_edit(app, false);
  // Settles what the TIN has to do, given the state before and the layers as they are now. When
  // the user must be asked, nothing is rebuilt here; the change waits for
  // apply_parked_breakline_change.
  const BreaklineChange c = settle_breakline_change(drawing_layers_of(app), app.work.drawing_axes_swapped,
                                                    before, tin_state_of(app));
  if (c.no_tin_notice) app.messages.tin_popup_text = kNoTinForBreaklinesText;
  if (c.follow == BreaklineFollow::AskFirst) app.dialog = PendingConfirm{ConfirmKind::BreaklineChange, 0};
  if (c.follow == BreaklineFollow::Rebuild) rebuild_tin_or_restore_breaklines(app, before);
}

}  // namespace

void rebuild_tin_or_restore_breaklines(AppState& app, const BreaklineState& before) {
  if (!app.work.active_tin) return;
  rebuild_tin(app);
  // rebuild_tin reports failure only through the analysis message, so its opening word is the
  // test. Rewording that message would disable the rollback below.
  if (!app.messages.analysis_message.starts_with("できません")) return;
  restore_breakline_state(drawing_layers_of(app), app.work.drawing_axes_swapped, before);
  app.messages.tin_popup_text = app.messages.analysis_message;
}

void set_tin_display(AppState& app, bool shown, bool faces) {
  TinTab& tab = app.tabs.of<TinTab>();
  tab.show_tins = shown;
  tab.tin_faces_shown = faces;
}

void set_density_shown(AppState& app, size_t index, bool visible) {
  if (index < app.work.density_results.size()) app.work.density_results[index].visible = visible;
}

void set_tin_entry(AppState& app, size_t index, bool visible, Rgb colour, const std::string& name) {
  if (index >= app.work.tins.size()) return;
  TinEntry& e = app.work.tins[index];
  e.visible = visible;
  e.colour = colour;
  e.name = name;
}

void set_layer_style(AppState& app, size_t index, Rgb colour, float width) {
  set_layer_colour(drawing_layers_of(app), index, colour);
  const std::vector<CadLayer>& layers = app.work.drawing_layers;
  // The width is written only when it differs from the one in effect, so choosing a colour alone
  // does not store a width on the layer.
  if (index < layers.size() && width != layer_line_width(layers[index]))
    set_layer_line_width(drawing_layers_of(app), index, width);
}

void set_line_target_layer(AppState& app, size_t index) {
  // The target is held by name, not by index, so it does not shift when layers are added or
  // removed before it.
  if (index < app.work.drawing_layers.size())
    app.overlays.drawing.line_target_layer = app.work.drawing_layers[index].name;
}

void set_drawing_swap(AppState& app, bool swap) {
  WorkState& w = app.work;
  if (w.drawing_axes_swapped == swap) return;
  // Taken before the swap is stored, since the exchange of axes is part of the state to be
  // restored.
  const BreaklineState before = breakline_state(w.drawing_layers, w.drawing_axes_swapped);
  w.drawing_axes_swapped = swap;
  after_breakline_change(app, before);
}

// Visibility is applied in any case, while the TIN is touched only if the breakline flag really
// changed. Showing or hiding a layer therefore never causes a rebuild.
void set_layer_flags(AppState& app, size_t index, bool visible, bool breakline) {
  WorkState& w = app.work;
  if (index >= w.drawing_layers.size()) return;
  set_layer_visible(drawing_layers_of(app), index, visible);
  after_line_edit(app, false);
  if (w.drawing_layers[index].breakline == breakline) return;
  const BreaklineState before = breakline_state(w.drawing_layers, w.drawing_axes_swapped);
  set_layer_breakline(drawing_layers_of(app), index, breakline);
  after_breakline_change(app, before);
}

void apply_parked_breakline_change(AppState& app) {
  if (!app.work.active_tin) return;
  const std::optional<BreaklineState> before =
      apply_parked_breakline_change(drawing_layers_of(app), app.work.drawing_axes_swapped);
  // The parked change is used up whether or not it could be applied, so a second confirmation
  // cannot apply it again.
  app.overlays.drawing.parked_breakline_change.reset();
  if (!before) return;
  after_line_edit(app, false);
  rebuild_tin_or_restore_breaklines(app, *before);
}

UnderlaySettings underlay_settings(const UnderlayImage& u) {
  // The values are given by position and must follow the field order of UnderlaySettings.
  return {u.visible, u.draped, u.swap_east_north, underlay_draw_opacity(u), u.height_offset, u.flat_height};
}

void set_underlay(AppState& app, const ViewUploads& view, size_t index, const UnderlaySettings& s) {
  if (index >= app.work.underlays.size()) return;
  UnderlayImage& u = app.work.underlays[index];
  u.visible = s.visible;
  u.opacity = s.opacity;
  // The work file refuses heights beyond its coordinate limit.
  const auto storable = [](double v, double old) {
    return std::isfinite(v) ? std::clamp(v, -kMaxStoredCoordinate, kMaxStoredCoordinate) : old;
  };
  u.height_offset = storable(s.height_offset, u.height_offset);
  u.flat_height = storable(s.flat_height, u.flat_height);
  // The swap stands first in the condition because || stops at the first true operand; behind
  // redrape it could be left out. choose_draped below comes first for the same reason.
  bool drape = set_swap_east_north(u, s.swap_east_north) || (s.redrape && u.draped);
  if (s.draped) {
    drape = choose_draped(u) || drape;
  } else {
    choose_flat(u);
    // A flat image needs no ground heights, so a drape the swap or redrape asked for is dropped.
    drape = false;
  }
  // Changes of opacity or visibility alone end here, without the work of draping again.
  if (!drape) return;
  if (const auto notice = drape_result(u, rebuild_underlay_drape(app, view, index)))
    app.messages.notice_text = *notice;
}

void remove_underlay_at(AppState& app, const ViewUploads& view, size_t index) {
  if (index >= app.work.underlays.size()) return;
  remove_underlay(app.work.underlays, index);
  // The view is told the same index after the list entry is gone, which keeps its images lined up
  // with the list.
  if (view.remove_underlay) view.remove_underlay(index);
}

}  // namespace zelphar
