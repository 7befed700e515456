#pragma once
// Text sizes of the panels and the small text widgets whose colours follow the theme.
//
// The GUI keeps one size per font, so a size is the Japanese font of the atlas closest to
// it (exact when the font installation added that size), scaled to the exact size.

#include <imgui.h>

struct ImFont;

namespace zelphar {

struct TextSizes {
  float heading = 14, body = 12, button = 12, small = 10.5f, monospace = 12;
  float caption = 11, panel_heading = 13, chip = 11, tab = 13, primary = 13;
  float compact_window = 11.5f;  // the bodies of the compact tool windows
};
inline constexpr TextSizes kTextSizes;

// Text drawn in the current window while this lives is `points` high; nests.
class ScopedTextSize {
 public:
  explicit ScopedTextSize(float points);
  ~ScopedTextSize();
  ScopedTextSize(const ScopedTextSize&) = delete;
  ScopedTextSize& operator=(const ScopedTextSize&) = delete;

 private:
  float saved_scale_ = 1;
  bool pushed_font_ = false;
};

// The atlas font of the default font's family closest in size to `points`.
ImFont* text_font(float points);

// Makes the default font draw `points` high everywhere (called by apply_theme).
void set_body_text_size(float points);

// An 11-point label in the caption grey.
void caption_label(const char* text);
// 6 points of space, a 13-point label in the heading colour, a separator line.
void heading_label(const char* text);
// An 11-point label in a framed chip (radius 5, margins 7 and 3).
void tag_chip(const char* text);
// A body label in the theme's warning orange.
void warning_label(const char* text);

}  // namespace zelphar
