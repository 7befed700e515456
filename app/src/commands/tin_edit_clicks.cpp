/*
 * Finds the TIN vertex, edge or face under the cursor and applies the tool in use to it. Hover and
 * click share pick_tin_element, which projects the vertices to the screen and searches the kind of
 * element that the tool works on. A click copies the mesh, edits it in place, and then either
 * restores the copy on failure or stores it as an undo step and recomputes the derived data. The
 * hover keeps the highlighted rim and walks it again only when the edge under the cursor changes.
 */
#include "commands/tin_edit_clicks.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>

#include "commands/tin_commands.h"
#include "state/app_state.h"
#include "zelphar/text_format.h"
#include "zelphar/tin_edit.h"

namespace zelphar {
namespace {

// The position and depth count only while usable is true; a vertex that project_to_screen gives no
// point for keeps the defaults and is skipped by the searches.
struct ScreenVertex {
  bool usable = false;
  ScreenPoint pos;
  float depth = 0;
};

std::vector<ScreenVertex> project_vertices(const Tin& tin, const ViewFrame& f) {
  // One slot for each vertex in mesh order, so edge and triangle indices apply to the result
  // directly.
  std::vector<ScreenVertex> out(tin.vertices.size());
  const Mat4& m = f.view_proj;
  for (size_t i = 0; i < tin.vertices.size(); ++i) {
    const Vec3f& p = tin.vertices[i];
    if (const std::optional<ScreenPoint> s = project_to_screen(f, p)) {
      // The matrix is stored by columns, so elements 3, 7, 11 and 15 form the row that gives w.
      // Dividing the third row's result by w is the perspective divide that makes depths
      // comparable.
      const float w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
      out[i] = {true, *s, (m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]) / w};
    }
  }
  return out;
}

TinHover nearest_edge(std::span<const TinEdge> edges, const std::vector<ScreenVertex>& s, ScreenPoint c) {
  TinHover best;
  // Starting from the radius makes it the cut-off as well: an edge farther away never becomes
  // best, and one exactly at 8 still does.
  double best_d = kTinEdgePickRadius;
  for (const auto& [a, b] : edges) {
    if (a >= s.size() || b >= s.size() || !s[a].usable || !s[b].usable) continue;
    const double d = distance_to_screen_segment(s[a].pos, s[b].pos, c);
    if (d <= best_d) {
      best_d = d;
      // The smaller index goes first, so one edge yields the same pair whichever way round it is
      // stored; tin_hover_update compares these pairs.
      best = {TinElement::Edge, std::min(a, b), std::max(a, b)};
    }
  }
  return best;
}

TinHover nearest_vertex(const std::vector<ScreenVertex>& s, ScreenPoint c) {
  TinHover best;
  double best_d = kTinVertexPickRadius;
  for (size_t i = 0; i < s.size(); ++i) {
    if (!s[i].usable) continue;
    const double d = screen_distance(s[i].pos, c);
    if (d <= best_d) {
      best_d = d;
      best = {TinElement::Vertex, static_cast<uint32_t>(i), 0};
    }
  }
  return best;
}

// The cross product of a-b and a-c, whose sign tells the side of the line that c lies on. With a
// (0, 0) and b (4, 0), c (1, 2) gives 8 and c (1, -2) gives -8.
double edge_side(ScreenPoint a, ScreenPoint b, ScreenPoint c) {
  return (static_cast<double>(b.x) - a.x) * (static_cast<double>(c.y) - a.y) -
         (static_cast<double>(b.y) - a.y) * (static_cast<double>(c.x) - a.x);
}

// Zero counts as either side, so a cursor on a shared edge is inside both faces.
bool inside_triangle(ScreenPoint a, ScreenPoint b, ScreenPoint d, ScreenPoint c) {
  const double s1 = edge_side(a, b, c), s2 = edge_side(b, d, c), s3 = edge_side(d, a, c);
  // Both sign patterns are accepted because a triangle's winding on the screen reverses when it is
  // seen from the other side.
  return (s1 >= 0 && s2 >= 0 && s3 >= 0) || (s1 <= 0 && s2 <= 0 && s3 <= 0);
}

TinHover nearest_face(const Tin& tin, const std::vector<ScreenVertex>& s, ScreenPoint c) {
  TinHover best;
  float best_depth = 0;
  for (size_t f = 0; f < tin.face_count(); ++f) {
    const uint32_t* t = &tin.triangles[f * 3];
    if (t[0] >= s.size() || t[1] >= s.size() || t[2] >= s.size()) continue;
    const ScreenVertex &a = s[t[0]], &b = s[t[1]], &d = s[t[2]];
    if (!a.usable || !b.usable || !d.usable || !inside_triangle(a.pos, b.pos, d.pos, c)) continue;
    const float depth = (a.depth + b.depth + d.depth) / 3;
    // The test for None lets the first face under the cursor set best_depth, so its starting zero
    // is never compared against.
    if (best.kind == TinElement::None || depth < best_depth) {
      best_depth = depth;
      best = {TinElement::Face, static_cast<uint32_t>(f), 0};
    }
  }
  return best;
}

std::string edit_message(const Status& s, const char* done) {
  return s ? std::string(done) : kFailedPrefix + error_text(s);
}

// Runs the tool on the picked element; none when the pair does nothing.
std::optional<Status> run_tool(AppState& app, Tin& tin, TinTool tool, const TinHover& h, uint32_t& filled) {
  switch (tool) {
    case TinTool::DeleteVertex:
      // An element of the wrong kind gives no status at all, which the caller treats as no edit
      // rather than as a failure.
      if (h.kind != TinElement::Vertex) return std::nullopt;
      if (Result<bool> r = tin_delete_vertex(tin, h.first); !r) return Status(r.err());
      return Status{};
    case TinTool::CreateFace: {
      if (h.kind != TinElement::Vertex) return std::nullopt;
      std::vector<uint32_t>& picks = app.tabs.of<TinTab>().face_vertices;
      // Clicking a vertex that is already picked adds nothing, so the face gets three different
      // corners.
      if (std::find(picks.begin(), picks.end(), h.first) == picks.end()) picks.push_back(h.first);
      if (picks.size() < 3) return std::nullopt;
      // The picks are emptied before the face is tried, so the next one starts from nothing even
      // when this one fails.
      const std::vector<uint32_t> abc = std::exchange(picks, {});
      return tin_add_face(tin, abc[0], abc[1], abc[2]);
    }
    case TinTool::DeleteFace: {
      if (h.kind != TinElement::Face) return std::nullopt;
      const uint32_t faces[] = {h.first};
      tin_delete_faces(tin, faces);
      return Status{};
    }
    case TinTool::FillHole: {
      if (h.kind != TinElement::Edge) return std::nullopt;
      Result<uint32_t> r = tin_fill_hole(tin, h.first, h.second);
      if (!r) return Status(r.err());
      filled = *r;
      return Status{};
    }
    case TinTool::FlipEdge:
      if (h.kind != TinElement::Edge) return std::nullopt;
      return tin_flip_edge(tin, h.first, h.second);
    case TinTool::None:
      break;
  }
  return std::nullopt;
}

const char* done_text(TinTool tool) {
  switch (tool) {
    case TinTool::DeleteVertex:
      return "点を削除しました";
    case TinTool::CreateFace:
      return "面を作りました";
    case TinTool::DeleteFace:
      return "面を削除しました";
    case TinTool::FillHole:
      return "穴を埋めました";
    case TinTool::FlipEdge:
      return "辺を入れ替えました";
    case TinTool::None:
      break;
  }
  return "";
}

}  // namespace

