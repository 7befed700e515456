// Surface figures: the TIN at grid 1 m of an airborne survey's ground (2 points per square
// metre, about 1M ground points) and of a drone survey's (40 points per square metre),
// without and with 100 breaklines of 500 vertices, each against bare CGAL on the same
// vertices and edges, in interleaved runs (medians); and the density grid against one plain
// counting pass. Prints a fingerprint of each TIN, to hold against other builds and thread
// counts. Usage: tin_bench [airborne points] [drone points] [density points] [runs] [threads]
// (defaults 1300000, 10000000, 50000000, 5 and all cores).

#include <tbb/global_control.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>

#include "bare_cgal.h"
#include "survey_scene.h"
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

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one;
  in >> one;
  return one.empty() ? "?" : one;
}

uint64_t fingerprint(const Tin& t) {
  uint64_t h = 14695981039346656037ull;
  auto add = [&](const void* data, size_t bytes) {
    const auto* b = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < bytes; ++i) h = (h ^ b[i]) * 1099511628211ull;
  };
  add(t.vertices.data(), t.vertices.size() * sizeof(Vec3f));
  add(t.triangles.data(), t.triangles.size() * sizeof(uint32_t));
  add(t.source.data(), t.source.size() * sizeof(uint32_t));
  return h;
}

// Ground is what lies on the hills; roofs, canopy, bushes and noise are not.
void survey_ground(size_t n, double density, std::vector<Vec3f>& pos, std::vector<uint8_t>& cls) {
  pos = bench::survey_scene(n, density);
  cls.resize(pos.size());
  for (size_t i = 0; i < pos.size(); ++i)
    cls[i] = std::abs(pos[i].z - bench::hill_height(pos[i].x, pos[i].y)) < 0.05 ? 2 : 1;
}

// Road edges and ditches: `lines` gently curving polylines of `vertices` vertices 0.45 m
// apart (under the half-cell step, so none is densified), half along x and half along y,
// crossing each other.
std::vector<Polyline3d> breaklines(double extent, int lines, int vertices) {
  std::vector<Polyline3d> out;
  uint64_t s = 11;
  const double length = 0.45 * (vertices - 1);
  for (int k = 0; k < lines; ++k) {
    const double start = static_cast<double>(next(s) % 1000) / 1000 * (extent - length - 20) + 10;
    const double at = static_cast<double>(next(s) % 1000) / 1000 * (extent - 40) + 20;
    const double phase = static_cast<double>(next(s) % 628) / 100;
    Polyline3d line;
    for (int j = 0; j < vertices; ++j) {
      const double u = start + 0.45 * j;
      const double v = at + 6.0 * std::sin(u / 40.0 + phase) * 0.5;
      const double x = k % 2 == 0 ? u : v, y = k % 2 == 0 ? v : u;
      line.push_back({x, y, bench::hill_height(x, y) - 0.3});
    }
    out.push_back(std::move(line));
  }
  return out;
}

struct Figures {
  std::vector<double> ours, bare;
  void print(const char* what, const char* goal) const {
    const double o = median(ours), b = median(bare);
    std::printf("%s: %.3f s; bare CGAL %.3f s; ratio %.2f (goal %s)\n", what, o, b, o / b, goal);
  }
};

Result<Tin> build_tin(const std::vector<Vec3f>& pos, const std::vector<uint8_t>& cls,
                      std::span<const Polyline3d> lines) {
  ClassMask ground{};
  ground[2] = 1;
  return tin_from_points(pos, cls, ground, std::nullopt, 1.0, 0, lines, no_progress());
}

