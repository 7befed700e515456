#include "view/paint_kit.h"

#include <cmath>

namespace zelphar {
namespace {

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
  if (points.size() < 2) return;
  for (const ScreenPoint& p : points) dl->PathLineTo(im(p));
  if (closed) dl->PathLineTo(im(points.front()));
  dl->PathStroke(c.packed(), 0, width);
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
