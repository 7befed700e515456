#include "filters/slope_strips.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "filters/cell_index.h"
#include "zelphar/delaunay_cgal.h"

namespace zelphar {
namespace {

constexpr double kScale = 2.0;    // 0.5 m cells
constexpr int64_t kMaxSpan = 50;  // in 2 m cells, as the slope stage uses them
constexpr double kSpanScale = 0.5;

struct Cloud {
  std::vector<Vec3d> points;
  std::vector<uint64_t> row, col;
  RowSortedPoints view() const { return {points, row, col, 0.0, 0.0, kScale}; }
};

// One point per occupied 0.5 m cell over cols × rows cells, where `keep` says; `jitter`
// 0 puts every point on its cell corner (a regular grid: four points on every circle).
Cloud make_cloud(uint64_t cols, uint64_t rows, double jitter,
                 const std::function<bool(double, double)>& keep) {
  Cloud c;
  uint64_t s = 0x9E3779B97F4A7C15ULL;
  auto rnd = [&] {
    s ^= s << 13, s ^= s >> 7, s ^= s << 17;
    return static_cast<double>(s >> 11) / 9007199254740992.0;
  };
  for (uint64_t r = 0; r < rows; ++r) {
    for (uint64_t k = 0; k < cols; ++k) {
      const double x = (static_cast<double>(k) + 0.05 + 0.9 * jitter * rnd()) / kScale;
      const double y = (static_cast<double>(r) + 0.05 + 0.9 * jitter * rnd()) / kScale;
      if (!keep(x, y)) continue;
      c.points.push_back({x, y, std::sin(x / 7) + std::cos(y / 5)});
      c.row.push_back(r);
      c.col.push_back(k);
    }
  }
  return c;
}

// The short triangles of one whole triangulation, in the same form.
std::vector<TriangleIndices> whole_short_triangles(const Cloud& c) {
  std::vector<PlanPoint> plan;
  for (const Vec3d& p : c.points) plan.push_back({p.x, p.y});
  const Result<std::vector<TriangleIndices>> faces = delaunay_triangles(plan);
  EXPECT_TRUE(faces);
  std::vector<TriangleIndices> out;
  for (TriangleIndices t : *faces) {
    const Vec3d &a = c.points[t[0]], &b = c.points[t[1]], &d = c.points[t[2]];
    auto cell = [](double v) { return saturating_floor(v * kSpanScale); };
    if (cell(std::max({a.x, b.x, d.x})) - cell(std::min({a.x, b.x, d.x})) > kMaxSpan ||
        cell(std::max({a.y, b.y, d.y})) - cell(std::min({a.y, b.y, d.y})) > kMaxSpan)
      continue;
    std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
    out.push_back(t);
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(ShortDelaunay, TilesGiveTheWholeTriangulation) {
  auto everywhere = [](double, double) { return true; };
  // Holes as under houses and a lake, and an empty band wider than the longest short
  // triangle, so strips meet long, cut and missing triangles at their edges.
  auto holes = [](double x, double y) {
    const bool house = x > 30 && x < 46 && y > 70 && y < 84;
    const bool lake = std::hypot(x - 60, y - 260) < 35;
    const bool band = y > 150 && y < 262 && x < 40;
    return !house && !lake && !band;
  };
  struct Case {
    const char* name;
    uint64_t cols, rows;
    double jitter;
    std::function<bool(double, double)> keep;
  };
  const Case cases[] = {
      {"even", 200, 1000, 1.0, everywhere},
      {"holes", 200, 1000, 1.0, holes},
      {"regular grid", 120, 700, 0.0, everywhere},
      {"too few rows for strips", 300, 120, 1.0, everywhere},
      // Wide enough for tiles both ways: tile corners, where four tiles meet.
      {"tiles, even", 460, 640, 1.0, everywhere},
      {"tiles, holes", 460, 640, 1.0, holes},
      {"tiles, regular grid", 320, 480, 0.0, everywhere},
  };
  for (const Case& k : cases) {
    const Cloud c = make_cloud(k.cols, k.rows, k.jitter, k.keep);
    const Result<std::vector<TriangleIndices>> strips =
        short_delaunay_triangles(c.view(), kMaxSpan, kSpanScale);
    ASSERT_TRUE(strips) << k.name;
    const std::vector<TriangleIndices> whole = whole_short_triangles(c);
    EXPECT_GT(whole.size(), c.points.size()) << k.name;
    EXPECT_TRUE(*strips == whole) << k.name << ": " << strips->size() << " triangles, whole " << whole.size();
    tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
    EXPECT_TRUE(*short_delaunay_triangles(c.view(), kMaxSpan, kSpanScale) == whole) << k.name;
  }
}

TEST(ShortDelaunay, TooFewPoints) {
  const Cloud c = make_cloud(2, 1, 1.0, [](double, double) { return true; });
  const Result<std::vector<TriangleIndices>> r = short_delaunay_triangles(c.view(), kMaxSpan, kSpanScale);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->empty());
}

}  // namespace
}  // namespace zelphar
