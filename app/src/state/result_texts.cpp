/*
 * Formats measurements and density statistics as display text. measurement_value_text checks the
 * point count for angles and lengths before calling their helpers, which index or subtract without
 * checks of their own; area_text handles too few points itself.
 */
#include "state/result_texts.h"

#include "zelphar/measure.h"
#include "zelphar/text_format.h"

namespace zelphar {

namespace {

constexpr const char* kNoValue = "－";
constexpr double kSquareMetresPerHectare = 10'000.0;

std::string angle_text(std::span<const Vec3d> p) {
  // Needs three points; the caller ensures exactly that.
  const AngleMeasure a = measure_vertex_angle(p[0], p[1], p[2]);
  if (a.kind == kAngleNone) return "角度: －（同じ位置の点があります）";
  if (a.kind == kAngleBoth)
    return format_text("{}°（水平では {}°）", fixed(a.degrees_3d, 2), fixed(a.plan_degrees, 2));
  // Here the 3-D angle exists but the horizontal one doesn't, so only the latter shows a dash.
  return format_text("{}°（水平では －）", fixed(a.degrees_3d, 2));
}

std::string length_text(std::span<const Vec3d> p) {
  const PolylineMeasure m = measure_polyline(p);
  // Four points make 3 sections; an empty span would wrap the unsigned subtraction.
  return format_text("合計 {} m（水平 {} m、{}区間）", fixed(m.total_3d, 3), fixed(m.total_horizontal, 3),
                     p.size() - 1);
}

std::string area_text(std::span<const Vec3d> p) {
  const std::optional<PolygonMeasure> m = measure_polygon(p);
  if (!m) return "面積: －（3点以上が必要です）";
  return format_text("平面 {} m²　斜面 {} m²　外周 {} m", fixed(m->plan_area, 3), fixed(m->surface_area, 3),
                     fixed(m->perimeter, 3));
}

}  // namespace

std::string measurement_value_text(MeasurementKind kind, std::span<const Vec3d> points) {
  switch (kind) {
    case MeasurementKind::Angle:
      return points.size() == 3 ? angle_text(points) : kNoValue;
    case MeasurementKind::Length:
      return points.size() >= 2 ? length_text(points) : kNoValue;
    case MeasurementKind::Area:
      return area_text(points);
    default:
      return kNoValue;
  }
}

std::array<std::string, 5> density_summary_text(const DensityStats& s, double cell_size) {
  // 200 cells with 30 below give 85.0 %. Capping the count below at the cell count keeps the
  // unsigned subtraction from wrapping, and no cells give 0 %.
  const double rate = s.cells ? static_cast<double>(s.cells - std::min(s.below, s.cells)) * 100.0 /
                                    static_cast<double>(s.cells)
                              : 0.0;
  // 200 cells of 0.5 m cover 50.00 ㎡, or 0.0050 ha.
  const double area = static_cast<double>(s.cells) * cell_size * cell_size;
  return {format_text("点数: {} 点", s.points), format_text("格子数: {}", s.cells),
          format_text("密度を満たさない格子数: {}", s.below), format_text("達成率: {} %", fixed(rate, 1)),
          format_text("面積: {} ㎡（{} ha）", fixed(area, 2), fixed(area / kSquareMetresPerHectare, 4))};
}

}  // namespace zelphar