TinHover pick_tin_element(const AppState& app, ScreenPoint cursor, const ViewFrame& frame) {
  const TinTab& tab = app.tabs.of<TinTab>();
  if (tab.tool == TinTool::None || !app.work.active_tin) return {};
  const TinData& d = *app.work.active_tin;
  const std::vector<ScreenVertex> s = project_vertices(d.tin, frame);
  switch (tab.tool) {
    case TinTool::FlipEdge:
      return nearest_edge(d.edges, s, cursor);
    case TinTool::FillHole:
      // Only boundary edges are searched here, so an edge inside the mesh cannot be picked for
      // filling.
      return nearest_edge(tab.boundary_edges, s, cursor);
    case TinTool::DeleteFace:
      return nearest_face(d.tin, s, cursor);
    case TinTool::DeleteVertex:
    case TinTool::CreateFace:
      return nearest_vertex(s, cursor);
    case TinTool::None:
      break;
  }
  return {};
}

void fill_tin_hole(AppState& app, ScreenPoint cursor, const ViewFrame& frame) {
  const TinTool tool = app.tabs.of<TinTab>().tool;
  const TinHover h = pick_tin_element(app, cursor, frame);
  if (h.kind == TinElement::None || !app.work.active_tin) return;
  TinData& d = *app.work.active_tin;
  // Taken before the tool runs because the tools change the mesh in place; it serves as the
  // rollback and as the undo snapshot.
  Tin before = d.tin;
  uint32_t filled = 0;
  const std::optional<Status> done = run_tool(app, d.tin, tool, h, filled);
  // No edit took place, for example after the first or second corner of a face, so nothing is
  // recorded and the messages stay.
  if (!done) return;
  if (!*done) {
    // The edges and statistics were not recomputed yet, so they match the restored mesh.
    d.tin = std::move(before);
    app.messages.analysis_message = edit_message(*done, "");
    app.messages.tin_popup_text = error_text(*done);
    rebuild_tin_edges(app);
    return;
  }
  d.edited = true;
  // A fresh number tells users of the mesh that it changed, as refresh_active_tin does after an
  // undo.
  d.generation = next_tin_generation();
  d.display.reset();
  d.edges = tin_edges(d.tin);
  d.stats = tin_stats(d.tin);
  record_edit(app.work.edits, TinEditStep{app.work.active_tin_key, std::move(before)});
  app.messages.analysis_message = done_text(tool);
  // The edit may have changed the boundary, so the hole-filling caches are taken again from the
  // new mesh.
  rebuild_tin_edges(app);
  if (tool == TinTool::FillHole && filled > 0 && !app.messages.tin_popup_text)
    app.messages.analysis_message = format_text("穴を埋めました（三角形 {} 枚）", filled);
}

