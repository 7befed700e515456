/*
 * Finds candidates on steep, thin surfaces by fitting a plane to the points around each one.
 * Candidates are first grouped into square plan columns of edge r, so the neighbours within r of a
 * point lie in its own column or the eight around it. The grouping is built once and then only
 * read, which lets the tests of single points run in parallel. Each test sums moments over the
 * neighbours and takes the eigenvector of the covariance's smallest eigenvalue as the plane's
 * normal.
 */
#include "filters/structure_faces.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "filters/cell_index.h"
#include "filters/eigen3.h"
#include "filters/filter_loop.h"
#include "filters/ground.h"
#include "zelphar/text_format.h"

namespace zelphar {

namespace {

constexpr const char* kFaceParamText = "半径は正、近傍数は{}以上、角度は0〜{}度、厚みは0以上にしてください";
// Three points are the fewest that fix a plane.
constexpr uint64_t kMinFaceNeighbours = 3;
constexpr double kMaxFaceAngle = 90;
constexpr size_t kFaceEvery = 512;
constexpr double kDegPerRad = 57.29577951308232;

struct PlanCellRun {
  uint32_t start, count;
};

// `runs` maps a column to its slice of `ids`. The height in the map key is always 0, so a column
// takes in points of every height.
struct FaceCells {
  std::vector<uint32_t> ids;  // grouped by cell, ascending within
  std::unordered_map<CellKey, PlanCellRun, CellKeyHash> runs;
};

FaceCells face_cells(std::span<const Vec3f> positions, std::span<const uint32_t> candidates, double r) {
  struct Rec {
    int64_t col, row;
    uint32_t id;
  };
  std::vector<Rec> recs(candidates.size());
  for (size_t j = 0; j < candidates.size(); ++j) {
    const Vec3f& p = positions[candidates[j]];
    recs[j] = {saturating_floor(p.x / r), saturating_floor(p.y / r), candidates[j]};
  }
  // With the id as last criterion a slice does not depend on the order of the candidates, and
  // neither does the strided sample drawn from it.
  std::sort(recs.begin(), recs.end(), [](const Rec& a, const Rec& b) {
    if (a.col != b.col) return a.col < b.col;
    if (a.row != b.row) return a.row < b.row;
    return a.id < b.id;
  });
  FaceCells cells;
  cells.ids.resize(recs.size());
  for (size_t j = 0; j < recs.size(); ++j) {
    cells.ids[j] = recs[j].id;
    // try_emplace leaves an existing entry alone, so start stays at the column's first record:
    // sorted columns A, A, B give A {0, 2} and B {2, 1}.
    auto [it, fresh] = cells.runs.try_emplace(CellKey{recs[j].col, recs[j].row, 0},
                                              PlanCellRun{static_cast<uint32_t>(j), 0});
    (void)fresh;
    ++it->second.count;
  }
  return cells;
}

int64_t step(int64_t v, int d) {
  if ((d > 0 && v == INT64_MAX) || (d < 0 && v == INT64_MIN)) return v;
  return v + d;
}

bool face_at(std::span<const Vec3f> positions, const FaceCells& cells, uint32_t p, double r,
             uint64_t min_count, double face_angle, double thickness, bool sampled) {
  const Vec3f& a = positions[p];
  const int64_t col = saturating_floor(a.x / r), row = saturating_floor(a.y / r);
  std::span<const uint32_t> runs[9];
  size_t total = 0;
  int slot = 0;
  for (int dx = -1; dx <= 1; ++dx) {
    for (int dy = -1; dy <= 1; ++dy, ++slot) {
      const int64_t c = step(col, dx), rr = step(row, dy);
      // At the ends of the range `step` returns the same column again; skipping it keeps its
      // points from being summed twice.
      if ((dx && c == col) || (dy && rr == row)) continue;
      const auto it = cells.runs.find({c, rr, 0});
      if (it == cells.runs.end()) continue;
      runs[slot] = std::span<const uint32_t>(cells.ids).subspan(it->second.start, it->second.count);
      total += runs[slot].size();
    }
  }
  const size_t budget_total = sampled ? std::min<size_t>(total, kCellSample) : total;
  size_t budget = budget_total;
  const double r2 = r * r;
  double sx = 0, sy = 0, sz = 0, sxx = 0, syy = 0, szz = 0, sxy = 0, sxz = 0, syz = 0;
  uint64_t k = 0;
  auto examine = [&](uint32_t q) {
    const double dx = double{positions[q].x} - a.x, dy = double{positions[q].y} - a.y,
                 dz = double{positions[q].z} - a.z;
    if (dx * dx + dy * dy + dz * dz > r2) return;
    // Moments about p itself: the covariance is the same, without the cancellation of
    // squares of coordinates hundreds of metres from the origin.
    const double x = dx, y = dy, z = dz;
    ++k;
    sx += x, sy += y, sz += z;
    sxx += x * x, syy += y * y, szz += z * z;
    sxy += x * y, sxz += x * z, syz += y * z;
  };
  for (const auto& run : runs) {
    if (budget == 0) break;
    const size_t count = run.size();
    if (count == 0) continue;
    if (budget_total == total) {
      for (uint32_t q : run) examine(q);
      budget -= count;
      continue;
    }
    // A column's share of the budget is in proportion to its points, but at least one. The stride
    // is rounded up so that the samples spread over the whole run: 10 points with a share of 4
    // give stride 3 and entries 0, 3, 6, 9.
    size_t share = std::max<size_t>(1, count * kCellSample / total);
    share = std::min(share, budget);
    const size_t stride = (count + share - 1) / share;
    for (size_t i = 0, taken = 0; i < count && taken < share; i += stride, ++taken) examine(run[i]);
    budget -= share;
  }
  // min_count is at least 3 here, so the divisions by k below never meet zero.
  if (k < min_count) return false;
  const double kd = static_cast<double>(k);
  const double mx = sx / kd, my = sy / kd, mz = sz / kd;
  const Matrix3 cov = {sxx / kd - mx * mx, sxy / kd - mx * my, sxz / kd - mx * mz,
                       sxy / kd - mx * my, syy / kd - my * my, syz / kd - my * mz,
                       sxz / kd - mx * mz, syz / kd - my * mz, szz / kd - mz * mz};
  const Eigen3 e = jacobi_eigen3(cov);
  // The smallest eigenvalue is the variance across the plane; its square root, a standard
  // deviation, is what `thickness` limits.
  const size_t s = smallest_eigen_index(e.values);
  const double nz = e.vectors[6 + s];
  // The sign of a normal is arbitrary, hence the absolute value; rounding can lift it past 1,
  // where acos gives NaN. A level patch has |nz| = 1 and 0 degrees, |nz| = 0.5 gives 60, and a
  // vertical wall 90.
  const double angle = std::acos(std::min(1.0, std::abs(nz))) * kDegPerRad;
  return angle >= face_angle && std::sqrt(std::max(e.values[s], 0.0)) <= thickness;
}

}  // namespace

MarkResult find_structure_surfaces(std::span<const Vec3f> positions, std::span<const uint32_t> candidates,
                                   double r, uint64_t min_count, double face_angle, double thickness,
                                   const ProgressSink& sink) {
  if (!(std::isfinite(r) && r > 0) || min_count < kMinFaceNeighbours ||
      !(std::isfinite(face_angle) && face_angle >= 0 && face_angle <= kMaxFaceAngle) ||
      !(std::isfinite(thickness) && thickness >= 0)) {
    return Error{format_text(kFaceParamText, kMinFaceNeighbours, kMaxFaceAngle)};
  }
  if (Status s = check_candidates_ground(positions, candidates, sink); !s) return s.err();
  if (candidates.empty()) return std::vector<uint32_t>{};
  const FaceCells cells = face_cells(positions, candidates, r);
  const bool sampled = candidates.size() > kSampleAbove;
  std::vector<uint8_t> flags;
  const bool done = detail::parallel_flags(candidates.size(), kFaceEvery, sink, flags, [&](size_t j) {
    return face_at(positions, cells, candidates[j], r, min_count, face_angle, thickness, sampled);
  });
  if (!done) return Error{kCancelledText};
  return detail::flagged(candidates, flags);
}

}  // namespace zelphar
