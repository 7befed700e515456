#pragma once
// The button widgets of every panel. Each draws itself for this frame and returns true
// when clicked; the caller acts on the click. Enabled or not follows the enclosing
// ImGui::BeginDisabled scope. A labelled button's icon comes from tool_icon_for_label;
// without one (or without its texture) the button falls back to its text form.
//
// Labels are ImGui ids: the same label twice in one window needs ImGui::PushID around it.

namespace zelphar {

// The large tool-panel button: a 26-point icon over an 11-point caption in a box 52
// high and at least 40 wide; the full label is the hover text when the caption is shorter.
bool tool_button(const char* label, bool selected);

// A 14-point icon followed by the whole label, for rows of secondary commands.
bool small_tool_button(const char* label, bool selected);

// An 18-point icon in a box at least 26 x 24 with `hover` always attached; `fallback`
// is shown only when the icon cannot be drawn. The icon is named, not looked up by label.
bool icon_tip_button(const char* icon, const char* fallback, const char* hover, bool selected);

// The accent-filled main action of a dialog: 13-point white text, at least 84 x 28.
bool primary_button(const char* label);

// The frameless eye toggle of list rows (`eye_on` / `eye_off`), "●" without the icon.
bool legend_icon_row(const char* icon, const char* hover);

}  // namespace zelphar
