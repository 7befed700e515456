#include "selftest/analysis_hook.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "commands/density_commands.h"
#include "commands/drawing_commands.h"
#include "commands/drawing_tools.h"
#include "commands/tin_commands.h"
#include "selftest/update_hooks.h"
#include "state/app_state.h"
#include "zelphar/text_format.h"
#include "zelphar/utf8.h"

namespace zelphar {
namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kBreaklineSampleStride = 97;
constexpr double kBreaklineRise = 2;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string density_stats_text(const AppState& app) {
  if (app.work.density_results.empty()) return "None";
  const DensityStats& d = app.work.density_results.front().stats;
  return format_text(
      "Some(DensityStats { cells: {}, filled: {}, points: {}, below: {}, min: {}, max: {}, mean: {} })",
      d.cells, d.filled, d.points, d.below, shortest(d.min_density), shortest(d.max_density),
      shortest(d.mean_density));
}

std::string tin_stats_text(const TinStats& t) {
  return format_text("TinStats { triangles: {}, plan_area: {}, surface_area: {}, z: {}..{} }", t.triangles,
                     fixed(t.plan_area, 2), fixed(t.surface_area, 2), fixed(t.z_min, 2), fixed(t.z_max, 2));
}

uint64_t triangles_of(const AppState& app) {
  return app.work.active_tin ? app.work.active_tin->tin.face_count() : 0;
}

void layers_test(AppState& app, UpdateServices& s) {
  TinTab& tab = app.tabs.of<TinTab>();
  const uint64_t first = triangles_of(app);
  tab.settings.grid *= 2;
  build_tin(app);
  const uint64_t second = triangles_of(app);
  select_tin(app, 0);
  const uint64_t switched = triangles_of(app);
  const size_t count = app.work.tins.size();
  delete_tin(app, 0);
  print_hook_line(s, format_text("レイヤ: 1つ目 {} / 2つ目 {} / 切替後 {} / 数 {} → 削除後 {} 現在 {}\n",
                                 first, second, switched, count, app.work.tins.size(), triangles_of(app)));
}

// A breakline across the cloud from west to east at its middle northing, rising by 2 m,
// from a sample of every 97th point.
void draw_test_breakline(AppState& app) {
  const std::vector<Vec3f>& points = app.work.cloud->positions;
  if (points.empty()) return;
  double min_x = points[0].x, max_x = min_x, min_y = points[0].y, max_y = min_y, sum_z = 0;
  for (size_t i = 0; i < points.size(); i += kBreaklineSampleStride) {
    const Vec3f& p = points[i];
    min_x = std::min<double>(min_x, p.x);
    max_x = std::max<double>(max_x, p.x);
    min_y = std::min<double>(min_y, p.y);
    max_y = std::max<double>(max_y, p.y);
    sum_z += p.z;
  }
  const double z = sum_z / static_cast<double>(std::max<size_t>(points.size() / kBreaklineSampleStride, 1));
  const double y = (min_y + max_y) / 2;
  app.overlays.drawing.drawn_line = {{min_x, y, z}, {max_x, y, z + kBreaklineRise}};
  commit_drawn_line(app);
}

// The drawing read and installed as the import job's result would be, every layer a
// breakline. Its message is not left standing; a reading failure goes to standard error.
void add_test_drawing(AppState& app, UpdateServices& s, const std::string& path) {
  Result<Drawing> drawing = load_drawing(utf8_path(path));
  if (!drawing && s.log) s.log(error_text(drawing));
  install_drawing_result(app, std::move(drawing));
  for (CadLayer& layer : app.work.drawing_layers) layer.breakline = true;
  after_line_edit(app, false);
  print_hook_line(s, format_text("レイヤ {}（XY入れ替え {}）\n", app.work.drawing_layers.size(),
                                 app.work.drawing_axes_swapped));
  app.messages.pending_message.reset();
}

}  // namespace

void run_analysis_hook(AppState& app, const FrameInput&, UpdateServices& s) {
  SelfTestState& t = app.selftest;
  if (!t.plan.analysis || t.hooks.analysis_done || !app.work.cloud || app.jobs.load) return;
  if (!app.work.density_results.empty() || !app.work.tins.empty() || app.work.active_tin) return;
  t.hooks.analysis_done = true;
  if (t.plan.analysis_cell) {
    app.tabs.of<DensityTab>().cell = *t.plan.analysis_cell;
    app.tabs.of<TinTab>().settings.grid = *t.plan.analysis_cell;
  }
  if (t.plan.break_test) draw_test_breakline(app);
  if (t.plan.cad) add_test_drawing(app, s, *t.plan.cad);
  Clock::time_point start = Clock::now();
  run_point_density(app);
  print_hook_line(s,
                  format_text("点密度: {}秒 {}\n", fixed(seconds_since(start), 2), density_stats_text(app)));

  start = Clock::now();
  rebuild_tin(app);
  const double tin_seconds = seconds_since(start);
  if (!app.work.active_tin) {
    print_hook_line(s, "三角網: " + app.messages.tool_message + "\n");
    return;
  }
  const TinData& tin = *app.work.active_tin;
  const double base = app.tabs.of<TinTab>().settings.base_elevation.value_or(0);
  const CutFill volumes = tin_cut_fill(tin.tin, base - app.view.display_z_offset);
  print_hook_line(s, format_text("三角網: {}秒 {} 辺{} 盛り{} 切り{} 基準{}\n", fixed(tin_seconds, 2),
                                 tin_stats_text(tin.stats), tin.edges.size(), fixed(volumes.above, 1),
                                 fixed(volumes.below, 1), shortest(base)));
  if (t.plan.layers) layers_test(app, s);
}

}  // namespace zelphar
