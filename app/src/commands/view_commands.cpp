#include "commands/view_commands.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "commands/cloud_install.h"
#include "commands/measurement_commands.h"
#include "commands/selection_commands.h"
#include "commands/tin_commands.h"
#include "state/app_state.h"
#include "view/view_pick.h"
#include "view/view_tools.h"

namespace zelphar {
namespace {

// The range tools and the selection tools take the primary button in turn.
void end_range_tool(ClipTab& clip) {
  clip.clip_shape = ClipShape::None;
  clip.range_points.clear();
}

// The band of width w centred on the segment a-b, as four corners in order.
PolygonShape section_band(const PlanPoint& a, const PlanPoint& b, double width) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len = std::hypot(dx, dy);
  const double nx = -dy / len * width / 2, ny = dx / len * width / 2;
  return PolygonShape{
      {{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}}};
}

void look_across(Camera& cam, const PlanPoint& a, const PlanPoint& b, double height) {
  double yaw = std::atan2(b.y - a.y, b.x - a.x) * 180.0 / std::numbers::pi;
  if (yaw < 0) yaw += 360;
  cam.yaw = yaw;
  cam.pitch = 0;
  cam.target = {(a.x + b.x) / 2, (a.y + b.y) / 2, height};
  cam.ortho = 1;
}

}  // namespace

void choose_select_shape(AppState& app, const ChooseSelectShape& c) {
  app.tabs.select_shape = c.shape;
  app.view.tools.select_adds = c.adds;
  app.view.tools.select_stroke.clear();
  if (c.shape == SelectShape::None) return;
  end_range_tool(app.tabs.of<ClipTab>());
  app.tabs.of<MeasureTab>().measure_pick_mode = false;
}

void choose_clip_shape(AppState& app, ClipShape shape) {
  ClipTab& clip = app.tabs.of<ClipTab>();
  clip.clip_shape = shape;
  clip.range_points.clear();
  if (shape == ClipShape::None) return;
  ViewState& v = app.view;
  // The view before the first range tool comes back when the tools end.
  if (!v.saved_view && !v.view_locked) v.saved_view = v.camera;
  app.tabs.select_shape = SelectShape::None;
  v.tools.select_stroke.clear();
  if (!v.view_locked) {
    v.camera.yaw = 0;
    v.camera.pitch = kTopViewPitch;
    v.camera.ortho = 1;
  }
  clip.plane_height = (v.cloud_box.min.z + v.cloud_box.max.z) / 2;
}

void start_measuring(AppState& app, uint8_t kind) {
  MeasureTab& m = app.tabs.of<MeasureTab>();
  m.measure_pick_mode = true;
  m.measure_kind = kind;
  m.picks.clear();
  app.view.tools.line_draw_mode = false;
}

void stop_measuring(AppState& app) {
  MeasureTab& m = app.tabs.of<MeasureTab>();
  m.measure_pick_mode = false;
  m.picks.clear();
}

void set_line_drawing(AppState& app, bool on) {
  ViewTools& t = app.view.tools;
  t.line_draw_mode = on;
  app.overlays.drawing.drawn_line.clear();
  if (on) {
    // Drawing a line takes the clicks the TIN and line-edit tools would take.
    app.tabs.of<MeasureTab>().measure_pick_mode = false;
    app.tabs.of<TinTab>().tool = TinTool::None;
    rebuild_tin_edges(app);
    app.overlays.line_tools.edit = app.overlays.line_tools.cut = false;
  }
  t.snap_cache.reset();
  t.snap_hit = SnapHit{};
}

std::string selection_message(const std::string& shape, size_t changed, bool adds, size_t shown,
                              size_t total) {
  std::string text =
      shape + "の " + std::to_string(changed) + (adds ? " 点を選びました" : " 点の選びを外しました");
  if (shown < total)
    text +=
        "（表示している " + std::to_string(shown) + " 点が対象。全 " + std::to_string(total) + " 点のうち）";
  return text;
}

void select_in_shape(AppState& app, const SelectInShape& c, const ViewUploads& view) {
  const size_t needed = c.shape == SelectShape::Rectangle || c.shape == SelectShape::Circle ? 2 : 3;
  if (c.shape == SelectShape::None || c.stroke.size() < needed || !app.work.cloud) return;
  const Result<std::vector<uint32_t>> inside =
      points_in_drawn_shape(app, static_cast<uint8_t>(c.shape), c.stroke, c.frame, c.adds);
  if (!inside) {
    app.messages.operation_message = inside.err().text;
    return;
  }
  const size_t changed = select_points_by_index(app, view, *inside, c.adds, kDrawnShapeName);
  app.messages.operation_message = selection_message(kDrawnShapeName, changed, c.adds,
                                                     shown_candidates(app).size(), app.work.cloud->size());
}

bool finish_measurement(AppState& app) {
  MeasureTab& m = app.tabs.of<MeasureTab>();
  if (const std::optional<MeasureRow> two = measure_two_points(app)) {
    app.work.two_point_measurements.push_back({{two->a, two->b}});
  } else if (std::optional<std::vector<Vec3d>> shape = measured_shape(app)) {
    app.work.measurements.push_back({{m.measure_kind, std::move(*shape)}});
  } else {
    return false;
  }
  m.picks.clear();
  return true;
}

bool close_range_polygon(AppState& app) {
  ClipTab& clip = app.tabs.of<ClipTab>();
  if (clip.range_points.size() < 3) return false;
  clip.range_shape = PolygonShape{std::move(clip.range_points)};
  end_range_tool(clip);
  return true;
}

bool set_section_line(AppState& app, const PlanPoint& a, const PlanPoint& b) {
  ClipTab& clip = app.tabs.of<ClipTab>();
  if (!(std::hypot(b.x - a.x, b.y - a.y) > kMinSectionLength) || !std::isfinite(clip.section_width))
    return false;
  clip.range_shape = section_band(a, b, std::max(clip.section_width, kMinSectionWidth));
  clip.range_keep_inside = true;
  end_range_tool(clip);
  if (!app.view.view_locked) {
    look_across(app.view.camera, a, b, clip.plane_height);
    app.view.saved_view.reset();  // the view across the section stays
  }
  return true;
}

}  // namespace zelphar
