#include "filters/buildings.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "filters/half_metre_grid.h"
#include "filters/height_band.h"
#include "filters/tool_texts.h"

namespace zelphar {

namespace {

constexpr float kLayerDepth = 1.0f;
constexpr float kMaxLayerSpread = 0.6f;
constexpr float kInf = std::numeric_limits<float>::infinity();

float nan_max(float a, float b) {
  return std::isnan(b) ? a : std::isnan(a) ? b : std::max(a, b);
}

struct RoofGrid {
  size_t cols = 0, rows = 0;
  std::vector<float> top_z, top_h, bottom;
  std::vector<uint8_t> smooth, roof, building;
};

bool smooth_at(const RoofGrid& g, size_t r, size_t c, float min_height, float smoothness) {
  double z[3][3];
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      const size_t k = (r + static_cast<size_t>(dy)) * g.cols + c + static_cast<size_t>(dx);
      if (!(g.top_h[k] >= min_height)) return false;
      z[dy + 1][dx + 1] = g.top_z[k];
    }
  }
  const size_t self = r * g.cols + c;
  if (!(g.top_z[self] - g.bottom[self] <= kMaxLayerSpread)) return false;
  double sum = 0, sx = 0, sy = 0;
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      sum += z[dy + 1][dx + 1];
      sx += dx * z[dy + 1][dx + 1];
      sy += dy * z[dy + 1][dx + 1];
    }
  }
  const double m = sum / 9, a = sx / 6, b = sy / 6;
  double ss = 0;
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      const double e = z[dy + 1][dx + 1] - (m + a * dx + b * dy);
      ss += e * e;
    }
  }
  return std::sqrt(ss / 9) <= smoothness;
}

void keep_large_components(RoofGrid& g, double min_area) {
  const double need = std::ceil(min_area * 4);
  const detail::HalfMetreGrid grid{0, 0, g.cols, g.rows};
  std::vector<uint8_t> seen(g.roof.size(), 0);
  std::vector<size_t> comp;
  for (size_t k = 0; k < g.roof.size(); ++k) {
    if (!g.roof[k] || seen[k]) continue;
    comp.clear();
    seen[k] = 1;
    grid.flood(k, comp, [&](size_t, size_t b) {
      if (!g.roof[b] || seen[b]) return false;
      seen[b] = 1;
      return true;
    });
    if (static_cast<double>(comp.size()) >= need) {
      for (size_t a : comp) g.building[a] = 1;
    }
  }
}

}  // namespace

Result<std::vector<uint8_t>> find_buildings(std::span<const Vec3f> positions, std::span<const uint8_t> ground,
                                            std::span<const uint8_t> candidate, float min_height,
                                            float smoothness, double min_area) {
  const size_t n = positions.size();
  if (candidate.size() != n) return Error{kCountMismatchText};
  if (!(std::isfinite(min_height) && min_height >= 0 && std::isfinite(smoothness) && smoothness >= 0 &&
        std::isfinite(min_area) && min_area >= 0)) {
    return Error{kSettingsText};
  }
  Result<std::vector<float>> heights = find_height_band(positions, ground);
  if (!heights) return heights.err();
  if (n == 0) return std::vector<uint8_t>{};
  const Result<detail::HalfMetreGrid> plan = detail::half_metre_grid_over(positions, kMaxBuildingCells);
  if (!plan) return plan.err();
  const double x_min = plan->x_min, y_min = plan->y_min;
  RoofGrid g;
  g.cols = plan->cols, g.rows = plan->rows;
  const size_t cells = g.cols * g.rows;
  g.top_z.assign(cells, -kInf);
  g.top_h.assign(cells, -kInf);
  std::vector<size_t> cell(n);
  for (size_t i = 0; i < n; ++i) {
    cell[i] = static_cast<size_t>((positions[i].y - y_min) * 2) * g.cols +
              static_cast<size_t>((positions[i].x - x_min) * 2);
    if (ground[i] || std::isnan((*heights)[i])) continue;
    g.top_z[cell[i]] = nan_max(g.top_z[cell[i]], positions[i].z);
    g.top_h[cell[i]] = nan_max(g.top_h[cell[i]], (*heights)[i]);
  }
  g.bottom = g.top_z;
  for (size_t i = 0; i < n; ++i) {
    if (ground[i] || std::isnan((*heights)[i])) continue;
    if (positions[i].z >= g.top_z[cell[i]] - kLayerDepth)
      g.bottom[cell[i]] = std::min(g.bottom[cell[i]], positions[i].z);
  }
  g.smooth.assign(cells, 0);
  for (size_t r = 1; r + 1 < g.rows; ++r) {
    for (size_t c = 1; c + 1 < g.cols; ++c)
      g.smooth[r * g.cols + c] = smooth_at(g, r, c, min_height, smoothness);
  }
  g.roof.assign(cells, 0);
  for (size_t k = 0; k < cells; ++k) {
    if (!g.smooth[k]) continue;
    const size_t r = k / g.cols, c = k % g.cols;
    for (size_t rr = r ? r - 1 : 0; rr <= std::min(r + 1, g.rows - 1); ++rr) {
      for (size_t cc = c ? c - 1 : 0; cc <= std::min(c + 1, g.cols - 1); ++cc) {
        if (g.top_h[rr * g.cols + cc] >= min_height) g.roof[rr * g.cols + cc] = 1;
      }
    }
  }
  g.building.assign(cells, 0);
  keep_large_components(g, min_area);
  std::vector<uint8_t> out(n, 0);
  for (size_t i = 0; i < n; ++i) out[i] = candidate[i] && !ground[i] && g.building[cell[i]];
  return out;
}

}  // namespace zelphar
