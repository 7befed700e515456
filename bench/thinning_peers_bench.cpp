// Spacing thinning (0.5 m) against CloudCompare's spatial subsampling, and grid thinning
// (1 m) against PCL's VoxelGrid, on the survey scenes of thinning_bench (airborne 3 pts/m²,
// drone 60 pts/m²). Ours runs on all cores and on one thread; medians of interleaved runs.
//
// What each side does:
// - spacing: ours marks, in point order, every point closer than 0.5 m to a point kept
//   before it (in plan, the default, and in 3-D). CloudCompare (-SS SPATIAL 0.5) keeps points
//   at least 0.5 m apart in 3-D through its octree and makes the subsampled cloud. Its time
//   is a run that subsamples less a run that only loads the same PLY file (start-up and
//   loading cancel), both with QT_QPA_PLATFORM=offscreen.
// - grid: ours keeps the lowest point of every 1 m cube and marks the rest. PCL's VoxelGrid
//   (leaf 1 m, in this process, one thread) makes a new cloud of the centroid of every cube:
//   the same cubes and sort by cube, a different output.
// Built only where PCL is found (ZELPHAR_BENCH_PEERS). The peers are Debian packages:
// scripts/install-bench-peers.sh. Pin the cores for the figures: taskset -c 0-11.
// Usage: thinning_peers_bench [points] [rounds] (default 5000000 5).

#include <pcl/filters/voxel_grid.h>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>
#include <tbb/global_control.h>
#include <tbb/info.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "cloudcompare_peer.h"
#include "median.h"
#include "os/folders.h"
#include "os/private_folder.h"
#include "survey_scene.h"
#include "zelphar/filter.h"
#include "zelphar/utf8.h"

using namespace zelphar;

namespace {

struct Ours {
  std::vector<double> many, one;
  size_t kept = 0;
  uint64_t hash = 0;
  bool same = true;  // one thread and all cores marked alike
};

bool run_ours(const PointCloud& cloud, FilterKind kind, const FilterParams& params,
              const std::vector<uint32_t>& all, Ours& ours) {
  MarkResult many = std::vector<uint32_t>{}, one = std::vector<uint32_t>{};
  ProgressCells cells;
  ours.many.push_back(
      bench::seconds_of([&] { many = run_filter_on(cloud, kind, params, all, cells, kDefaultTilePoints); }));
  {
    tbb::global_control single(tbb::global_control::max_allowed_parallelism, 1);
    ours.one.push_back(
        bench::seconds_of([&] { one = run_filter_on(cloud, kind, params, all, cells, kDefaultTilePoints); }));
  }
  if (!many || !one) {
    std::printf("%s: %s\n", filter_tool_titles(kind).tool_id, (many ? one : many).err().text.c_str());
    return false;
  }
  ours.kept = all.size() - many->size();
  ours.hash = marks_hash(*many);
  ours.same = ours.same && *many == *one;
  return true;
}

void print_row(const char* what, const Ours& ours, double peer, long peer_kept, const char* peer_name) {
  const double many = bench::median_of(ours.many), one = bench::median_of(ours.one);
  std::printf("  %-22s ours all cores %6.3f s, one thread %6.3f s, kept %8zu (marks hash %016llx)%s\n", what,
              many, one, ours.kept, static_cast<unsigned long long>(ours.hash),
              ours.same ? "" : "  DIFFERENT ON ONE THREAD");
  if (peer < 0) {
    std::printf("  %-22s %s: not measured\n", "", peer_name);
    return;
  }
  std::printf("  %-22s %s %6.3f s, kept %8ld  ours/peer: all cores %.2f, one thread %.2f (goal <= 1)\n", "",
              peer_name, peer, peer_kept, many / peer, one / peer);
}

}  // namespace

