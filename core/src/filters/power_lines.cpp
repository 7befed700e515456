/*
 * Marks points that lie on thin, long, nearly level runs above the ground. After checking the
 * settings and coordinates, it keeps candidates that are not ground and stand at least min_height
 * up, and hashes them into cubes with edge radius. One parallel pass judges each kept point by the
 * spread of its neighbours; a serial flood then joins neighbouring line points into runs and keeps
 * the runs that are long enough. Both passes search through radius_neighbours, so the cube map
 * must be complete before the first and stay unchanged afterwards.
 */
#include "filters/power_lines.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "filters/cell_index.h"
#include "filters/eigen3.h"
#include "filters/filter_loop.h"
#include "filters/height_band.h"
#include "filters/tool_texts.h"

namespace zelphar {

namespace {

constexpr const char* kTooLargeText = "点の数または座標が大きすぎます";
constexpr double kMaxAbsCoordinate = 1e9;
constexpr float kMinRadius = 0.1f, kMaxRadius = 10.0f;
constexpr size_t kMaxNeighbours = 200;
constexpr size_t kMinNeighbours = 4;
constexpr double kMaxCrossRatio = 0.1;
constexpr double kMinAlong = 0.04;     // 0.2 m standard deviation
constexpr double kMaxAcross = 0.0064;  // 0.08 m
// The z part of a unit vector is the sine of its climb, so 0.6 admits directions up to about 37
// degrees from level.
constexpr double kMaxDirectionZ = 0.6;

// Floors rather than truncates, so cubes left of zero are as wide as the others: v = -0.5 with r =
// 2 gives -1, not 0.
int64_t cube_of(float v, float r) {
  return saturating_floor(static_cast<double>(std::floor(v / r)));
}

struct Cubes {
  float r;
  std::unordered_map<CellKey, std::vector<uint32_t>, CellKeyHash> map;
  CellKey key(const Vec3f& p) const { return {cube_of(p.x, r), cube_of(p.y, r), cube_of(p.z, r)}; }
};

// Stays put at either end of the range, where adding would overflow; the caller recognises the
// unchanged value and skips that step.
int64_t step(int64_t v, int d) {
  if ((d > 0 && v == INT64_MAX) || (d < 0 && v == INT64_MIN)) return v;
  return v + d;
}

// The raised points within r of p, p included, at most 200, in the fixed cube order.
void radius_neighbours(std::span<const Vec3f> pos, const Cubes& cubes, uint32_t p,
                       std::vector<uint32_t>& out) {
  out.clear();
  const Vec3f a = pos[p];
  const CellKey c = cubes.key(a);
  const float r2 = cubes.r * cubes.r;
  for (int dx = -1; dx <= 1; ++dx) {
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dz = -1; dz <= 1; ++dz) {
        const CellKey k{step(c.x, dx), step(c.y, dy), step(c.z, dz)};
        // A step that did not move would visit the same cube again and list its points twice.
        if ((dx && k.x == c.x) || (dy && k.y == c.y) || (dz && k.z == c.z)) continue;
        const auto it = cubes.map.find(k);
        if (it == cubes.map.end()) continue;
        for (uint32_t q : it->second) {
          const float ex = pos[q].x - a.x, ey = pos[q].y - a.y, ez = pos[q].z - a.z;
          if (r2 >= ex * ex + ey * ey + ez * ez) {
            out.push_back(q);
            // The cap keeps the first 200 hits in cube order, not the nearest 200.
            if (out.size() >= kMaxNeighbours) return;
          }
        }
      }
    }
  }
}

// Flipping the lower 63 bits of negatives makes integer order follow numeric order: -0.0 becomes
// -1, just below +0.0 at 0.
int64_t order_key(double v) {
  int64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b < 0 ? b ^ INT64_MAX : b;
}

