// Times the parallel region filter of the display subset on synthetic points against
// the same filter on one thread. Usage: region_filter_bench [points] (default 100000000).

#include <tbb/global_control.h>
#include <tbb/info.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "synthetic_points.h"
#include "zelphar/decimate.h"

using namespace zelphar;

namespace {

double seconds_of(const std::vector<Vec3f>& pos, const Region& r, size_t& kept) {
  const auto t0 = std::chrono::steady_clock::now();
  kept = region_indices_sampled(pos, r, kMaxDisplayPoints).indices.size();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  const size_t n = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100'000'000;
  const auto pos = bench::synthetic_points(n);
  // A 12-vertex polygon with a height band: the usual shape of a clipping range.
  PolygonShape poly;
  for (int k = 0; k < 12; ++k) {
    const double a = k * 3.14159265358979 / 6;
    poly.vertices.push_back({700 * std::cos(a), 500 * std::sin(a)});
  }
  const Region r{1.0, 40.0, poly, true};

  size_t kept_many = 0, kept_one = 0;
  seconds_of(pos, r, kept_many);  // warm the pool and the pages
  const double t_many = seconds_of(pos, r, kept_many);
  double t_one = 0;
  {
    tbb::global_control single(tbb::global_control::max_allowed_parallelism, 1);
    t_one = seconds_of(pos, r, kept_one);
  }
  std::printf("points: %zu, kept: %zu (one thread: %zu), threads: %d\n", n, kept_many, kept_one,
              tbb::info::default_concurrency());
  std::printf("parallel: %.3f s\none thread: %.3f s\nratio: %.2fx (goal: at least 6x on 8 cores)\n", t_many,
              t_one, t_one / t_many);
  return kept_many == kept_one ? 0 : 1;
}
