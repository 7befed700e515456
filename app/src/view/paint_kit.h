#pragma once
// The painter's small shapes over the view: colours, rings, dots, segments and the label
// boxes of the measurements. ImGui's colours are straight alpha.

#include <imgui.h>

#include <cstdint>
#include <span>
#include <string>

#include "view/view_coords.h"

namespace zelphar {

struct PaintColour {
  uint8_t r = 255, g = 255, b = 255, a = 255;
  ImU32 packed() const { return IM_COL32(r, g, b, a); }
};

inline constexpr PaintColour kMarkerRed{255, 70, 70};
inline constexpr PaintColour kWhite{255, 255, 255};
inline constexpr PaintColour kHighlightYellow{255, 235, 60};
inline constexpr PaintColour kOrange{255, 140, 0};
inline constexpr PaintColour kRangeGold{255, 220, 0};
inline constexpr PaintColour kSelectionMagenta{255, 0, 255};
inline constexpr PaintColour kMeasureBlue{80, 200, 255};
inline constexpr PaintColour kShadow{0, 0, 0, 200};
inline constexpr PaintColour kBandShadow{0, 0, 0, 160};
inline constexpr PaintColour kBlack{0, 0, 0};
// rgba(12, 14, 18, 200) premultiplied.
inline constexpr PaintColour kLabelBox{15, 18, 23, 200};
inline constexpr float kLabelFontSize = 14;

// Every channel of a premultiplied colour x f, as straight alpha: the same colour, fainter.
PaintColour faded(PaintColour c, float f);
PaintColour opaque(const Rgb& c);

inline ImVec2 im(ScreenPoint p) {
  return {p.x, p.y};
}

void paint_segment(ImDrawList* dl, ScreenPoint a, ScreenPoint b, PaintColour c, float width);
void paint_ring(ImDrawList* dl, ScreenPoint at, float radius, PaintColour c, float width);
void paint_dot(ImDrawList* dl, ScreenPoint at, float radius, PaintColour c);
// A filled dot with a white ring of the same radius, 1.5 wide.
void paint_ringed_dot(ImDrawList* dl, ScreenPoint at, float radius, PaintColour c);
void paint_path(ImDrawList* dl, std::span<const ScreenPoint> points, bool closed, PaintColour c, float width);

// Many plain segments of one colour and width as quads, without the painter's path work:
// the TIN lines reach a million a frame.
void paint_segment_batch(ImDrawList* dl, std::span<const ScreenPoint> ends, PaintColour c, float width);

enum class LabelAnchor : uint8_t { LeftCentre, LeftBottom, CentreBottom };
void paint_label_box(ImDrawList* dl, ScreenPoint at, LabelAnchor anchor, const std::string& text);
// Centred on x, its bottom on y.
void paint_label_above(ImDrawList* dl, ScreenPoint at, const std::string& text);

}  // namespace zelphar