std::vector<uint32_t> walk_hole_rim(const std::map<uint32_t, std::vector<uint32_t>>& neighbours, uint32_t a,
                                    uint32_t b) {
  // The closing vertex is repeated: on a square rim 1-2-3-4, starting with (1, 2) returns 1, 2, 3,
  // 4, 1.
  std::vector<uint32_t> rim{a, b};
  uint32_t previous = a, current = b;
  while (rim.size() < kMaxRimWalk) {
    const auto it = neighbours.find(current);
    // With another number of neighbours the way on is missing or ambiguous, so just the edge
    // itself is highlighted.
    if (it == neighbours.end() || it->second.size() != 2) return {a, b};
    const std::vector<uint32_t>& n = it->second;
    // Goes to the neighbour that the walk did not come from.
    const uint32_t next = n[0] != previous ? n[0] : n[1];
    rim.push_back(next);
    if (next == a) return rim;
    previous = std::exchange(current, next);
  }
  return {a, b};
}

void tin_hover_update(AppState& app, std::optional<ScreenPoint> cursor, const ViewFrame& frame) {
  ViewTools& t = app.view.tools;
  const TinTool tool = app.tabs.of<TinTab>().tool;
  t.tin_hover = cursor && tool != TinTool::None ? pick_tin_element(app, *cursor, frame) : TinHover{};
  if (tool == TinTool::FillHole && t.tin_hover.kind == TinElement::Edge) {
    const std::pair<uint32_t, uint32_t> edge{t.tin_hover.first, t.tin_hover.second};
    // A long rim is walked once for each newly hovered edge, not at every cursor movement.
    if (t.tin_rim_edge != edge) {
      t.tin_rim_edge = edge;
      t.tin_rim = walk_hole_rim(app.tabs.of<TinTab>().boundary_neighbours, edge.first, edge.second);
    }
  } else if (t.tin_rim_edge) {
    // Rim and edge are cleared together, so returning to the same edge walks it again.
    t.tin_rim.clear();
    t.tin_rim_edge.reset();
  }
}

}  // namespace zelphar
