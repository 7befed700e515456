#pragma once
// The pieces every docked panel draws with.

#include <imgui.h>

#include "zelphar/class_table.h"

namespace zelphar {

// The window is cleared to the panel fill each frame (clear_behind_gui), so a panel
// paints no background of its own.
inline constexpr ImGuiWindowFlags kPanelFlags =
    ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
    ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoBackground;
// Docked panels sit edge to edge, closer to their contents than floating windows.
inline const ImVec2 kPanelPadding{8, 4};

// One line of widgets with the panel's margin above and below.
float bar_height();
// A docked panel at the given place, square-cornered; end_panel follows whatever it returns.
bool begin_panel(const char* id, float x, float y, float w, float h);
void end_panel();
// A short vertical line between items of one row.
void vertical_separator();
// A label cut to `width` with "…" when longer; the whole text is then the hover text.
void truncated_label(const char* text, float width);
// The hover text of the last item, also while it is disabled.
void item_hover_text(const char* text);
// An opaque colour button over `colour` (no inputs, no label); true when it was changed.
bool colour_button(const char* id, Rgb& colour);

}  // namespace zelphar
