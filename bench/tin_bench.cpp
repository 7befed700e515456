// Surface figures: a TIN from synthetic ground points with and without breaklines against
// the bare triangulations of the same vertices, and the density grid against one plain
// counting pass. Usage: tin_bench [tin points] [density points]
// (defaults 2000000 and 50000000).

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "zelphar/cdt_cgal.h"
#include "zelphar/delaunay_cgal.h"
#include "zelphar/density.h"
#include "zelphar/tin_build.h"

using namespace zelphar;

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

uint64_t next(uint64_t& s) {
  s = s * 6364136223846793005ULL + 1442695040888963407ULL;
  return s >> 11;
}

// About one point per square metre, jittered, on a gently rolling surface.
void ground_points(size_t n, std::vector<Vec3f>& pos, std::vector<uint8_t>& cls) {
  const size_t side = static_cast<size_t>(std::ceil(std::sqrt(static_cast<double>(n))));
  uint64_t s = 42;
  pos.resize(n);
  cls.assign(n, 2);
  for (size_t i = 0; i < n; ++i) {
    const float x = static_cast<float>(i % side) + 0.1f + 0.8f * static_cast<float>(next(s) % 1000) / 1000;
    const float y = static_cast<float>(i / side) + 0.1f + 0.8f * static_cast<float>(next(s) % 1000) / 1000;
    pos[i] = {x, y, 3.0f * std::sin(x * 0.01f) + 2.0f * std::cos(y * 0.013f)};
  }
}

// A lattice of crossing lines, `vertices` breakline vertices in all at grid 1 (step 0.5).
std::vector<Polyline3d> breaklines(double extent, size_t vertices) {
  const int lines = 10;
  const double length = static_cast<double>(vertices) * 0.5 / lines;
  std::vector<Polyline3d> out;
  for (int k = 0; k < lines; ++k) {
    const double at = extent * (k / 2 + 1) / (lines / 2 + 1) + 0.37;
    const double start = (extent - length) / 2;
    if (k % 2 == 0) {
      out.push_back({{start, at, 1.0}, {start + length, at, 2.0}});
    } else {
      out.push_back({{at, start, 1.5}, {at, start + length, 0.5}});
    }
  }
  return out;
}

