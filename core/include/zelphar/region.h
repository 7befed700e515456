#pragma once
// Editing and selection regions in plan, with an optional band of heights and an
// inside/outside choice, and the selection of the points a region admits.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "zelphar/index_list.h"
#include "zelphar/point_blocks.h"
#include "zelphar/point_cloud.h"
#include "zelphar/result.h"

namespace zelphar {

struct RectangleShape {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // opposite corners in any order
};

struct CircleShape {
  double radius = 0, centre_x = 0, centre_y = 0;
};

struct PlanPoint {
  double x = 0, y = 0;
  friend bool operator==(const PlanPoint&, const PlanPoint&) = default;
};

struct PolygonShape {
  std::vector<PlanPoint> vertices;  // 3..64, closed implicitly
};

using RegionShape = std::variant<RectangleShape, CircleShape, PolygonShape>;

inline constexpr size_t kMinPolygonVertices = 3;
inline constexpr size_t kMaxPolygonVertices = 64;

struct Region {
  std::optional<double> z_min;
  std::optional<double> z_max;
  RegionShape shape;
  bool select_inside = true;
};

// One flag per class code; non-zero admits the class.
using ClassMask = std::array<uint8_t, 256>;

ClassMask all_classes_mask();

bool region_contains_xy(const RegionShape& shape, double x, double y);
bool region_matches_point(const Region& region, double x, double y, double z);

// Usable, or the region's first problem as a text for the user.
Status validate_region(const Region& region);

// The same region with its plan coordinates and heights moved by -offset (world to local).
Region shift_region(const Region& region, const Vec3d& offset);

// Ascending indices of the points whose class both masks admit and that the region
// matches once `offset` is added to their position. `blocks` (the positions' run boxes)
// spares the reading of runs the region holds wholly or not at all; the answer is the same.
Result<IndexList> select_in_region(std::span<const Vec3f> positions, std::span<const uint8_t> classes,
                                   const Vec3d& offset, const Region& region, const ClassMask& mask,
                                   const ClassMask* second_mask = nullptr,
                                   const PointBlocks* blocks = nullptr);
// Ascending indices of the points (positions taken as they are) the region matches,
// whatever their class; at most 2^32 points.
std::vector<uint32_t> points_in_region(std::span<const Vec3f> positions, const Region& region,
                                       const PointBlocks* blocks = nullptr);
// The same over a whole cloud (region in the cloud's own coordinates), with its run boxes.
Result<IndexList> select_in_region(const PointCloud& cloud, const Region& region, const ClassMask& mask,
                                   const ClassMask* second_mask = nullptr);

}  // namespace zelphar
