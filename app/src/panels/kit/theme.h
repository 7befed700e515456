#pragma once
// The light and dark looks of the program: one complete GUI style per theme, and the
// colours the panels' own widgets take from the theme now in effect.

#include <imgui.h>

#include <cstdint>

#include "zelphar/class_table.h"

struct ImGuiContext;

namespace zelphar {

ImVec4 to_vec4(Rgb c, float alpha = 1.0f);

// Every colour a theme fixes. Widget states follow the GUI's resting, hovered and active
// (pressed) states.
struct ThemePalette {
  Rgb accent;
  Rgb noninteractive_stroke, text, noninteractive_fill;
  Rgb inactive_stroke, inactive_text, inactive_fill, inactive_weak_fill;
  Rgb hovered_stroke, hovered_text, hovered_fill;
  Rgb active_text;
  Rgb selection_fill, faint_fill, extreme_fill;
  Rgb window_stroke, window_fill, panel_fill;
  Rgb caption, heading, chip_text, chip_fill, chip_stroke, warning;
};

const ThemePalette& theme_palette(bool dark);

// The selection accent of every button, the same in both themes.
inline constexpr Rgb kSelectionAccent{50, 105, 160};

// Sizes that are the same in both themes (points).
inline const ImVec2 kItemSpacing{6, 4};
inline const ImVec2 kButtonPadding{6, 3};
inline const ImVec2 kMinWidgetSize{30, 20};
inline constexpr float kWindowPadding = 12;
inline constexpr float kSliderWidth = 140;  // for SetNextItemWidth before a slider
inline constexpr float kComboWidth = 120;   // for SetNextItemWidth before a combo box
inline constexpr float kScrollbarWidth = 7;
inline constexpr float kCornerRadius = 5;
inline constexpr float kDisabledAlpha = 0.5f;

// The whole style of one theme, built from the GUI's own dark or light look; the same
// flag always gives the same style.
ImGuiStyle theme_style(bool dark);

// Installs the style of that theme in `gui`, makes the body text 12 points and records
// the flag the panels' widgets read (theme_is_dark).
void apply_theme(ImGuiContext* gui, bool dark);

// The theme apply_theme installed last in the current GUI context (light before any).
bool theme_is_dark();
const ThemePalette& current_palette();

// The tab bar's theme button: "明るくする" in the dark theme, "暗くする" in the light one.
// True when clicked; the caller flips the theme (and saves the choice).
const char* theme_toggle_label(bool dark);
bool theme_toggle_button();

}  // namespace zelphar
