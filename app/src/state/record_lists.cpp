/*
 * Copies, filters and reshapes the App's records for saving, export and the commands. The
 * functions keep nothing between calls, and most stand alone: collect_points_relative goes through
 * shift_polylines, and both colour filters share colour_near. Ids and grid cells outside the data
 * they index are skipped, while a class code beyond the table is still listed, with an empty name.
 */
#include "state/record_lists.h"

#include <algorithm>
#include <cstdlib>

namespace zelphar {

std::vector<FlightRoute> routes_for_save(std::span<const FlightRoute> routes) {
  std::vector<FlightRoute> out(routes.begin(), routes.end());
  // Only the copies lose their heights; the caller's routes keep theirs.
  for (FlightRoute& r : out) r.ground_heights.clear();
  return out;
}

std::vector<std::string> cad_layer_names(std::span<const CadLayer> layers) {
  std::vector<std::string> out;
  for (const CadLayer& l : layers) out.push_back(l.name);
  return out;
}

std::vector<bool> cad_layer_breakline_flags(std::span<const CadLayer> layers) {
  std::vector<bool> out;
  for (const CadLayer& l : layers) out.push_back(l.breakline);
  return out;
}

std::vector<VisibleLayer> collect_visible_cad_layers(std::span<const CadLayer> layers) {
  std::vector<VisibleLayer> out;
  for (const CadLayer& l : layers)
    if (l.visible) out.push_back({l.name, l.polylines, l.colour});
  return out;
}

std::vector<Polyline3d> shift_polylines(std::span<const Polyline3d> polylines, const Vec3d& d) {
  std::vector<Polyline3d> out(polylines.begin(), polylines.end());
  for (Polyline3d& line : out)
    for (Vec3d& p : line) p = {p.x + d.x, p.y + d.y, p.z + d.z};
  return out;
}

std::vector<Polyline3d> collect_points_relative(std::span<const Polyline3d> polylines,
                                                const std::array<double, 2>& origin, double z_offset) {
  // With origin (1000, 2000) and z offset 50, the stored point (1, 2, 3) becomes (1001, 2002, 53).
  return shift_polylines(polylines, {origin[0], origin[1], z_offset});
}

void restore_cad_layers_in_place(std::vector<CadLayer>& layers) {
  // A layer without a stored width is hidden too, whatever its flag was before.
  for (CadLayer& l : layers) l.visible = l.line_width.has_value() && *l.line_width > 0;
}

std::vector<std::pair<uint8_t, std::string>> class_export_items(std::span<const uint8_t> codes,
                                                                const ClassTable& table) {
  std::vector<std::pair<uint8_t, std::string>> out;
  for (uint8_t c : codes) out.emplace_back(c, c < table.size() ? table[c].name : std::string());
  return out;
}

bool class_name_taken(std::span<const uint8_t> present, uint8_t except, const ClassTable& table,
                      const std::string& name) {
  // The size test must come before the lookup; a code beyond the table has no name to clash with.
  return std::any_of(present.begin(), present.end(),
                     [&](uint8_t c) { return c != except && c < table.size() && table[c].name == name; });
}

std::vector<double> density_cell_means(std::span<const std::array<int64_t, 2>> cells, const DensityCells& g) {
  std::vector<double> out;
  for (const auto& [col, row] : cells) {
    // The column needs its own check: in a grid of 4 columns, column 5 of row 0 would otherwise
    // read index 5, which is column 1 of row 1.
    if (col < 0 || row < 0 || static_cast<uint64_t>(col) >= g.columns || static_cast<uint64_t>(row) >= g.rows)
      continue;
    const uint64_t i = static_cast<uint64_t>(col) + static_cast<uint64_t>(row) * g.columns;
    // A cell without points has no mean and would divide by zero, so the result can be shorter
    // than the cell list and doesn't line up with it.
    if (i >= g.counts.size() || i >= g.sums.size() || g.counts[i] == 0) continue;
    out.push_back(g.sums[i] / g.counts[i]);
  }
  return out;
}

namespace {

bool colour_near(const Rgba& c, const Rgb& ref, uint8_t tolerance) {
  // The difference is taken as int, so it can go negative instead of wrapping. The limit is
  // inclusive: a tolerance of 30 around 128 accepts 98 to 158.
  const auto near = [tolerance](uint8_t a, uint8_t b) { return std::abs(int{a} - int{b}) <= tolerance; };
  return near(c[0], ref.r) && near(c[1], ref.g) && near(c[2], ref.b);
}

}  // namespace

std::vector<uint32_t> retain_ids_by_colour(std::span<const uint32_t> ids, std::span<const Rgba> colours,
                                           const Rgb& ref, uint8_t tolerance) {
  std::vector<uint32_t> out;
  // The bound test guards the colour lookup; repeated ids stay repeated.
  for (uint32_t id : ids)
    if (id < colours.size() && colour_near(colours[id], ref, tolerance)) out.push_back(id);
  return out;
}

std::vector<uint32_t> ids_by_colour(std::span<const Rgba> colours, const Rgb& ref, uint8_t tolerance) {
  std::vector<uint32_t> out;
  for (uint32_t id = 0; id < colours.size(); ++id)
    if (colour_near(colours[id], ref, tolerance)) out.push_back(id);
  return out;
}

std::vector<uint32_t> feature_class_candidates(std::span<const uint32_t> ids,
                                               std::span<const uint8_t> classes) {
  std::vector<uint32_t> out;
  for (uint32_t id : ids) {
    if (id >= classes.size()) continue;
    const uint8_t c = classes[id];
    if (c == 3 || c == 4 || c == 5 || c == 6 || c == 14) out.push_back(id);
  }
  return out;
}

size_t count_in_cloud_extent(std::span<const PlanPoint> points, const PlanPoint& o, const Vec3d& lo,
                             const Vec3d& hi, bool swap) {
  size_t n = 0;
  for (const PlanPoint& p : points) {
    const double x = o.x + p.x, y = o.y + p.y;
    // With swap, a drawing point at (10, 200) is tested as x 200 and y 10, while the cloud's
    // extent stays as it is.
    const double against_x = swap ? y : x, against_y = swap ? x : y;
    if (lo.x <= against_x && against_x <= hi.x && lo.y <= against_y && against_y <= hi.y) ++n;
  }
  return n;
}

MeasureRow measure_row(const Vec3d& a, const Vec3d& b) {
  return {measure_segment(a, b), a, b};
}

bool any_byte_differs(std::span<const uint8_t> bytes, uint8_t value) {
  // An empty span gives false.
  return std::any_of(bytes.begin(), bytes.end(), [value](uint8_t b) { return b != value; });
}

}  // namespace zelphar