int main(int argc, char** argv) {
  const size_t n = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 5'000'000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  const std::optional<std::string> made =
      zos::create_unique_private_folder(zos::system_temp_folder(), "thinning_peers_bench_");
  if (!made || rounds < 1) return 1;
  const std::filesystem::path dir = utf8_path(*made);
  const std::string ply = path_utf8(dir / "scene.ply"), log = path_utf8(dir / "cloudcompare.log");
  const bool have_cc = bench::cloudcompare_installed();
  std::printf("points: %zu, threads: %d, medians of %d interleaved rounds\n", n,
              tbb::info::default_concurrency(), rounds);
  if (!have_cc) std::printf("CloudCompare is not on PATH: scripts/install-bench-peers.sh\n");
  std::vector<uint32_t> all(n);
  std::iota(all.begin(), all.end(), 0u);
  FilterParams plan, solid;
  plan.spacing = solid.spacing = 0.5;
  plan.grid_size = 1.0;
  solid.spacing_3d = 1;
  bool ok = true, same = true;
  for (double density : {3.0, 60.0}) {
    PointCloud cloud;
    cloud.positions = bench::survey_scene(n, density);
    cloud.classes.assign(n, 1);
    pcl::PointCloud<pcl::PointXYZ>::Ptr pcl_in(new pcl::PointCloud<pcl::PointXYZ>);
    pcl_in->resize(n);
    for (size_t i = 0; i < n; ++i) {
      const Vec3f& p = cloud.positions[i];
      (*pcl_in)[i] = pcl::PointXYZ(p.x, p.y, p.z);
    }
    const bool cc = have_cc && bench::write_binary_ply(ply, cloud.positions);
    Ours spacing_plan, spacing_solid, grid;
    std::vector<double> cc_sub, cc_load, pcl_grid;
    long cc_kept = -1;
    size_t pcl_kept = 0;
    for (int round = 0; round < rounds && ok; ++round) {
      ok = run_ours(cloud, FilterKind::SpacingThin, plan, all, spacing_plan) &&
           run_ours(cloud, FilterKind::SpacingThin, solid, all, spacing_solid) &&
           run_ours(cloud, FilterKind::GridThin, plan, all, grid);
      if (cc) {
        const bench::PeerRun sub = bench::cloudcompare_run(ply, "-SS SPATIAL 0.5", log);
        const bench::PeerRun load = bench::cloudcompare_run(ply, "", log);
        cc_sub.push_back(sub.seconds);
        cc_load.push_back(load.seconds);
        cc_kept = sub.kept;
      }
      pcl::VoxelGrid<pcl::PointXYZ> voxels;
      voxels.setInputCloud(pcl_in);
      voxels.setLeafSize(1.0f, 1.0f, 1.0f);
      pcl::PointCloud<pcl::PointXYZ> pcl_out;
      pcl_grid.push_back(bench::seconds_of([&] { voxels.filter(pcl_out); }));
      pcl_kept = pcl_out.size();
    }
    if (!ok) break;
    same = same && spacing_plan.same && spacing_solid.same && grid.same;
    double cc_seconds = -1;
    if (cc) {
      const double sub = bench::median_of(cc_sub), load = bench::median_of(cc_load);
      if (sub >= 0 && load >= 0) cc_seconds = sub - load;
      std::printf("%.0f pts/m²: CloudCompare run with -SS %.3f s, load only %.3f s (medians)\n", density, sub,
                  load);
    } else {
      std::printf("%.0f pts/m²:\n", density);
    }
    print_row("spacing 0.5 m, plan", spacing_plan, cc_seconds, cc_kept, "CloudCompare -SS SPATIAL");
    print_row("spacing 0.5 m, 3-D", spacing_solid, cc_seconds, cc_kept, "CloudCompare -SS SPATIAL");
    print_row("grid 1 m, lowest", grid, bench::median_of(pcl_grid), static_cast<long>(pcl_kept),
              "PCL VoxelGrid (centroids)");
  }
  std::filesystem::remove_all(dir);
  return ok && same ? 0 : 1;
}
