/*
 * Drives the TIN edit tools through one fixed sequence within a single call, then asks for the
 * window to close. Each step picks its tool, clicks a screen position through fill_tin_hole,
 * whichever tool is active, and prints the triangle counts. The edits build on one another, so
 * positions that depend on vertices are worked out again for each step, while one view frame
 * serves them all. Choosing a tool also rebuilds the TIN's edges, and raw_input_hook uses the same
 * function before its own click.
 */
#include "selftest/tin_tool_hook.h"

#include <array>
#include <vector>

#include "commands/drawing_tools.h"
#include "commands/tin_commands.h"
#include "commands/tin_edit_clicks.h"
#include "commands/undo_commands.h"
#include "selftest/update_hooks.h"
#include "state/app_state.h"
#include "view/screen_lists.h"
#include "zelphar/text_format.h"

namespace zelphar {
namespace {

constexpr float kMinViewWidth = 8;

uint64_t triangles(const AppState& app) {
  return app.work.active_tin ? app.work.active_tin->tin.face_count() : 0;
}

// Counts only the steps still in effect, which are the records before position. With a TIN edit,
// another edit and a TIN edit in the list and position at 2, the result is 1.
size_t tin_undo_steps(const EditHistory& h) {
  size_t n = 0;
  for (size_t i = 0; i < h.position && i < h.records.size(); ++i)
    n += std::holds_alternative<TinEditStep>(h.records[i]);
  return n;
}

// Entry i belongs to vertex i, which the callers rely on to look up corners by index. An edit can
// change the vertices, so a table is good only until the next click.
std::vector<ProjectedEntry> projected_vertices(const AppState& app, const ViewFrame& frame) {
  std::vector<ProjectedEntry> out;
  for (const Vec3f& v : app.work.active_tin->tin.vertices) out.push_back(projected_entry(frame, v));
  return out;
}

// The click, and the step's line with the triangles before and after it.
void click_and_print(AppState& app, UpdateServices& s, const ViewFrame& frame, const char* name,
                     std::optional<ScreenPoint> at) {
  const uint64_t before = triangles(app);
  // Without a position nothing is clicked, yet the line is still printed, with equal counts and
  // whatever message stood before.
  if (at) fill_tin_hole(app, *at, frame);
  print_hook_line(s, format_text("{}: {} / 三角形 {} → {}\n", name, app.messages.analysis_message, before,
                                 triangles(app)));
}

std::optional<ScreenPoint> nearest_edge_midpoint(const AppState& app, const ViewFrame& frame, ScreenPoint c) {
  const std::vector<ProjectedEntry> table = projected_vertices(app, frame);
  std::vector<uint64_t> pairs;
  // Packs both ends into one number with the first in the low 32 bits: edge (3, 7) becomes 7 *
  // 2^32 + 3, and the casts below take 3 and 7 out again.
  for (const TinEdge& e : app.work.active_tin->edges)
    pairs.push_back(static_cast<uint64_t>(e.first) | (static_cast<uint64_t>(e.second) << 32));
  const std::optional<uint64_t> best = nearest_candidate_pair(pairs, table, c);
  if (!best) return std::nullopt;
  const ScreenPoint a = table[static_cast<uint32_t>(*best)].pos,
                    b = table[static_cast<uint32_t>(*best >> 32)].pos;
  return ScreenPoint{(a.x + b.x) / 2, (a.y + b.y) / 2};
}

// Deletes the first face whose corners all project and builds it again from its corners,
// each found anew by its coordinates since the deletion may renumber the vertices.
void delete_and_create_face(AppState& app, UpdateServices& s, const ViewFrame& frame) {
  // Taken before the deletion, so 100 faces going to 99 and back are printed as 100 → 100.
  const uint64_t before = triangles(app);
  choose_tin_tool_alone(app, TinTool::DeleteFace);
  const Tin& tin = app.work.active_tin->tin;
  std::vector<ProjectedEntry> table = projected_vertices(app, frame);
  std::vector<Vec3f> corners;
  for (size_t f = 0; f < tin.face_count() && corners.empty(); ++f) {
    const uint32_t* v = &tin.triangles[3 * f];
    if (!table[v[0]].projects || !table[v[1]].projects || !table[v[2]].projects) continue;
    // Copied by value, because the click below may change the vertex array. Filling corners also
    // ends the loop after this one face.
    corners = {tin.vertices[v[0]], tin.vertices[v[1]], tin.vertices[v[2]]};
    // The mean of the corners lies inside the triangle on screen: (0, 0), (30, 0) and (0, 30) give
    // (10, 10).
    const ScreenPoint centroid{(table[v[0]].pos.x + table[v[1]].pos.x + table[v[2]].pos.x) / 3,
                               (table[v[0]].pos.y + table[v[1]].pos.y + table[v[2]].pos.y) / 3};
    fill_tin_hole(app, centroid, frame);
  }
  choose_tin_tool_alone(app, TinTool::CreateFace);
  for (const Vec3f& corner : corners) {
    const std::vector<Vec3f>& vertices = app.work.active_tin->tin.vertices;
    table = projected_vertices(app, frame);
    for (size_t i = 0; i < vertices.size(); ++i) {
      // The corners are copies of these same floats, so exact equality is enough to find them.
      if (vertices[i].x != corner.x || vertices[i].y != corner.y || vertices[i].z != corner.z) continue;
      if (table[i].projects) fill_tin_hole(app, table[i].pos, frame);
      // Stops at the first match, so several vertices at one place still get one click per corner.
      break;
    }
  }
  print_hook_line(s, format_text("面の作成: {} / 三角形 {} → {}\n", app.messages.analysis_message, before,
                                 triangles(app)));
}

}  // namespace

void choose_tin_tool_alone(AppState& app, TinTool tool) {
  set_tin_tool(app, tool);
  if (app.work.active_tin) app.work.active_tin->generation = next_tin_generation();
  rebuild_tin_edges(app);
  ViewTools& tools = app.view.tools;
  tools.take_off_pick.reset();
  tools.line_draw_mode = false;
  tools.select_stroke.clear();
  app.overlays.line_tools = LineToolModes{};
  app.overlays.drawing.drawn_line.clear();
  app.tabs.select_shape = SelectShape::None;
}

void run_tin_tool_hook(AppState& app, UpdateServices& s, FrameRequests& r) {
  SelfTestState& t = app.selftest;
  if (!t.plan.tin_tool || t.hooks.tin_tool_done || !app.work.active_tin) return;
  const ViewFrame frame = view_frame_of(app);
  // A view that is too narrow is tried again on a later call. A TIN edit already in effect keeps
  // the sequence from starting.
  if (frame.rect.width() <= kMinViewWidth || tin_undo_steps(app.work.edits) > 0) return;
  t.hooks.tin_tool_done = true;
  const ScreenPoint c{(frame.rect.min_x + frame.rect.max_x) / 2, (frame.rect.min_y + frame.rect.max_y) / 2};

  choose_tin_tool_alone(app, TinTool::FlipEdge);
  click_and_print(app, s, frame, "辺の入れ替え", nearest_edge_midpoint(app, frame, c));
  choose_tin_tool_alone(app, TinTool::DeleteFace);
  click_and_print(app, s, frame, "面の削除", c);
  choose_tin_tool_alone(app, TinTool::DeleteVertex);
  click_and_print(app, s, frame, "点の削除", nearest_screen_vertex(projected_vertices(app, frame), c));
  delete_and_create_face(app, s, frame);

  // Takes back one step, so the history count printed next still includes the earlier edits that
  // succeeded.
  undo_tin_edit(app);
  print_hook_line(s, format_text("元に戻す: {} / 三角形 {} / 履歴 {}\n", app.messages.analysis_message,
                                 triangles(app), tin_undo_steps(app.work.edits)));
  r.close = true;
}

}  // namespace zelphar
