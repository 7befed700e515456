/*
 * Builds the dark and light GUI styles from two constant palettes and records which one is in use.
 * apply_theme installs the style, sets the body font and stores the dark flag in the context's
 * PanelKitContext; theme_is_dark and current_palette read that flag back, so widgets that draw
 * their own colours follow the same choice. Until apply_theme has run for a context, the flag is
 * false and the light palette is returned.
 */
#include "panels/kit/theme.h"

#include "panels/kit/kit_context.h"
#include "panels/kit/text_styles.h"

namespace zelphar {
namespace {

constexpr Rgb kDarkAccent{76, 140, 210};
constexpr Rgb kLightAccent{50, 105, 160};

// Designated initializers must follow the member order of ThemePalette; a new colour needs a value
// here and in kLight.
constexpr ThemePalette kDark{
    .accent = kDarkAccent,
    .noninteractive_stroke = {72, 76, 83},
    .text = {214, 218, 224},
    .noninteractive_fill = {48, 50, 55},
    .inactive_stroke = {88, 93, 101},
    .inactive_text = {222, 226, 232},
    .inactive_fill = {66, 70, 76},
    .inactive_weak_fill = {58, 61, 67},
    .hovered_stroke = {110, 140, 176},
    .hovered_text = {240, 244, 250},
    .hovered_fill = {74, 82, 94},
    .active_text = {255, 255, 255},
    .selection_fill = {52, 84, 122},
    .faint_fill = {54, 57, 62},
    .extreme_fill = {30, 32, 35},
    .window_stroke = {78, 82, 89},
    .window_fill = {52, 55, 60},
    .panel_fill = {45, 47, 51},
    .caption = {160, 166, 174},
    .heading = {232, 236, 242},
    .chip_text = {200, 216, 236},
    .chip_fill = {58, 70, 86},
    .chip_stroke = {78, 94, 114},
    .warning = {255, 150, 60},
};

constexpr ThemePalette kLight{
    .accent = kLightAccent,
    .noninteractive_stroke = {220, 224, 229},
    .text = {55, 62, 70},
    .noninteractive_fill = {246, 247, 249},
    .inactive_stroke = {170, 178, 189},
    .inactive_text = {48, 56, 66},
    .inactive_fill = {222, 227, 234},
    .inactive_weak_fill = {250, 251, 253},
    .hovered_stroke = {139, 170, 202},
    .hovered_text = {35, 55, 76},
    .hovered_fill = {231, 239, 248},
    .active_text = {255, 255, 255},
    .selection_fill = {214, 229, 244},
    .faint_fill = {235, 238, 242},
    .extreme_fill = {255, 255, 255},
    .window_stroke = {215, 220, 226},
    .window_fill = {250, 251, 253},
    .panel_fill = {242, 244, 247},
    .caption = {105, 113, 123},
    .heading = {58, 68, 80},
    .chip_text = {58, 83, 111},
    .chip_fill = {229, 237, 246},
    .chip_stroke = {210, 222, 235},
    .warning = {200, 60, 0},
};

void set_sizes(ImGuiStyle& s) {
  s.ItemSpacing = kItemSpacing;
  // The GUI has no minimum widget size: the vertical margin makes a row of body text
  // exactly the minimum height, the horizontal one is the button margin.
  s.FramePadding = ImVec2(kButtonPadding.x, (kMinWidgetSize.y - kTextSizes.body) / 2);
  s.WindowPadding = ImVec2(kWindowPadding, kWindowPadding);
  s.ScrollbarSize = kScrollbarWidth;
  s.WindowBorderSize = s.ChildBorderSize = s.PopupBorderSize = s.FrameBorderSize = s.TabBorderSize = 1;
  s.WindowRounding = s.ChildRounding = s.FrameRounding = s.PopupRounding = s.GrabRounding = s.TabRounding =
      s.ScrollbarRounding = kCornerRadius;
  s.DisabledAlpha = kDisabledAlpha;
}

// Replaces only the entries listed; others, such as ImGuiCol_TableHeaderBg, keep the value already
// in s. Buttons, frames, headers and scrollbar grabs go to hovered_fill under the pointer and to
// accent while pressed.
void set_colours(ImGuiStyle& s, const ThemePalette& p) {
  ImVec4* c = s.Colors;
  c[ImGuiCol_Text] = to_vec4(p.text);
  // Windows take panel_fill; popups and title bars take window_fill.
  c[ImGuiCol_WindowBg] = to_vec4(p.panel_fill);
  c[ImGuiCol_PopupBg] = to_vec4(p.window_fill);
  c[ImGuiCol_Border] = to_vec4(p.window_stroke);
  c[ImGuiCol_FrameBg] = to_vec4(p.inactive_fill);
  c[ImGuiCol_FrameBgHovered] = to_vec4(p.hovered_fill);
  c[ImGuiCol_FrameBgActive] = to_vec4(p.accent);
  c[ImGuiCol_TitleBg] = c[ImGuiCol_TitleBgActive] = c[ImGuiCol_TitleBgCollapsed] = to_vec4(p.window_fill);
  c[ImGuiCol_MenuBarBg] = to_vec4(p.panel_fill);
  c[ImGuiCol_ScrollbarGrab] = to_vec4(p.inactive_fill);
  c[ImGuiCol_ScrollbarGrabHovered] = to_vec4(p.hovered_fill);
  c[ImGuiCol_ScrollbarGrabActive] = to_vec4(p.accent);
  c[ImGuiCol_CheckMark] = to_vec4(p.inactive_text);
  c[ImGuiCol_SliderGrab] = c[ImGuiCol_SliderGrabActive] = to_vec4(p.accent);
  c[ImGuiCol_Button] = to_vec4(p.inactive_weak_fill);
  c[ImGuiCol_ButtonHovered] = to_vec4(p.hovered_fill);
  c[ImGuiCol_ButtonActive] = to_vec4(p.accent);
  c[ImGuiCol_Header] = to_vec4(p.selection_fill);
  c[ImGuiCol_HeaderHovered] = to_vec4(p.hovered_fill);
  c[ImGuiCol_HeaderActive] = to_vec4(p.accent);
  c[ImGuiCol_Separator] = to_vec4(p.noninteractive_stroke);
  c[ImGuiCol_SeparatorHovered] = to_vec4(p.hovered_stroke);
  c[ImGuiCol_SeparatorActive] = to_vec4(p.accent);
  c[ImGuiCol_Tab] = to_vec4(p.inactive_weak_fill);
  c[ImGuiCol_TabHovered] = to_vec4(p.hovered_fill);
  c[ImGuiCol_TabActive] = to_vec4(p.selection_fill);
  c[ImGuiCol_TableBorderStrong] = c[ImGuiCol_TableBorderLight] = to_vec4(p.noninteractive_stroke);
  c[ImGuiCol_TableRowBgAlt] = to_vec4(p.faint_fill);
  c[ImGuiCol_TextSelectedBg] = to_vec4(p.selection_fill);
  c[ImGuiCol_NavHighlight] = c[ImGuiCol_DragDropTarget] = to_vec4(p.accent);
}

}  // namespace

// Scales channels from 0–255 to 0–1: {76, 140, 210} becomes about (0.30, 0.55, 0.82).
ImVec4 to_vec4(Rgb c, float alpha) {
  return ImVec4(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, alpha);
}

// The reference is to a constant, so it stays valid after the theme changes.
const ThemePalette& theme_palette(bool dark) {
  return dark ? kDark : kLight;
}

ImGuiStyle theme_style(bool dark) {
  ImGuiStyle s;  // the library's default sizes
  // The library colours are the base and must come first: they fill the colour table, so after
  // set_colours they would undo the palette.
  if (dark) {
    ImGui::StyleColorsDark(&s);
  } else {
    ImGui::StyleColorsLight(&s);
  }
  set_sizes(s);
  set_colours(s, theme_palette(dark));
  return s;
}

void apply_theme(ImGuiContext* gui, bool dark) {
  // Comes first because GetStyle and set_body_text_size act on the current context; gui stays
  // current afterwards.
  ImGui::SetCurrentContext(gui);
  // Replaces the whole style, so a size changed elsewhere must be set again after a theme change.
  ImGui::GetStyle() = theme_style(dark);
  set_body_text_size(kTextSizes.body);
  panel_kit_context(gui).dark = dark;
}

// Needs a current GUI context, whose flag it reads.
bool theme_is_dark() {
  return panel_kit_context(ImGui::GetCurrentContext()).dark;
}

const ThemePalette& current_palette() {
  return theme_palette(theme_is_dark());
}

// Names the theme a click leads to, not the one in use.
const char* theme_toggle_label(bool dark) {
  return dark ? "明るくする" : "暗くする";
}

// Only reports the click; switching is left to the caller through apply_theme.
bool theme_toggle_button() {
  const ScopedTextSize size(kTextSizes.button);
  return ImGui::Button(theme_toggle_label(theme_is_dark()));
}

}  // namespace zelphar
