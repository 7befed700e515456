/*
 * Turns screen points and straight-alpha colours into ImGui draw-list commands. Single shapes go
 * through the list's own line, circle and path calls, while the segment batch writes its vertices
 * and indices directly. The label box measures its text first, then paints the box and the text
 * over it. No state is kept here between calls, so the order of the calls is the order of
 * painting.
 */
#include "view/paint_kit.h"

#include <algorithm>
#include <cmath>

namespace zelphar {
namespace {

// Capped at 255 before the narrowing, so a factor above 1 saturates: 200 x 1.5 = 300 gives 255.
// Only the upper end is held, so f must not be negative.
uint8_t scaled(uint8_t v, float f) {
  return static_cast<uint8_t>(std::lround(std::fmin(255.0f, v * f)));
}

}  // namespace

PaintColour faded(PaintColour c, float f) {
  return {c.r, c.g, c.b, scaled(c.a, f)};
}

PaintColour opaque(const Rgb& c) {
  return {c.r, c.g, c.b, 255};
}

void paint_segment(ImDrawList* dl, ScreenPoint a, ScreenPoint b, PaintColour c, float width) {
  dl->AddLine(im(a), im(b), c.packed(), width);
}

void paint_ring(ImDrawList* dl, ScreenPoint at, float radius, PaintColour c, float width) {
  dl->AddCircle(im(at), radius, c.packed(), 0, width);
}

void paint_dot(ImDrawList* dl, ScreenPoint at, float radius, PaintColour c) {
  dl->AddCircleFilled(im(at), radius, c.packed());
}

void paint_ringed_dot(ImDrawList* dl, ScreenPoint at, float radius, PaintColour c) {
  paint_dot(dl, at, radius, c);
  paint_ring(dl, at, radius, kWhite, 1.5f);
}

void paint_path(ImDrawList* dl, std::span<const ScreenPoint> points, bool closed, PaintColour c,
                float width) {
  // Returns before a point is added, so the list's current path stays empty for the next shape.
  if (points.size() < 2) return;
  for (const ScreenPoint& p : points) dl->PathLineTo(im(p));
  if (closed) dl->PathLineTo(im(points.front()));
  dl->PathStroke(c.packed(), 0, width);
}

void paint_segment_batch(ImDrawList* dl, std::span<const ScreenPoint> ends, PaintColour c, float width) {
  // Reserved in blocks so the painter can start a new vertex run before 16-bit indices end.
  constexpr size_t kBlock = 4096;
  const ImU32 col = c.packed();
  const ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
  const float half = width / 2;
  // The points are taken in pairs; a last one without a partner is left out.
  for (size_t start = 0; start + 1 < ends.size(); start += 2 * kBlock) {
    const size_t n = std::min(kBlock, (ends.size() - start) / 2);
    // Each quad takes 6 indices and 4 vertices, so a full block needs 16,384 vertices. The loop
    // below must write exactly as many as reserved.
    dl->PrimReserve(static_cast<int>(n * 6), static_cast<int>(n * 4));
    for (size_t i = 0; i < n; ++i) {
      const ScreenPoint a = ends[start + 2 * i], b = ends[start + 2 * i + 1];
      float dx = b.x - a.x, dy = b.y - a.y;
      const float len = std::sqrt(dx * dx + dy * dy);
      // A segment of length 0 keeps dx = dy = 0: its quad shrinks to a point, but still fills the
      // reserved vertices.
      if (len > 0) {
        dx = dx / len * half;
        dy = dy / len * half;
      }
      // (dy, -dx) is the normal, half a width long. From (0, 0) to (10, 0) at width 2 the corners
      // are (0, -1), (10, -1), (10, 1) and (0, 1).
      dl->PrimQuadUV(ImVec2(a.x + dy, a.y - dx), ImVec2(b.x + dy, b.y - dx), ImVec2(b.x - dy, b.y + dx),
                     ImVec2(a.x - dy, a.y + dx), uv, uv, uv, uv, col);
    }
  }
}

void paint_label_box(ImDrawList* dl, ScreenPoint at, LabelAnchor anchor, const std::string& text) {
  ImFont* font = ImGui::GetFont();
  const ImVec2 size = font->CalcTextSizeA(kLabelFontSize, 1e9f, 0, text.c_str());
  float x = at.x, y = at.y;
  if (anchor == LabelAnchor::CentreBottom) x -= size.x / 2;
  y -= anchor == LabelAnchor::LeftCentre ? size.y / 2 : size.y;
  dl->AddRectFilled(ImVec2(x - 4, y - 2), ImVec2(x + size.x + 4, y + size.y + 2), kLabelBox.packed(), 3);
  dl->AddText(font, kLabelFontSize, ImVec2(x, y), kWhite.packed(), text.c_str());
}

void paint_label_above(ImDrawList* dl, ScreenPoint at, const std::string& text) {
  paint_label_box(dl, at, LabelAnchor::CentreBottom, text);
}

}  // namespace zelphar
