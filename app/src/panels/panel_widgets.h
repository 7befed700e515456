#pragma once
// The pieces every panel draws with.

#include <imgui.h>

#include <string>

namespace zelphar {

inline constexpr ImGuiWindowFlags kPanelFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                                ImGuiWindowFlags_NoSavedSettings |
                                                ImGuiWindowFlags_NoBringToFrontOnFocus;

// One line of widgets with the window's padding above and below.
float bar_height();
// A fixed panel window at the given place; End follows whatever it returns.
bool begin_panel(const char* id, float x, float y, float w, float h);
ImVec4 warning_colour(bool dark);
void caption_label(bool dark, const std::string& text);
void vertical_separator();

}  // namespace zelphar
