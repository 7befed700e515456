/*
 * Measures each point's height over a half-metre ground surface built from the flagged points.
 * Ground heights are averaged per cell, gaps are filled outwards ring by ring, and the surface is
 * then read bilinearly under every point. NaN marks a cell without ground all the way through, so
 * a point whose surrounding cells stay empty gets NaN as its height. The steps share one grid and
 * one height array, which must be completely filled before the parallel read starts.
 */
#include "filters/height_band.h"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>

#include "filters/half_metre_grid.h"
#include "filters/tool_texts.h"

namespace zelphar {

namespace {

constexpr int kFillPasses = 60;  // 30 m at 0.5 m cells

using Grid = detail::HalfMetreGrid;

// On entry `front` must hold every filled cell; afterwards only newly filled ones are needed,
// since older cells have no empty neighbours left.
void fill_gaps(const Grid& g, std::vector<float>& h, std::vector<size_t> front) {
  // Visits k itself too, which is harmless: an empty cell is NaN and drops out of its own mean.
  // The tests for 0 keep the unsigned indices from wrapping.
  auto block = [&](size_t k, auto&& visit) {
    const size_t r = k / g.cols, c = k % g.cols;
    for (size_t rr = r ? r - 1 : 0; rr <= std::min(r + 1, g.rows - 1); ++rr) {
      for (size_t cc = c ? c - 1 : 0; cc <= std::min(c + 1, g.cols - 1); ++cc) visit(rr * g.cols + cc);
    }
  };
  std::vector<uint8_t> queued(h.size(), 0);
  std::vector<size_t> empty;
  std::vector<float> value;
  for (int pass = 0; pass < kFillPasses && !front.empty(); ++pass) {
    // The empty cells next to the front, each once and in cell order; their values are
    // all taken from the state before the pass.
    empty.clear();
    for (size_t k : front) {
      block(k, [&](size_t e) {
        if (std::isnan(h[e]) && !queued[e]) {
          queued[e] = 1;
          empty.push_back(e);
        }
      });
    }
    std::sort(empty.begin(), empty.end());
    value.assign(empty.size(), NAN);
    tbb::parallel_for(size_t{0}, empty.size(), [&](size_t j) {
      double sum = 0;
      int count = 0;
      block(empty[j], [&](size_t m) {
        if (!std::isnan(h[m])) sum += h[m], ++count;
      });
      value[j] = static_cast<float>(sum / count);  // count ≥ 1: a front cell is next to it
    });
    // Written back only now, so the parallel means never read a height from their own pass.
    front.clear();
    for (size_t j = 0; j < empty.size(); ++j) {
      h[empty[j]] = value[j];
      front.push_back(empty[j]);
    }
  }
}

float ground_at(const Grid& g, const std::vector<float>& h, const Vec3f& p) {
  // Cell units measured from cell centres: 0.6 m from the corner gives 1.2 - 0.5 = 0.7, so cell 1
  // weighs 0.7 and cell 0 weighs 0.3.
  const float u = static_cast<float>((p.x - g.x_min) * 2 - 0.5),
              v = static_cast<float>((p.y - g.y_min) * 2 - 0.5);
  const float fu = std::floor(u), fv = std::floor(v);
  size_t c0 = fu > 0 ? static_cast<size_t>(fu) : 0, r0 = fv > 0 ? static_cast<size_t>(fv) : 0;
  const float tx = std::clamp(u - static_cast<float>(c0), 0.0f, 1.0f);
  const float ty = std::clamp(v - static_cast<float>(r0), 0.0f, 1.0f);
  const size_t c1 = std::min(c0 + 1, g.cols - 1), r1 = std::min(r0 + 1, g.rows - 1);
  c0 = std::min(c0, g.cols - 1), r0 = std::min(r0, g.rows - 1);
  const size_t corner[4] = {r0 * g.cols + c0, r0 * g.cols + c1, r1 * g.cols + c0, r1 * g.cols + c1};
  const float weight[4] = {(1 - tx) * (1 - ty), tx * (1 - ty), (1 - tx) * ty, tx * ty};
  float sum = 0, wsum = 0;
  for (int k = 0; k < 4; ++k) {
    if (!std::isnan(h[corner[k]])) sum += weight[k] * h[corner[k]], wsum += weight[k];
  }
  // Dividing by the weight present makes up for empty corners. If the filled corners weigh
  // practically nothing, the first of them is used as is.
  if (wsum > 1e-6f) return sum / wsum;
  for (size_t k : corner) {
    if (!std::isnan(h[k])) return h[k];
  }
  return NAN;
}

}  // namespace

Result<std::vector<float>> find_height_band(std::span<const Vec3f> positions,
                                            std::span<const uint8_t> ground) {
  const size_t n = positions.size();
  if (ground.size() != n) return Error{kCountMismatchText};
  if (n == 0) return std::vector<float>{};
  for (const Vec3f& p : positions) {
    if (!is_finite(p)) return Error{kNotNumberText};
  }
  if (std::none_of(ground.begin(), ground.end(), [](uint8_t f) { return f != 0; }))
    return Error{kNoGroundPointsText};
  const Result<Grid> grid = detail::half_metre_grid_over(positions, kMaxHeightCells);
  if (!grid) return grid.err();
  const Grid& g = *grid;
  auto cell = [&](const Vec3f& p) {
    // Truncation equals floor here, as no point lies below the grid's minimum corner.
    return static_cast<size_t>((p.y - g.y_min) * 2) * g.cols + static_cast<size_t>((p.x - g.x_min) * 2);
  };
  std::vector<double> sum(g.cols * g.rows, 0);
  std::vector<uint32_t> count(g.cols * g.rows, 0);
  for (size_t i = 0; i < n; ++i) {
    if (!ground[i]) continue;
    sum[cell(positions[i])] += positions[i].z;
    ++count[cell(positions[i])];
  }
  std::vector<float> h(g.cols * g.rows, NAN);
  std::vector<size_t> front;
  for (size_t k = 0; k < h.size(); ++k) {
    if (count[k]) {
      h[k] = static_cast<float>(sum[k] / count[k]);
      front.push_back(k);
    }
  }
  // Swapping releases the memory, up to 240 MB at 20 million cells, before the fill allocates its
  // own.
  std::vector<double>().swap(sum);
  std::vector<uint32_t>().swap(count);
  fill_gaps(g, h, std::move(front));
  std::vector<float> out(n);
  tbb::parallel_for(size_t{0}, n, [&](size_t i) { out[i] = positions[i].z - ground_at(g, h, positions[i]); });
  return out;
}

}  // namespace zelphar