// Compares the variances along the principal axes of the neighbours. An evenly filled stretch of
// length L has variance L²/12, so kMinAlong asks for about 0.7 m.
bool is_line_point(std::span<const Vec3f> pos, const std::vector<uint32_t>& nb) {
  if (nb.size() < kMinNeighbours) return false;
  const double k = static_cast<double>(nb.size());
  double mx = 0, my = 0, mz = 0;
  for (uint32_t q : nb) mx += pos[q].x, my += pos[q].y, mz += pos[q].z;
  mx /= k, my /= k, mz /= k;
  double xx = 0, yy = 0, zz = 0, xy = 0, xz = 0, yz = 0;
  for (uint32_t q : nb) {
    const double dx = pos[q].x - mx, dy = pos[q].y - my, dz = pos[q].z - mz;
    xx += dx * dx, yy += dy * dy, zz += dz * dz, xy += dx * dy, xz += dx * dz, yz += dy * dz;
  }
  const Eigen3 e = jacobi_eigen3({xx / k, xy / k, xz / k, xy / k, yy / k, yz / k, xz / k, yz / k, zz / k});
  size_t idx[3] = {0, 1, 2};
  std::stable_sort(idx, idx + 3,
                   [&](size_t a, size_t b) { return order_key(e.values[a]) > order_key(e.values[b]); });
  // Rounding can push a covariance eigenvalue slightly below zero, hence the clamp.
  const double l1 = std::max(e.values[idx[0]], 0.0), l2 = std::max(e.values[idx[1]], 0.0);
  const double uz = e.vectors[6 + idx[0]];
  return l2 <= kMaxCrossRatio * l1 && l1 >= kMinAlong && l2 <= kMaxAcross && std::abs(uz) <= kMaxDirectionZ;
}

}  // namespace

Result<std::vector<uint8_t>> find_power_lines(std::span<const Vec3f> positions,
                                              std::span<const uint8_t> ground,
                                              std::span<const uint8_t> candidate, float min_height,
                                              float radius, float min_length) {
  const size_t n = positions.size();
  if (candidate.size() != n) return Error{kCountMismatchText};
  if (!(std::isfinite(min_height) && min_height >= 0 && std::isfinite(min_length) && min_length >= 0 &&
        std::isfinite(radius) && radius >= kMinRadius && radius <= kMaxRadius)) {
    return Error{kSettingsText};
  }
  // Point numbers are stored as uint32_t from here on.
  if (n >= (uint64_t{1} << 32)) return Error{kTooLargeText};
  for (const Vec3f& p : positions) {
    if (std::abs(p.x) > kMaxAbsCoordinate || std::abs(p.y) > kMaxAbsCoordinate ||
        std::abs(p.z) > kMaxAbsCoordinate) {
      return Error{kTooLargeText};
    }
  }
  Result<std::vector<float>> heights = find_height_band(positions, ground);
  if (!heights) return heights.err();
  std::vector<uint32_t> raised;
  for (uint32_t i = 0; i < n; ++i) {
    if (candidate[i] && !ground[i] && (*heights)[i] >= min_height) raised.push_back(i);
  }
  Cubes cubes{radius, {}};
  for (uint32_t i : raised) cubes.map[cubes.key(positions[i])].push_back(i);
  std::vector<uint8_t> line(n, 0);
  // Blocks only read the cube map, and each writes the bytes of its own points, so no locking is
  // needed.
  tbb::parallel_for(tbb::blocked_range<size_t>(0, raised.size(), 256),
                    [&](const tbb::blocked_range<size_t>& r) {
                      std::vector<uint32_t> nb;
                      for (size_t j = r.begin(); j != r.end(); ++j) {
                        radius_neighbours(positions, cubes, raised[j], nb);
                        line[raised[j]] = is_line_point(positions, nb);
                      }
                    });
  std::vector<uint8_t> visited(n, 0), out(n, 0);
  std::vector<uint32_t> stack, run, nb;
  for (uint32_t p : raised) {
    if (!line[p] || visited[p]) continue;
    visited[p] = 1;
    stack.assign(1, p);
    run.clear();
    Vec3f lo = positions[p], hi = positions[p];
    while (!stack.empty()) {
      const uint32_t a = stack.back();
      stack.pop_back();
      run.push_back(a);
      lo = {std::min(lo.x, positions[a].x), std::min(lo.y, positions[a].y), std::min(lo.z, positions[a].z)};
      hi = {std::max(hi.x, positions[a].x), std::max(hi.y, positions[a].y), std::max(hi.z, positions[a].z)};
      radius_neighbours(positions, cubes, a, nb);
      for (uint32_t q : nb) {
        if (line[q] && !visited[q]) {
          // Marked when pushed, not when popped, so no point is stacked twice.
          visited[q] = 1;
          stack.push_back(q);
        }
      }
    }
    const float dx = hi.x - lo.x, dy = hi.y - lo.y, dz = hi.z - lo.z;
    // Length is the diagonal of the run's box: extents of 3, 4 and 0 m give 5 m. With min_length 0
    // even a single line point passes.
    if (std::sqrt(dx * dx + dy * dy + dz * dz) >= min_length) {
      for (uint32_t a : run) out[a] = 1;
    }
  }
  return out;
}

}  // namespace zelphar
