#pragma once
// Which points lie inside a shape drawn over the view (and, optionally, a region in plan):
// every candidate is projected and tested, split over a few scoped worker threads that
// all end before the call returns.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "view/view_coords.h"
#include "zelphar/region.h"
#include "zelphar/result.h"

namespace zelphar {

// Kinds of the drawn shape: 1 rectangle, 2 circle, anything else a closed outline.
inline constexpr uint8_t kScreenRectangle = 1;
inline constexpr uint8_t kScreenCircle = 2;

inline constexpr unsigned kMaxRegionWorkers = 8;
inline constexpr unsigned kRegionWorkersUnknown = 4;  // when the system reports no count

// Rectangle: the box of the first two points, edges inside. Circle: centre the first point,
// through the second. Otherwise the even-odd rule over all points.
bool point_in_screen_shape(uint8_t kind, std::span<const ScreenPoint> points, float x, float y);

struct RegionTestInput {
  std::span<const Vec3f> positions;  // relative to the cloud origin
  std::span<const uint8_t> classes;
  std::optional<std::span<const uint32_t>> candidates;  // the shown subset; none: every point
  ClassMask visible{};                                  // exactly 1 = shown
  ViewFrame frame;
  uint8_t kind = 0;
  std::span<const ScreenPoint> shape;
  const Region* region = nullptr;  // relative to the cloud origin
  size_t count() const { return candidates ? candidates->size() : positions.size(); }
};

// min(reported, 8) workers, 4 when the system reports 0.
unsigned region_test_workers(unsigned reported_processors);

// The kept point indices of candidates [chunk x chunk_size, (chunk + 1) x chunk_size).
std::vector<uint32_t> scoped_region_job_body(size_t chunk, size_t chunk_size, const RegionTestInput& in);

// Equal chunks, one worker each, joined in order: the indices in candidate order.
Result<std::vector<uint32_t>> run_scoped_region_test(const RegionTestInput& in, unsigned workers);
// With the number of workers this machine gives.
Result<std::vector<uint32_t>> run_scoped_region_test(const RegionTestInput& in);

}  // namespace zelphar