void bench_tin(size_t n) {
  std::vector<Vec3f> pos;
  std::vector<uint8_t> cls;
  ground_points(n, pos, cls);
  ClassMask flags;
  flags.fill(1);
  const double extent = std::sqrt(static_cast<double>(n));
  const double grid = 1.0;

  // Without breaklines, against the plain Delaunay of the same vertices.
  auto t0 = std::chrono::steady_clock::now();
  auto plain = tin_from_points(pos, cls, flags, std::nullopt, grid, 0, {}, no_progress());
  const double t_plain = seconds_since(t0);
  if (!plain) {
    std::printf("TIN failed: %s\n", plain.err().text.c_str());
    return;
  }
  std::vector<PlanPoint> plan;
  for (const Vec3f& v : plain->vertices) plan.push_back({v.x, v.y});
  t0 = std::chrono::steady_clock::now();
  auto bare = delaunay_triangles(plan);
  const double t_bare = seconds_since(t0);
  std::printf(
      "TIN without breaklines: %zu points -> %zu vertices, %zu faces: %.3f s; bare Delaunay %.3f s; ratio "
      "%.2f\n",
      n, plain->vertices.size(), plain->face_count(), t_plain, t_bare, t_plain / t_bare);

  // With breaklines, against the bare constrained triangulation of the joined vertices.
  const std::vector<Polyline3d> lines = breaklines(extent, 10'000);
  double t_with = 1e300;
  Result<Tin> with = Error{""};
  for (int run = 0; run < 2; ++run) {
    t0 = std::chrono::steady_clock::now();
    with = tin_from_points(pos, cls, flags, std::nullopt, grid, 0, lines, no_progress());
    t_with = std::min(t_with, seconds_since(t0));
  }
  if (!with) {
    std::printf("TIN with breaklines failed: %s\n", with.err().text.c_str());
    return;
  }
  size_t line_vertices = 0;
  std::vector<PlanPoint> joined;
  std::vector<ConstraintEdge> edges;
  for (size_t i = 0; i < with->vertices.size(); ++i) {
    if (with->source[i] == kNoSourcePoint) continue;
    joined.push_back({with->vertices[i].x, with->vertices[i].y});
  }
  for (const Polyline3d& l : lines) {
    const double len = std::hypot(l[1].x - l[0].x, l[1].y - l[0].y);
    const size_t m = static_cast<size_t>(std::ceil(len / 0.5));
    const uint32_t first = static_cast<uint32_t>(joined.size());
    for (size_t j = 0; j <= m; ++j) {
      const double t = static_cast<double>(j) / m;
      joined.push_back({l[0].x + t * (l[1].x - l[0].x), l[0].y + t * (l[1].y - l[0].y)});
    }
    for (uint32_t j = 0; j < m; ++j) edges.push_back({first + j, first + j + 1});
    line_vertices += m + 1;
  }
  // Best of two runs: the first pays for fresh pages that the TIN run already had.
  double t_cdt = 1e300;
  bool cdt_ok = true;
  for (int run = 0; run < 2; ++run) {
    t0 = std::chrono::steady_clock::now();
    auto bare_cdt = constrained_delaunay(joined, edges, kMaxTinVertices);
    t_cdt = std::min(t_cdt, seconds_since(t0));
    cdt_ok = cdt_ok && bare_cdt.ok();
  }
  std::printf(
      "TIN with breaklines: %zu breakline vertices -> %zu vertices, %zu faces: %.3f s; bare constrained %.3f "
      "s%s; "
      "ratio %.2f (goal 1.5)\n",
      line_vertices, with->vertices.size(), with->face_count(), t_with, t_cdt, cdt_ok ? "" : " (failed)",
      t_with / t_cdt);
}

void bench_density(size_t n) {
  std::vector<Vec3f> pos(n);
  std::vector<uint8_t> cls(n, 2);
  uint64_t s = 7;
  for (Vec3f& p : pos) {
    p.x = static_cast<float>(next(s) % 2'000'000) * 0.001f;
    p.y = static_cast<float>(next(s) % 2'000'000) * 0.001f;
    p.z = static_cast<float>(next(s) % 10'000) * 0.01f;
  }
  ClassMask flags;
  flags.fill(1);
  const double cell = 1.0;
  auto t0 = std::chrono::steady_clock::now();
  auto g = density_grid(pos, cls, flags, std::nullopt, cell, no_progress());
  const double t_grid = seconds_since(t0);
  if (!g) {
    std::printf("density failed: %s\n", g.err().text.c_str());
    return;
  }
  // The floor of the figure: counting into a grid whose size is already known.
  std::vector<uint32_t> counts(static_cast<size_t>(g->ncols) * g->nrows, 0);
  t0 = std::chrono::steady_clock::now();
  for (size_t i = 0; i < n; ++i) {
    const uint32_t c = std::min(static_cast<uint32_t>((pos[i].x - g->origin_x) / cell), g->ncols - 1);
    const uint32_t r = std::min(static_cast<uint32_t>((pos[i].y - g->origin_y) / cell), g->nrows - 1);
    ++counts[static_cast<size_t>(r) * g->ncols + c];
  }
  const double t_count = seconds_since(t0);
  uint64_t check = 0;
  for (uint32_t c : counts) check += c;
  std::printf(
      "density grid: %zu points, %u x %u cells: %.3f s; counting pass %.3f s (%llu); ratio %.2f (goal 2.0)\n",
      n, g->ncols, g->nrows, t_grid, t_count, static_cast<unsigned long long>(check), t_grid / t_count);
}

}  // namespace

int main(int argc, char** argv) {
  const size_t tin_points = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 2'000'000;
  const size_t density_points = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 50'000'000;
  bench_tin(tin_points);
  bench_density(density_points);
  return 0;
}
