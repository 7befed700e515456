#pragma once
// The frame and the fields of the tool windows.

#include <imgui.h>

#include <string>

#include "zelphar/class_table.h"

namespace zelphar {

// Where a tool window first appears: centred on the screen (and fixed there), with its
// centre at the screen centre, or with its top-left corner at an offset from the
// screen's top-right or top-left corner.
enum class WindowPlace { Centred, CentreStart, FromRight, FromLeft };

struct WindowSpot {
  WindowPlace place = WindowPlace::Centred;
  float a = 0, b = 0;  // FromRight: (right - a, top + b); FromLeft: (left + a, top + b)
};

// A tool window of the given width with the theme's frame and corner radius 6, not
// resizable or collapsible; the compact ones use smaller text and spacing. Call
// end_tool_window whatever it returns.
bool begin_tool_window(const char* title, float width, WindowSpot spot, bool* open, bool compact);
void end_tool_window(bool compact);

// The run button of a dialog (作成, 実行, フィルタを実行): the accent-filled primary button,
// disabled and faded while `enabled` is false.
bool accent_button(const char* label, bool enabled);
// A length in metres shown in metres or centimetres, kept within [min, max].
bool length_drag_value(const char* id, double& metres, bool in_cm, double min, double max);
// A colour button (no text fields) and a one-line name field over their values; true
// when changed.
bool colour_field(Rgb& colour);
bool name_field(std::string& name, float width);
// The small caption line.
void tool_caption(const std::string& text);

}  // namespace zelphar
