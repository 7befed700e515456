// Times spacing thinning (0.5 m) and grid thinning (1 m) on survey scenes of airborne and
// drone density, on all cores and on one thread, with a hash of the marks.
// Usage: thinning_bench [points] (default 5000000).

#include <tbb/global_control.h>
#include <tbb/info.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <vector>

#include "median.h"
#include "survey_scene.h"
#include "zelphar/filter.h"

using namespace zelphar;

int main(int argc, char** argv) {
  const size_t n = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 5'000'000;
  std::printf("points: %zu, threads: %d (medians of 3 interleaved runs)\n", n,
              tbb::info::default_concurrency());
  std::vector<uint32_t> all(n);
  std::iota(all.begin(), all.end(), 0u);
  FilterParams params;
  params.spacing = 0.5;
  params.grid_size = 1.0;
  bool same = true;
  for (double density : {3.0, 60.0}) {
    PointCloud cloud;
    cloud.positions = bench::survey_scene(n, density);
    cloud.classes.assign(n, 1);
    for (FilterKind kind : {FilterKind::SpacingThin, FilterKind::GridThin}) {
      std::vector<double> t_many, t_one;
      MarkResult many = std::vector<uint32_t>{}, one = std::vector<uint32_t>{};
      for (int round = 0; round < 3; ++round) {
        ProgressCells cells;
        t_many.push_back(bench::seconds_of(
            [&] { many = run_filter_on(cloud, kind, params, all, cells, kDefaultTilePoints); }));
        tbb::global_control single(tbb::global_control::max_allowed_parallelism, 1);
        t_one.push_back(bench::seconds_of(
            [&] { one = run_filter_on(cloud, kind, params, all, cells, kDefaultTilePoints); }));
      }
      if (!many || !one) {
        std::printf("%s: %s\n", filter_tool_titles(kind).tool_id, (many ? one : many).err().text.c_str());
        return 1;
      }
      std::sort(t_many.begin(), t_many.end());
      std::sort(t_one.begin(), t_one.end());
      same = same && *many == *one;
      std::printf("%-9s %5.1f pts/m²  %8zu marks (hash %016llx)  all cores %6.3f s  one thread %6.3f s%s\n",
                  filter_tool_titles(kind).tool_id, density, many->size(),
                  static_cast<unsigned long long>(marks_hash(*many)), t_many[1], t_one[1],
                  *many == *one ? "" : "  DIFFERENT");
    }
  }
  std::printf("peers: thinning_peers_bench (CloudCompare spatial subsampling, PCL VoxelGrid)\n");
  return same ? 0 : 1;
}
