#pragma once
// What the overlay panel's controls change: the density rows, the TIN rows and display,
// the drawing layers' eye, colour, width, line target and
// breakline use with the X/Y exchange (the TIN follows, asking first over hand edits and
// restoring the flags when its rebuild fails), and the underlays' settings.

#include <cstddef>
#include <string>

#include "shell/update_services.h"
#include "state/overlay_state.h"

namespace zelphar {

struct AppState;

void set_tin_display(AppState& app, bool shown, bool faces);
void set_density_shown(AppState& app, size_t index, bool visible);
// A TIN row's eye, colour and name.
void set_tin_entry(AppState& app, size_t index, bool visible, Rgb colour, const std::string& name);
void set_layer_style(AppState& app, size_t index, Rgb colour, float width);
void set_line_target_layer(AppState& app, size_t index);
void set_drawing_swap(AppState& app, bool swap);
void set_layer_flags(AppState& app, size_t index, bool visible, bool breakline);
// After the flags or the swap changed: a failed rebuild puts them back and says why.
void rebuild_tin_or_restore_breaklines(AppState& app, const BreaklineState& before);
// The parked breakline change, once the user agreed to lose the hand edits.
void apply_parked_breakline_change(AppState& app);

UnderlaySettings underlay_settings(const UnderlayImage& u);
// Draping again where a choice needs it; a drape without ground leaves the image flat.
void set_underlay(AppState& app, const ViewUploads& view, size_t index, const UnderlaySettings& s);
void remove_underlay_at(AppState& app, const ViewUploads& view, size_t index);

}  // namespace zelphar