void bench_tin(const char* survey, size_t n, double density, int runs) {
  std::vector<Vec3f> pos;
  std::vector<uint8_t> cls;
  survey_ground(n, density, pos, cls);
  const size_t ground = static_cast<size_t>(std::count(cls.begin(), cls.end(), 2));
  const double extent = std::sqrt(static_cast<double>(n) / density);
  const std::vector<Polyline3d> lines = breaklines(extent, 100, 500);

  auto plain = build_tin(pos, cls, {});
  auto with = build_tin(pos, cls, lines);
  if (!plain || !with) {
    std::printf("TIN failed: %s\n", (plain ? with : plain).err().text.c_str());
    return;
  }
  // The bare calls get the vertices the program triangulates: the thinned ground, and for
  // the breaklines the ground kept beside them followed by the line vertices and edges.
  std::vector<PlanPoint> plan;
  for (const Vec3f& v : plain->vertices) plan.push_back({v.x, v.y});
  std::vector<PlanPoint> joined;
  std::vector<ConstraintEdge> edges;
  for (size_t i = 0; i < with->vertices.size(); ++i)
    if (with->source[i] != kNoSourcePoint) joined.push_back({with->vertices[i].x, with->vertices[i].y});
  size_t line_vertices = 0;
  for (const Polyline3d& l : lines) {
    const uint32_t first = static_cast<uint32_t>(joined.size());
    for (const Vec3d& v : l) joined.push_back({v.x, v.y});
    for (uint32_t j = 0; j + 1 < l.size(); ++j) edges.push_back({first + j, first + j + 1});
    line_vertices += l.size();
  }

  Figures f_plain, f_with;
  bool same_faces = true;
  for (int run = 0; run < runs; ++run) {
    auto t0 = std::chrono::steady_clock::now();
    auto ours = build_tin(pos, cls, {});
    f_plain.ours.push_back(seconds_since(t0));
    t0 = std::chrono::steady_clock::now();
    const auto bare = bench::bare_delaunay(plan);
    f_plain.bare.push_back(seconds_since(t0));
    // The program's faces are the bare ones, clockwise.
    same_faces = same_faces && ours && ours->triangles.size() == 3 * bare.size();
    for (size_t k = 0; same_faces && k < bare.size(); ++k)
      same_faces = ours->triangles[3 * k] == bare[k][0] && ours->triangles[3 * k + 1] == bare[k][2] &&
                   ours->triangles[3 * k + 2] == bare[k][1];
    t0 = std::chrono::steady_clock::now();
    auto ours_with = build_tin(pos, cls, lines);
    f_with.ours.push_back(seconds_since(t0));
    t0 = std::chrono::steady_clock::now();
    const auto bare_with = bench::bare_constrained(joined, edges);
    f_with.bare.push_back(seconds_since(t0));
    same_faces = same_faces && ours_with && fingerprint(*ours_with) == fingerprint(*with);
  }
  std::printf(
      "%s scene: %zu points, %zu ground; %zu vertices, %zu faces; with %zu breakline vertices: %zu vertices, "
      "%zu faces\n",
      survey, n, ground, plain->vertices.size(), plain->face_count(), line_vertices, with->vertices.size(),
      with->face_count());
  std::printf(
      "fingerprints: without breaklines %016llx, with %016llx; same faces as bare CGAL and every run: %s\n",
      static_cast<unsigned long long>(fingerprint(*plain)),
      static_cast<unsigned long long>(fingerprint(*with)), same_faces ? "yes" : "NO");
  f_plain.print("  TIN without breaklines", "1.2");
  f_with.print("  TIN with breaklines", "1.3");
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
  const size_t airborne_points = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1'300'000;
  const size_t drone_points = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 10'000'000;
  const size_t density_points = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 50'000'000;
  const int runs = argc > 4 ? std::max(1, std::atoi(argv[4])) : 5;
  const int threads = argc > 5 ? std::atoi(argv[5]) : 0;
  std::unique_ptr<tbb::global_control> limit;
  if (threads > 0)
    limit = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism, threads);
  std::printf("load average %s at the start\n", load_average().c_str());
  bench_tin("airborne", airborne_points, 2.0, runs);
  if (drone_points > 0) bench_tin("drone", drone_points, 40.0, runs);
  bench_density(density_points);
  std::printf("load average %s at the end\n", load_average().c_str());
  return 0;
}
