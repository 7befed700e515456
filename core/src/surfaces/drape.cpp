#include "zelphar/drape.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zelphar {

namespace {

constexpr uint8_t kGroundClass = 2;
constexpr int kMaxFillPasses = 512;
constexpr size_t kCells = static_cast<size_t>(kDrapeSize) * kDrapeSize;

size_t count_filled(const std::vector<float>& h) {
  return static_cast<size_t>(std::count_if(h.begin(), h.end(), [](float v) { return std::isfinite(v); }));
}

void lowest_heights(std::span<const Vec3f> positions, std::span<const uint8_t> classes, const DrapeGrid& g,
                    std::vector<float>& all, std::vector<float>& ground) {
  for (size_t i = 0; i < positions.size(); ++i) {
    const Vec3f& p = positions[i];
    const double tx = std::floor((p.x - g.min_x) / g.cell_x);
    const double ty = std::floor((p.y - g.min_y) / g.cell_y);
    // Points up to one cell beyond the maximum edge go to the last column or row.
    if (!(tx >= 0 && tx <= kDrapeSize && ty >= 0 && ty <= kDrapeSize) || !std::isfinite(p.z)) continue;
    const size_t c = std::min(static_cast<size_t>(tx), static_cast<size_t>(kDrapeSize - 1));
    const size_t r = std::min(static_cast<size_t>(ty), static_cast<size_t>(kDrapeSize - 1));
    const size_t k = r * kDrapeSize + c;
    all[k] = std::min(all[k], p.z);
    if (classes[i] == kGroundClass) ground[k] = std::min(ground[k], p.z);
  }
}

// Each pass gives every empty cell the mean of its finite 8-neighbours as they were
// before the pass; only the cells still empty are visited.
void fill_gaps(std::vector<float>& h) {
  std::vector<uint32_t> empty;
  for (uint32_t k = 0; k < kCells; ++k)
    if (!std::isfinite(h[k])) empty.push_back(k);
  std::vector<std::pair<uint32_t, float>> filled;
  for (int pass = 0; pass < kMaxFillPasses && !empty.empty(); ++pass) {
    filled.clear();
    size_t still = 0;
    for (uint32_t k : empty) {
      const int r = static_cast<int>(k / kDrapeSize), c = static_cast<int>(k % kDrapeSize);
      double sum = 0;
      int n = 0;
      for (int dr = -1; dr <= 1; ++dr) {
        for (int dc = -1; dc <= 1; ++dc) {
          const int rr = r + dr, cc = c + dc;
          if ((dr == 0 && dc == 0) || rr < 0 || cc < 0 || rr >= kDrapeSize || cc >= kDrapeSize) continue;
          const float v = h[static_cast<size_t>(rr) * kDrapeSize + cc];
          if (std::isfinite(v)) {
            sum += v;
            ++n;
          }
        }
      }
      if (n > 0) {
        filled.emplace_back(k, static_cast<float>(sum / n));
      } else {
        empty[still++] = k;
      }
    }
    empty.resize(still);
    for (const auto& [k, v] : filled) h[k] = v;
  }
}

}  // namespace

std::optional<DrapeGrid> drape_grid(std::span<const Vec3f> positions, std::span<const uint8_t> classes,
                                    PlanPoint min, PlanPoint max) {
  if (positions.size() != classes.size()) return std::nullopt;
  if (!std::isfinite(min.x) || !std::isfinite(min.y) || !std::isfinite(max.x) || !std::isfinite(max.y))
    return std::nullopt;
  DrapeGrid g;
  g.min_x = min.x;
  g.min_y = min.y;
  g.cell_x = (max.x - min.x) / kDrapeSize;
  g.cell_y = (max.y - min.y) / kDrapeSize;
  if (!(g.cell_x > 0) || !(g.cell_y > 0)) return std::nullopt;
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<float> all(kCells, inf), ground(kCells, inf);
  lowest_heights(positions, classes, g, all, ground);
  const size_t filled_all = count_filled(all);
  const size_t filled_ground = count_filled(ground);
  const bool use_ground = filled_ground >= std::max<size_t>(filled_all / 4, 4);
  g.heights = use_ground ? std::move(ground) : std::move(all);
  if ((use_ground ? filled_ground : filled_all) == 0) return std::nullopt;
  fill_gaps(g.heights);
  return g;
}

float drape_height(const DrapeGrid& g, double x, double y) {
  constexpr double kLast = kDrapeSize - 1;
  const double u = std::clamp((x - g.min_x) / g.cell_x - 0.5, 0.0, kLast);
  const double v = std::clamp((y - g.min_y) / g.cell_y - 0.5, 0.0, kLast);
  const int c0 = static_cast<int>(std::floor(u)), r0 = static_cast<int>(std::floor(v));
  const int c1 = std::min(c0 + 1, kDrapeSize - 1), r1 = std::min(r0 + 1, kDrapeSize - 1);
  const float fx = static_cast<float>(u - c0), fy = static_cast<float>(v - r0);
  auto h = [&](int c, int r) { return g.heights[static_cast<size_t>(r) * kDrapeSize + c]; };
  return (1 - fy) * ((1 - fx) * h(c0, r0) + fx * h(c1, r0)) + fy * ((1 - fx) * h(c0, r1) + fx * h(c1, r1));
}

std::optional<std::vector<float>> drape_quad_heights(std::span<const Vec3f> positions,
                                                     std::span<const uint8_t> classes, PlanPoint origin,
                                                     const std::array<PlanPoint, 4>& corners, int n) {
  if (n < 1 || n > kMaxDrapeSubdivisions) return std::nullopt;
  std::array<PlanPoint, 4> p;
  for (size_t i = 0; i < 4; ++i) {
    p[i] = {corners[i].x - origin.x, corners[i].y - origin.y};
    if (!std::isfinite(p[i].x) || !std::isfinite(p[i].y)) return std::nullopt;
  }
  PlanPoint lo = p[0], hi = p[0];
  for (const PlanPoint& q : p) {
    lo = {std::min(lo.x, q.x), std::min(lo.y, q.y)};
    hi = {std::max(hi.x, q.x), std::max(hi.y, q.y)};
  }
  auto grid = drape_grid(positions, classes, lo, hi);
  if (!grid) return std::nullopt;
  std::vector<float> out;
  out.reserve(static_cast<size_t>(n + 1) * (n + 1));
  for (int i = 0; i <= n; ++i) {
    const double v = static_cast<double>(i) / n;
    for (int j = 0; j <= n; ++j) {
      const double u = static_cast<double>(j) / n;
      const double x = (1 - v) * ((1 - u) * p[0].x + u * p[1].x) + v * ((1 - u) * p[2].x + u * p[3].x);
      const double y = (1 - v) * ((1 - u) * p[0].y + u * p[1].y) + v * ((1 - u) * p[2].y + u * p[3].y);
      out.push_back(drape_height(*grid, x, y));
    }
  }
  return out;
}

}  // namespace zelphar
