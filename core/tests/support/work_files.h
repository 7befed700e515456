/*
 * Builds one work record by hand in which related sections agree: lists have the lengths that
 * their counts state, and point indices stay below the point count. Empty lists, unset optionals
 * and non-ASCII names sit beside filled ones, so both forms pass through a test. The fractions are
 * halves and quarters, which binary floating point holds exactly, so values can be compared
 * without a tolerance.
 */
#pragma once
// A work record that fills every section, for the work-file tests.

#include <string>
#include <vector>

#include "zelphar/tpk_format.h"

namespace zelphar::test {

// A record that uses every section, each with values that survive a round trip.
inline WorkFile rich_work_file() {
  WorkFile w;
  w.origin = {-12345.5, 67890.25, 12.0};
  w.point_count = 10;
  w.source_cloud_name = "現場A.las";
  TinLayer t;
  t.name = "三角網1";
  t.colour = {10, 20, 30};
  t.visible = false;
  t.vertices = {{0, 0, 0}, {1, 0, 0.5f}, {0, 1, 1}};
  t.triangles = {0, 1, 2};
  // One link per vertex: the first point, no point, and 9, the last index of a cloud of 10 points.
  t.source_links = {0, kNoSourcePoint, 9};
  // The second layer has a name and a colour but no vertices, triangles or links.
  w.tin_layers = {t, TinLayer{"空", {1, 2, 3}, true, {}, {}, {}}};
  w.active_tin = 1;
  // The second breakline is empty and must still count as a line.
  w.breaklines = {{{1, 2, 3}, {4, 5, 6}}, {}};
  DensityResult d;
  d.grid.origin_x = -5;
  d.grid.origin_y = 7;
  d.grid.cell = 0.5;
  d.grid.ncols = 2;
  d.grid.nrows = 3;
  // Both lists need ncols * nrows = 2 * 3 = 6 entries.
  d.grid.counts = {1, 2, 3, 4, 5, 6};
  d.grid.mean_z = {0.5f, 1, 1.5f, 2, 2.5f, 3};
  d.target_density = 4;
  d.region = Region{1.0, std::nullopt, CircleShape{2.5, 10, 20}, false};
  w.density_result = d;
  w.two_point_measurements = {{{1, 2, 3}, {4, 5, 6}}};
  w.cloud_source = CloudSource{1, "現場A.txt", 1, {1, 2, 3, 0}};
  ImportRecord kept;
  kept.class_mask[2] = 1;
  // Has to match the two positions and two colours that follow.
  kept.added_points = 2;
  kept.positions = std::vector<Vec3d>{{1, 1, 1}, {2, 2, 2}};
  kept.colours = std::vector<Rgba>{{1, 2, 3, 255}, {4, 5, 6, 255}};
  ImportRecord embedded;
  // This record carries only a name and adds no points; its positions and colours are left unset,
  // unlike those of the record before.
  embedded.embedded_name = "追加.las";
  embedded.added_points = 0;
  w.import_records = {kept, embedded};
  CloudState s;
  s.point_count = 10;
  s.bounds_min = {-1, -2, -3};
  s.bounds_max = {1, 2, 3};
  // Ten classes for point_count 10, with both ends of the byte range, 0 and 255, among them.
  s.classes = {0, 1, 2, 2, 2, 7, 9, 19, 255, 2};
  s.appended_positions = {{0.5f, 0.25f, 1}, {1, 1, 1}};
  s.appended_colours = std::vector<Rgba>{{9, 9, 9, 255}, {8, 8, 8, 255}};
  w.cloud_state = s;
  w.class_settings_text = "2\t200\t100\t50\t地面\n";
  w.zone = 9;
  w.axis_order = 2;
  FlightRoute r;
  r.name = "ルート";
  r.colour = {255, 0, 0};
  r.take_off_elevation = 35.5;
  r.take_off_point = Vec3d{1, 2, 3};
  r.altitude = 50;
  // Of the last two optional fields, the first waypoint sets one and the second the other, so a
  // reader that mixes them up is noticed.
  r.waypoints = {Waypoint{"WP1", "通過", 1, 2, 3, 90.0, std::nullopt}, Waypoint{"WP2", "", 4, 5, 6, {}, 5.0}};
  r.path = {{1, 2, 3}, {4, 5, 6}};
  w.flight_routes = {r};
  w.measurement_lines = {{1, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}}, {2, {{0, 0, 0}, {3, 4, 0}}}};
  w.thinning_step = 3;
  w.drawing_swap_xy = 1;
  CadLayer layer;
  layer.name = "道路";
  layer.polylines = {{{1, 2, 3}, {4, 5, 6}}};
  layer.line_width = 2.5f;
  layer.breakline = true;
  layer.colour = {1, 2, 3};
  w.drawing_layers = {layer};
  UnderlayImage u;
  u.name = "航空写真";
  u.pixels = std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{0x78, 0x01, 0x03, 0x00});
  u.flat_height = 12;
  u.height_offset = 0.5;
  u.corners = {PlanCorner{0, 10}, {10, 10}, {0, 0}, {10, 0}};
  u.opacity = 0.75f;
  u.width = 2;
  u.height = 1;
  u.draped = true;
  w.underlays = {u};
  return w;
}

}  // namespace zelphar::test
