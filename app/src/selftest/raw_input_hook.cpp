/*
 * Turns a named scenario into pointer and wheel events, one small step per call, and prints a line
 * once the effect can be read. The step counter in InjectState carries the sequence from one call
 * to the next; a call that finds the view too narrow, or no TIN where one is needed, returns no
 * events and leaves the counter where it was. The TIN and take-off scenarios share the same move,
 * press and release steps and read their results on the call after the release.
 */
#include "selftest/raw_input_hook.h"

#include <string>

#include "commands/tin_commands.h"
#include "selftest/tin_tool_hook.h"
#include "selftest/update_hooks.h"
#include "state/app_state.h"
#include "view/screen_lists.h"
#include "zelphar/text_format.h"

namespace zelphar {
namespace {

std::string point_text(const std::optional<Vec3d>& p) {
  return p ? format_text("Some(({}, {}, {}))", shortest(p->x), shortest(p->y), shortest(p->z))
           : std::string("None");
}

uint64_t triangle_count(const AppState& app) {
  return app.work.active_tin ? app.work.active_tin->tin.face_count() : 0;
}

// Step 0 records the starting distance, steps 1 to 3 each send one wheel notch, step 4 sends
// nothing and step 5 prints both distances. From step 6 on nothing happens.
std::vector<InjectEvent> zoom(AppState& app, InjectState& st, ScreenPoint at, const UpdateServices& s) {
  const uint8_t step = st.step;
  if (step == 0) {
    st.distance = app.view.camera.distance;
    st.step = 1;
    return {{InjectKind::Move, at}};
  }
  if (step <= 3) {
    st.step = step + 1;
    return {{InjectKind::Wheel, at}};
  }
  if (step == 4) {
    st.step = 5;  // one quiet frame, so the last notch has taken effect
  } else if (step == 5) {
    print_hook_line(s, format_text("ホイール拡大: 距離 {} → {}（速さ設定 {}）\n", fixed(st.distance, 2),
                                   fixed(app.view.camera.distance, 2), app.view.zoom_speed + 1));
    st.step = 6;
  }
  return {};
}

// Move, press, release, then the line: the three frames of one click.
std::vector<InjectEvent> click_steps(InjectState& st, ScreenPoint at) {
  switch (st.step) {
    case 0:
      st.step = 1;
      return {{InjectKind::Move, at}};
    case 1:
      st.step = 2;
      return {{InjectKind::Press, at}};
    case 2:
      st.step = 3;
      return {{InjectKind::Release, at}};
    default:
      return {};
  }
}

std::vector<InjectEvent> takeoff(AppState& app, InjectState& st, ScreenPoint at, const UpdateServices& s) {
  // The pick mode is required only at the start, since the click itself may end it before the
  // result is printed.
  if ((!app.view.tools.take_off_pick && st.step == 0) || st.step > 3) return {};
  if (st.step < 3) return click_steps(st, at);
  const FlightRoute* route = app.work.flight_routes.empty() ? nullptr : &app.work.flight_routes.front();
  print_hook_line(s, format_text("離陸地点のクリック: 標高 {} / 離陸 {} / 指定待ち {} / {}\n",
                                 route ? shortest(route->take_off_elevation) : std::string("None"),
                                 route ? point_text(route->take_off_point) : std::string("None"),
                                 optional_text(app.view.tools.take_off_pick), app.messages.tool_message));
  st.step = 4;
  return {};
}

std::vector<InjectEvent> tin_click(AppState& app, InjectState& st, ScreenPoint at, const UpdateServices& s,
                                   bool reset_tools) {
  if (st.step == 0) {
    // Chosen before the count and the first move, so the click goes to face deletion. The vertex
    // scenario leaves the current tool alone.
    if (reset_tools) choose_tin_tool_alone(app, TinTool::DeleteFace);
    st.triangles = triangle_count(app);
  }
  if (st.step < 3) return click_steps(st, at);
  if (st.step == 3) {
    print_hook_line(s, format_text("本物のクリック: 三角形 {} → {} ({}) / 選んだ点 {}\n", st.triangles,
                                   triangle_count(app), app.messages.tool_message,
                                   optional_text(app.view.selected_point)));
    st.step = 4;
  }
  return {};
}

// Needs an active TIN, which raw_input_hook has checked before it gets here.
std::optional<ScreenPoint> nearest_vertex_on_screen(const AppState& app, const ViewFrame& frame,
                                                    ScreenPoint at) {
  std::vector<ProjectedEntry> entries;
  for (const Vec3f& v : app.work.active_tin->tin.vertices) entries.push_back(projected_entry(frame, v));
  return nearest_screen_vertex(entries, at);
}

}  // namespace

// Move and Wheel change only the position, so a pressed button stays down until a Release.
void InjectedPointer::take(const InjectEvent& e) {
  at = e.at;
  if (e.kind == InjectKind::Press) down = true;
  if (e.kind == InjectKind::Release) down = false;
}

std::vector<InjectEvent> raw_input_hook(AppState& app, InjectState& st, const UpdateServices& s) {
  const std::optional<std::string>& scenario = app.selftest.plan.inject;
  if (!scenario) return {};
  const bool is_takeoff = *scenario == "takeoff";
  // Zoom needs a TIN too; only the take-off scenario does without one.
  if (!is_takeoff && !app.work.active_tin) return {};
  const ViewFrame frame = view_frame_of(app);
  if (frame.rect.width() < kInjectMinViewWidth) return {};
  ScreenPoint at{(frame.rect.min_x + frame.rect.max_x) / 2, (frame.rect.min_y + frame.rect.max_y) / 2};
  if (*scenario == "zoom") return zoom(app, st, at, s);
  if (is_takeoff) return takeoff(app, st, at, s);
  if (*scenario == "vertex") {
    // Worked out anew on each call. With no vertex found, the view's centre is clicked.
    if (const std::optional<ScreenPoint> v = nearest_vertex_on_screen(app, frame, at)) at = *v;
    return tin_click(app, st, at, s, false);
  }
  // Scenario text that matches none of the names above ends up here, as a click on the centre.
  return tin_click(app, st, at, s, true);
}

}  // namespace zelphar
