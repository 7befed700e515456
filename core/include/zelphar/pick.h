#pragma once
// Picking the cloud point under the cursor: of the drawn points whose projection lies
// within a radius of the cursor, the one nearest the eye. It reads the same points, class
// visibility and clip region as the renderer, so a point that is not drawn is never picked.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "zelphar/camera.h"
#include "zelphar/point_cloud.h"
#include "zelphar/region.h"

namespace zelphar {

// What is drawn: positions relative to the origin, one class byte per point, a byte per
// class code (exactly 1 = shown) and the clip region (heights relative to the origin).
struct PickScene {
  std::span<const Vec3f> positions;
  std::span<const uint8_t> classes;
  ClassMask visible{};
  const Region* region = nullptr;
};

// Where the user points: the cursor offset from the view's top-left corner, the view's
// size and the radius, all in points.
struct PickQuery {
  Mat4 view_proj{};
  float cursor_x = 0, cursor_y = 0;
  float width = 0, height = 0;
  float radius = 0;
};

// Depths closer than this count as equal; the point nearer the cursor then wins.
inline constexpr float kPickDepthTie = 1e-6f;
// From this many candidates the search is cut into pieces on the thread pool.
inline constexpr size_t kParallelPickMin = 200'000;

// The candidate nearest the eye within the radius; on equal depths the one nearer the
// cursor, on equal screen distances the earlier one. Indices outside the cloud are skipped.
std::optional<uint32_t> pick_nearest_point(const PickScene& scene, std::span<const uint32_t> candidates,
                                           const PickQuery& query);

// The same answer: each piece's winner is found in parallel, then the winners, in piece
// order, are searched once more.
std::optional<uint32_t> pick_nearest_point_parallel(const PickScene& scene,
                                                    std::span<const uint32_t> candidates,
                                                    const PickQuery& query);

}  // namespace zelphar
