// Times a pick under the cursor over synthetic candidates, the serial search against the
// parallel one, and checks that both find the same point.
// Usage: pick_bench [candidates] (default 50000000). Goal: a speed-up of at least
// 0.6 x the number of cores.

#include <tbb/task_arena.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <vector>

#include "synthetic_points.h"
#include "zelphar/pick.h"

using namespace zelphar;

namespace {

template <class F>
double best_seconds(int runs, F&& f) {
  double best = 1e300;
  for (int r = 0; r < runs; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const size_t n = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 50'000'000;
  const std::vector<Vec3f> positions = bench::synthetic_points(n);
  const std::vector<uint8_t> classes(n, 2);
  std::vector<uint32_t> ids(n);
  std::iota(ids.begin(), ids.end(), 0u);

  Camera cam;
  cam.target = {0, 0, 25};
  cam.distance = 2500;
  const float w = 1200, h = 760;
  const PickQuery q{view_projection(cam, w, h), w / 2 + 13, h / 2 - 7, w, h, 8};
  const PickScene scene{positions, classes, all_classes_mask(), nullptr};

  std::optional<uint32_t> serial, parallel;
  const double t_serial = best_seconds(3, [&] { serial = pick_nearest_point(scene, ids, q); });
  const double t_parallel = best_seconds(5, [&] { parallel = pick_nearest_point_parallel(scene, ids, q); });
  const int cores = tbb::this_task_arena::max_concurrency();
  const double speedup = t_serial / t_parallel;
  std::printf("pick over %zu candidates (%d cores)\n", n, cores);
  std::printf("  serial    %8.1f ms\n", t_serial * 1e3);
  std::printf("  parallel  %8.1f ms\n", t_parallel * 1e3);
  std::printf("  speed-up  %8.2f x (goal >= %.1f x = 0.6 x cores)\n", speedup, 0.6 * cores);
  std::printf("  same point: %s (%lld)\n", serial == parallel ? "yes" : "NO",
              serial ? static_cast<long long>(*serial) : -1LL);
  return serial == parallel ? 0 : 1;
}
