#pragma once
// The one-line value of a measurement and the summary lines of a density result, as the
// lists and windows show them.

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "zelphar/density_records.h"
#include "zelphar/point_cloud.h"

namespace zelphar {

enum class MeasurementKind : uint8_t { None = 0, Angle = 1, Length = 2, Area = 3 };

// Angle at the middle of three points, length of a polyline, or plan and surface area;
// "－" when the kind has too few points.
std::string measurement_value_text(MeasurementKind kind, std::span<const Vec3d> points);

// Points, counted cells, cells below the target, achievement rate, area.
std::array<std::string, 5> density_summary_text(const DensityStats& stats, double cell_size);

}  // namespace zelphar
