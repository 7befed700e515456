/*
 * Paints the view's overlays into one ImGui draw list, clipped to the view rectangle, with later
 * marks covering earlier ones. paint_view_overlays fixes the order; the helpers read the state
 * without changing it, project their points through the frame and skip what does not project. The
 * images of the measurements and the layers are only placed here, so they have to be drawn before
 * the call. The list's vertex count shows whether anything lies under the layers, and from that
 * comes the returned answer whether the caller has to lay their image in.
 */
#include "view/overlay_paint.h"

#include <algorithm>
#include <cmath>

#include "dialogs/layer_windows_logic.h"
#include "state/app_state.h"
#include "view/overlay_gpu.h"
#include "view/paint_kit.h"
#include "view/result_paint.h"
#include "view/screen_lists.h"
#include "view/view_tools.h"

namespace zelphar {
namespace {

constexpr PaintColour kAxisRed{235, 70, 70}, kAxisGreen{70, 200, 90}, kAxisBlue{80, 130, 255};
constexpr float kAxisInset = 60, kAxisLength = 32;
// Only the first 200 corners of a polygon stroke get dots; its segments are painted in full.
constexpr size_t kPolygonDots = 200;
// A mesh with more vertices than this gets no vertex dots at all, rather than a thinned set.
constexpr size_t kMaxTinVertexDots = 60'000;
// (180, 99, 0, 180) premultiplied, in straight alpha.
constexpr PaintColour kFaceHighlight{255, 140, 0, 180};

std::optional<ScreenPoint> project_point(const AppState& app, const ViewFrame& f,
                                         std::optional<uint32_t> id) {
  const std::optional<PointCloud>& cloud = app.work.cloud;
  // The id is checked against the present cloud, so one left from a larger cloud yields no point
  // instead of reading past the end.
  if (!id || !cloud || *id >= cloud->size()) return std::nullopt;
  return project_to_screen(f, cloud->positions[*id]);
}

// The selected point's mark comes second and so lies over the hover ring when both are the same
// point. Its cross reaches 14 pixels from the centre, past the ring's radius of 8.
void paint_point_markers(ImDrawList* dl, const AppState& app, const ViewFrame& f) {
  if (const auto p = project_point(app, f, app.view.hovered_point)) paint_ring(dl, *p, 6, kWhite, 1.5f);
  if (const auto p = project_point(app, f, app.view.selected_point)) {
    paint_ring(dl, *p, 8, kMarkerRed, 2);
    paint_segment(dl, {p->x - 14, p->y}, {p->x + 14, p->y}, kMarkerRed, 2);
    paint_segment(dl, {p->x, p->y - 14}, {p->x, p->y + 14}, kMarkerRed, 2);
  }
}

// The stroke is already in screen points and needs no projection. Rectangle and circle read only
// its first two points; polygon and freehand use the whole of it.
void paint_selection_stroke(ImDrawList* dl, const AppState& app) {
  const SelectShape shape = app.tabs.select_shape;
  const std::vector<ScreenPoint>& s = app.view.tools.select_stroke;
  if (shape == SelectShape::None || s.empty()) return;
  const PaintColour c = app.view.tools.select_adds ? kSelectionMagenta : kMeasureBlue;
  if (shape == SelectShape::Rectangle && s.size() >= 2) {
    // Orders the corners whichever way the drag went: from (50, 80) to (20, 100) the box runs from
    // (20, 80) to (50, 100).
    dl->AddRect(ImVec2(std::fmin(s[0].x, s[1].x), std::fmin(s[0].y, s[1].y)),
                ImVec2(std::fmax(s[0].x, s[1].x), std::fmax(s[0].y, s[1].y)), c.packed(), 0, 0, 2);
  } else if (shape == SelectShape::Circle && s.size() >= 2) {
    // The first point is the centre and the second lies on the rim: (0, 0) and (3, 4) give a
    // radius of 5.
    paint_ring(dl, s[0], static_cast<float>(screen_distance(s[0], s[1])), c, 2);
  } else if (shape == SelectShape::Polygon || shape == SelectShape::Freehand) {
    for (size_t i = 0; i + 1 < s.size(); ++i) paint_segment(dl, s[i], s[i + 1], c, 2);
    // The fainter closing side starts at three points; with two it would only retrace the one
    // segment.
    if (s.size() >= 3) paint_segment(dl, s.back(), s.front(), faded(c, 0.6f), 1);
    if (shape == SelectShape::Polygon)
      for (size_t i = 0; i < s.size() && i < kPolygonDots; ++i) paint_dot(dl, s[i], 3, c);
  }
}

void paint_drawn_line(ImDrawList* dl, const AppState& app, const ViewFrame& f) {
  const std::vector<Vec3d>& line = app.overlays.drawing.drawn_line;
  if (!app.view.tools.line_draw_mode || line.empty()) return;
  std::vector<ProjectedEntry> s;
  // These points go to the projection as they are, without the drawing origin that the layers'
  // lines pass through in paint_polyline.
  for (const Vec3d& p : line) s.push_back(projected_entry(f, to_single_triple(p)));
  for (size_t i = 0; i + 1 < s.size(); ++i) {
    // A vertex that does not project takes both its segments with it, and the rest of the line is
    // still painted.
    if (!s[i].projects || !s[i + 1].projects) continue;
    paint_segment(dl, s[i].pos, s[i + 1].pos, kShadow, 6);
    paint_segment(dl, s[i].pos, s[i + 1].pos, kHighlightYellow, 2.5f);
  }
  // A second pass, so that the dots lie over the segments on both sides of them.
  for (const ProjectedEntry& e : s) {
    if (!e.projects) continue;
    paint_dot(dl, e.pos, 5, kShadow);
    paint_dot(dl, e.pos, 3, kHighlightYellow);
  }
}

// A hit still held in the tools' state does not count once snapping is off.
bool snap_shown(const AppState& app) {
  return app.view.tools.snap_hit.kind != SnapKind::None && snapping(app);
}

// From the last drawn point to the snapped point, the hovered point or the pointer.
void paint_rubber_band(ImDrawList* dl, const AppState& app, const ViewFrame& f) {
  const ViewTools& t = app.view.tools;
  const std::vector<Vec3d>& line = app.overlays.drawing.drawn_line;
  if (!t.line_draw_mode) return;
  std::optional<ScreenPoint> target;
  if (snap_shown(app)) target = project_to_screen(f, to_single_triple(t.snap_hit.point));
  // Also reached when there is a snapped point but it does not project.
  if (!target) target = project_point(app, f, app.view.hovered_point);
  if (!target && ImGui::IsMousePosValid()) {
    const ImVec2 m = ImGui::GetIO().MousePos;
    if (m.x >= f.rect.min_x && m.x <= f.rect.max_x && m.y >= f.rect.min_y && m.y <= f.rect.max_y)
      target = ScreenPoint{m.x, m.y};
  }
  if (!target) return;
  // Before the first point is placed there is no band, only the ring at the target.
  if (!line.empty()) {
    if (const auto anchor = project_to_screen(f, to_single_triple(line.back()))) {
      paint_segment(dl, *anchor, *target, kBandShadow, 5);
      paint_segment(dl, *anchor, *target, kHighlightYellow, 2);
    }
  }
  paint_ring(dl, *target, 5, kHighlightYellow, 2);
}

// The line is in drawing coordinates, and the origin carries it into the view's.
void paint_polyline(ImDrawList* dl, const ViewFrame& f, const ViewOrigin& o, const Polyline3d& line,
                    PaintColour c, float width) {
  const std::vector<ProjectedEntry> s = project_drawing_points(f, o, line);
  for (size_t i = 0; i + 1 < s.size(); ++i)
    if (s[i].projects && s[i + 1].projects) paint_segment(dl, s[i].pos, s[i + 1].pos, c, width);
}

// The picked line: square handles while its vertices can be moved, and a white glow.
void paint_picked_line(ImDrawList* dl, const AppState& app, const ViewFrame& f, const ViewOrigin& o) {
  const DrawingEditState& e = app.overlays.drawing;
  const std::vector<CadLayer>& layers = app.work.drawing_layers;
  // The selection is a pair of indices that a change of the layers can leave out of range, so both
  // are checked before use.
  if (!e.selected_line || e.selected_line->layer >= layers.size()) return;
  const CadLayer& layer = layers[e.selected_line->layer];
  if (e.selected_line->line >= layer.polylines.size()) return;
  const Polyline3d& line = layer.polylines[e.selected_line->line];
  // Two wider than the layer's own line and at least 5: a width of 1 glows at 5, a width of 4 at
  // 6.
  if (layer.visible) paint_polyline(dl, f, o, line, kWhite, std::max(layer_line_width(layer) + 2, 5.0f));
  if (!app.overlays.line_tools.vertex_move) return;
  const std::vector<ProjectedEntry> s = project_drawing_points(f, o, line);
  for (size_t i = 0; i < s.size(); ++i) {
    if (!s[i].projects) continue;
    const ImVec2 a(s[i].pos.x - 4.5f, s[i].pos.y - 4.5f), b(s[i].pos.x + 4.5f, s[i].pos.y + 4.5f);
    dl->AddRectFilled(a, b, (e.grabbed_vertex == i ? kHighlightYellow : kWhite).packed());
    dl->AddRect(a, b, kBlack.packed(), 0, 0, 1.5f);
  }
}

// The layers' lines come drawn on the GPU; the picked line is painted over them. Returns
// whether their image was left to the caller.
bool paint_drawing_layers(ImDrawList* dl, const AppState& app, const ViewFrame& f, const OverlayGpu& gpu,
                          bool leave_image) {
  // True only when there is an image, so the caller is not told to lay in a layer image that does
  // not exist.
  const bool left = leave_image && gpu.layers && gpu.layers->image();
  if (gpu.layers && !left) paint_layer_image(dl, f, *gpu.layers);
  paint_picked_line(dl, app, f, view_origin_of(app));
  return left;
}

void paint_snap_mark(ImDrawList* dl, const AppState& app, const ViewFrame& f) {
  if (!snap_shown(app)) return;
  const SnapHit& hit = app.view.tools.snap_hit;
  const std::optional<ScreenPoint> p = project_to_screen(f, to_single_triple(hit.point));
  if (!p) return;
  // The mark is painted twice, black at 4 and then yellow at 2, which leaves a dark rim of one
  // pixel on each side.
  for (const auto& [colour, width] : {std::pair{kBlack, 4.0f}, std::pair{kHighlightYellow, 2.0f}}) {
    if (hit.kind == SnapKind::Vertex) {
      dl->AddRect(ImVec2(p->x - 6.5f, p->y - 6.5f), ImVec2(p->x + 6.5f, p->y + 6.5f), colour.packed(), 0, 0,
                  width);
    } else if (hit.kind == SnapKind::Crossing) {
      paint_segment(dl, {p->x - 7, p->y - 7}, {p->x + 7, p->y + 7}, colour, width);
      paint_segment(dl, {p->x - 7, p->y + 7}, {p->x + 7, p->y - 7}, colour, width);
    } else {
      paint_ring(dl, *p, 7, colour, width);
    }
  }
}

void paint_tin_edit(ImDrawList* dl, const AppState& app, const ViewFrame& f) {
  const TinTab& tab = app.tabs.of<TinTab>();
  if (tab.tool == TinTool::None || !app.work.active_tin) return;
  const Tin& tin = app.work.active_tin->tin;
  std::vector<ProjectedEntry> s;
  s.reserve(tin.vertices.size());
  for (const Vec3f& v : tin.vertices) s.push_back(projected_entry(f, v));
  // Null for an index past the vertices as well as for a vertex that does not project, so hover or
  // picks left from before a mesh edit paint nothing. The pointers lead into s, which must not
  // grow from here on.
  const auto at = [&](uint32_t i) { return i < s.size() && s[i].projects ? &s[i].pos : nullptr; };
  if ((tab.tool == TinTool::DeleteVertex || tab.tool == TinTool::CreateFace) && s.size() <= kMaxTinVertexDots)
    for (const ProjectedEntry& e : s)
      if (e.projects) paint_dot(dl, e.pos, 1.8f, kWhite);
  const ViewTools& t = app.view.tools;
  const TinHover& h = t.tin_hover;
  if (h.kind == TinElement::Vertex) {
    if (const ScreenPoint* p = at(h.first)) paint_dot(dl, *p, 6, kHighlightYellow);
  } else if (h.kind == TinElement::Edge) {
    // For filling a hole the hovered edge stands for the rim it belongs to; with fewer than three
    // rim vertices only the edge itself is lit.
    if (tab.tool == TinTool::FillHole && t.tin_rim.size() >= 3) {
      for (size_t i = 0; i + 1 < t.tin_rim.size(); ++i)
        if (at(t.tin_rim[i]) && at(t.tin_rim[i + 1]))
          paint_segment(dl, *at(t.tin_rim[i]), *at(t.tin_rim[i + 1]), kHighlightYellow, 4);
    } else if (at(h.first) && at(h.second)) {
      paint_segment(dl, *at(h.first), *at(h.second), kHighlightYellow, 4);
    }
  } else if (h.kind == TinElement::Face && h.first < tin.face_count()) {
    // Each face owns three consecutive entries, so face 4 reads 12, 13 and 14. The face count is
    // checked before this address is taken.
    const uint32_t* v = &tin.triangles[h.first * 3];
    if (at(v[0]) && at(v[1]) && at(v[2]))
      dl->AddTriangleFilled(ImVec2(at(v[0])->x, at(v[0])->y), ImVec2(at(v[1])->x, at(v[1])->y),
                            ImVec2(at(v[2])->x, at(v[2])->y), kFaceHighlight.packed());
  }
  const std::vector<uint32_t>& picks = tab.face_vertices;
  // The picks form an open chain: two give one segment, and a single pick shows only its dot.
  for (size_t i = 0; picks.size() >= 2 && i + 1 < picks.size(); ++i)
    if (at(picks[i]) && at(picks[i + 1])) paint_segment(dl, *at(picks[i]), *at(picks[i + 1]), kOrange, 3);
  for (uint32_t v : picks)
    if (const ScreenPoint* p = at(v)) paint_dot(dl, *p, 6, kOrange);
}

void paint_axis_arrows(ImDrawList* dl, const AppState& app, const ViewFrame& f) {
  if (!app.view.show_axis_arrows) return;
  const ScreenPoint c{f.rect.min_x + kAxisInset, f.rect.max_y - kAxisInset};
  const Mat4 v = view_matrix(app.view.camera);
  const bool survey = app.view.camera.survey_axes != 0;
  const struct {
    int axis;
    PaintColour colour;
    // X and Y trade world axes with the survey setting: with it on, X is axis 0, otherwise axis 1.
    // Colours stay with the labels.
    const char* label;
  } arrows[] = {{survey ? 0 : 1, kAxisRed, "X"}, {survey ? 1 : 0, kAxisGreen, "Y"}, {2, kAxisBlue, "Z"}};
  for (const auto& a : arrows) {
    // The view matrix's column for the axis is its direction as the eye sees it; y is negated
    // because screen y grows downwards.
    const float dx = v[a.axis * 4 + 0], dy = -v[a.axis * 4 + 1];
    const float len = std::hypot(dx, dy);
    // Scaled to 32 pixels whatever the tilt: (0.3, -0.4) has length 0.5 and ends at (19.2, -25.6)
    // from the centre. An axis along the line of sight has no direction on screen and stays at the
    // centre, which also avoids dividing by zero.
    const ScreenPoint end =
        len > 1e-6f ? ScreenPoint{c.x + dx / len * kAxisLength, c.y + dy / len * kAxisLength} : c;
    paint_segment(dl, c, end, a.colour, 3);
    const ImVec2 size = ImGui::GetFont()->CalcTextSizeA(13, 1e9f, 0, a.label);
    dl->AddText(ImGui::GetFont(), 13, ImVec2(end.x - size.x / 2, end.y - size.y / 2), a.colour.packed(),
                a.label);
  }
}

// Corners go round the rectangle in order, since the path joins neighbours. The last line throws
// for a shape that is none of the three, so a new kind of shape needs its own branch.
std::vector<PlanPoint> region_outline(const RegionShape& shape) {
  if (const auto* r = std::get_if<RectangleShape>(&shape))
    return {{r->x1, r->y1}, {r->x2, r->y1}, {r->x2, r->y2}, {r->x1, r->y2}};
  if (const auto* c = std::get_if<CircleShape>(&shape))
    return circle_outline({c->centre_x, c->centre_y}, c->radius);
  return std::get<PolygonShape>(shape).vertices;
}

// Nothing unless every point projects.
void paint_plan_polyline(ImDrawList* dl, const ViewFrame& f, std::span<const PlanPoint> points, double z,
                         bool closed, PaintColour c) {
  const std::vector<ScreenPoint> s = project_polyline_to_screen(f, points, z);
  // A shorter result means some point was dropped, and joining the rest would show a wrong
  // outline.
  if (s.size() != points.size() || s.size() < 2) return;
  paint_path(dl, s, closed, c, 2);
}

void paint_range(ImDrawList* dl, const AppState& app, const ViewFrame& f) {
  const ClipTab& clip = app.tabs.of<ClipTab>();
  if (clip.range_shape)
    paint_plan_polyline(dl, f, region_outline(*clip.range_shape), clip.plane_height, true, kRangeGold);
  const std::optional<PlanPoint>& cursor = app.view.tools.cursor_plane_point;
  // The preview needs a chosen shape, a first placed point and a pointer that meets the plane.
  if (clip.clip_shape == ClipShape::None || clip.range_points.empty() || !cursor) return;
  const PlanPoint a = clip.range_points.front();
  std::vector<PlanPoint> preview;
  bool closed = true;
  switch (clip.clip_shape) {
    case ClipShape::Rectangle:
      // With a at (1, 1) and the pointer at (4, 3) the corners are (1, 1), (4, 1), (4, 3), (1, 3).
      preview = {a, {cursor->x, a.y}, *cursor, {a.x, cursor->y}};
      break;
    case ClipShape::Circle:
      preview = circle_outline(a, std::hypot(cursor->x - a.x, cursor->y - a.y));
      break;
    case ClipShape::Polygon:
      // A copy of the placed points with the pointer as a provisional last one, left open because
      // more may follow.
      preview = clip.range_points;
      preview.push_back(*cursor);
      closed = false;
      break;
    case ClipShape::Section:
      preview = {a, *cursor};
      closed = false;
      break;
    case ClipShape::None:
      return;
  }
  paint_plan_polyline(dl, f, preview, clip.plane_height, closed, kOrange);
}

}  // namespace

bool paint_view_overlays(ImDrawList* dl, const AppState& app, const ViewFrame& f, const OverlayGpu& gpu,
                         bool may_leave_layers) {
  dl->PushClipRect(ImVec2(f.rect.min_x, f.rect.min_y), ImVec2(f.rect.max_x, f.rect.max_y), true);
  // Counted from here, so that what the list held before this call does not keep the layers from
  // being left out.
  const int vertices_before = dl->VtxBuffer.Size;
  paint_point_markers(dl, app, f);
  paint_measure_image(dl, f, gpu.measurements);
  paint_measurement_in_progress(dl, app, f);
  paint_selection_stroke(dl, app);
  paint_density_results(dl, app.work.density_results, gpu.density, f);
  paint_flight_routes(dl, app, f);
  paint_tin_edit(dl, app, f);
  paint_drawn_line(dl, app, f);
  paint_rubber_band(dl, app, f);
  // Only what lies under the layers decides: with nothing there, the layers over the
  // picture look the same laid into it.
  const bool left =
      paint_drawing_layers(dl, app, f, gpu, may_leave_layers && dl->VtxBuffer.Size == vertices_before);
  // From here on the marks go over the layers, so they do not count in the decision.
  paint_snap_mark(dl, app, f);
  paint_axis_arrows(dl, app, f);
  paint_range(dl, app, f);
  dl->PopClipRect();
  return left;
}

}  // namespace zelphar
