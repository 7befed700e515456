// Times the filter tools on a synthetic scene with truth (rolling terrain, houses, trees,
// wires, noise) on all cores and on one thread, and prints the ground filter's Type I
// and Type II errors; then every detector, and both chains with per-class precision and
// recall against the truth. Usage: filter_bench [points] [ground|profile] (default 3000000;
// with "ground" only the two ground tools; with "profile" the ground filter once on all cores).

#include <tbb/global_control.h>
#include <tbb/info.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string_view>
#include <vector>

#include "survey_scene.h"
#include "zelphar/filter.h"
#include "zelphar/filter_chain.h"

using namespace zelphar;

namespace {

// The bench honours the user's tile-size setting as the program does.
uint64_t tile_points_from_env() {
  return parse_tile_points(std::getenv("ZELPHAR_TILE_POINTS"));
}

// Labels of the bench alone, not class codes of the cloud: the targets near the end of main pair
// the first four with classes. kNoise has no target, yet its points still count as non-ground in
// Type II and as false positives wherever they end in a target's classes.
enum Truth : uint8_t { kGround, kBuilding, kTree, kWire, kNoise };

// Point i has its position in the cloud and its label in truth[i], so points must enter through
// add, which grows both together. The classes are filled once, after the last point.
struct Scene {
  PointCloud cloud;
  std::vector<uint8_t> truth;
  void add(double x, double y, double z, Truth t) {
    cloud.positions.push_back({static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)});
    truth.push_back(t);
  }
};

using Rng = bench::SceneRng;

// A pure function of the plan position, so roofs and wires can ask for the ground height anywhere.
// Swells of up to 6 m and ripples of up to 1.5 m ride on a tilt of 2 m per 100 m along x.
double terrain(double x, double y) {
  return 6.0 * std::sin(x / 90.0) * std::cos(y / 120.0) + 0.02 * x + 1.5 * std::sin(y / 17.0 + x / 23.0);
}

// Dense airborne or drone density, about 16 points/m², over a square sized to the point count.
Scene make_scene(size_t n) {
  Scene s;
  Rng r;
  // For n = 3,000,000 the area is 187,500 m², a side of about 433 m, with one house per 2500 m²,
  // about 75.
  const double side = std::sqrt(static_cast<double>(n) / 16.0);
  // The wires come on top of n, hence the spare 2%: at 3,000,000 points, three wires of some 1,730
  // points each, about 5,200 against 60,000 reserved.
  s.cloud.positions.reserve(n + n / 50);
  const size_t houses = static_cast<size_t>(side * side / 2500);
  struct Box {
    double x, y, w, d, h;
  };
  std::vector<Box> boxes;
  // With draws from 0 to 1 a house is at most 16 by 14 m, so the margin of 20 m keeps it inside
  // the square. Houses may overlap; the first in the list then takes the point.
  for (size_t k = 0; k < houses; ++k)
    boxes.push_back({r() * (side - 20), r() * (side - 20), 8 + 8 * r(), 8 + 6 * r(), 4 + 6 * r()});
  while (s.cloud.positions.size() < n) {
    const double x = r() * side, y = r() * side, g = terrain(x, y);
    // One draw decides what a point off the roofs becomes: below 0.0005 noise, up to 0.3 canopy
    // where the sine pattern puts a stand, otherwise ground. Inside a stand about 70% of the
    // returns therefore still reach the ground.
    const double u = r();
    bool roof = false;
    for (const Box& b : boxes) {
      if (x >= b.x && x <= b.x + b.w && y >= b.y && y <= b.y + b.d) {
        // The height is taken at the house's corner, not under the point, so the roof stays level
        // within 3 cm while the terrain below it slopes.
        s.add(x, y, terrain(b.x, b.y) + b.h + 0.03 * r(), kBuilding);
        roof = true;
        break;
      }
    }
    if (roof) continue;
    if (u < 0.0005) {
      // Half the noise floats 30 to 80 m above the terrain, half lies 3 to 13 m below it.
      s.add(x, y, g + (r() < 0.5 ? 30 + 50 * r() : -(3 + 10 * r())), kNoise);
    } else if (u < 0.3 && std::sin(x / 13.0) * std::cos(y / 11.0) > 0.6) {
      s.add(x, y, g + 1.5 + 12 * r(), kTree);  // a stand of trees: canopy returns
    } else {
      s.add(x, y, g + 0.03 * (r() - 0.5), kGround);
    }
  }
  for (double y = 10; y < side; y += 150) {  // wires across the scene at 12 m
    for (double x = 0; x < side; x += 0.25) s.add(x, y, terrain(x, y) + 12, kWire);
  }
  // Every point starts in the same class, so the classes give the filters no hint of the truth.
  s.cloud.classes.assign(s.cloud.positions.size(), 1);
  return s;
}

double seconds(const std::function<void()>& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  const size_t n = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 3'000'000;
  const std::string_view mode = argc > 2 ? argv[2] : "";
  // "ground": only the two ground tools; "profile": only the ground filter, once, on all cores.
  const bool profile = mode == "profile";
  const bool ground_only = mode == "ground" || profile;
  const Scene scene = make_scene(n);
  const size_t total = scene.cloud.size();
  const double mpts = static_cast<double>(total) / 1e6;
  std::printf("points: %zu, threads: %d\n", total, tbb::info::default_concurrency());
  const FilterParams params;
  const ClassMask visible = all_classes_mask();
  // Becomes false once a tool's marks differ between all cores and one thread, and then decides
  // the exit code.
  bool same = true;

  std::vector<FilterKind> timed = {FilterKind::Ground, FilterKind::AutoGround};
  if (!ground_only) timed.insert(timed.begin(), {FilterKind::RadiusNoise, FilterKind::SorNoise});
  if (profile) {
    ProgressCells cells;
    // The lambda can only hand its result out by assignment, as seconds() returns nothing but the
    // time; the empty list is there to be replaced.
    MarkResult m = std::vector<uint32_t>{};
    const double t = seconds([&] {
      m = run_filter(scene.cloud, FilterKind::Ground, params, std::nullopt, visible, cells,
                     tile_points_from_env());
    });
    std::printf("f_ground %zu marks (hash %016llx) %.3f s (%5.3f s/Mpt)\n", m ? m->size() : 0,
                static_cast<unsigned long long>(m ? marks_hash(*m) : 0), t, t / mpts);
    return m ? 0 : 1;
  }
  for (FilterKind kind : timed) {
    MarkResult many = std::vector<uint32_t>{}, one = std::vector<uint32_t>{};
    ProgressCells cells;
    const double t_many = seconds([&] {
      many = run_filter(scene.cloud, kind, params, std::nullopt, visible, cells, tile_points_from_env());
    });
    double t_one = 0;
    {
      // The limit lasts as long as this object, so the enclosing block must close before the next
      // tool is timed on all cores.
      tbb::global_control single(tbb::global_control::max_allowed_parallelism, 1);
      t_one = seconds([&] {
        one = run_filter(scene.cloud, kind, params, std::nullopt, visible, cells, tile_points_from_env());
      });
    }
    if (!many || !one) {
      std::printf("%s: %s\n", filter_tool_titles(kind).tool_id,
                  many ? one.err().text.c_str() : many.err().text.c_str());
      return 1;
    }
    same = same && *many == *one;
    std::printf(
        "%-10s %8zu marks (hash %016llx)  all cores %6.3f s (%5.3f s/Mpt)  one thread %6.3f s  ratio "
        "%.2fx%s\n",
        filter_tool_titles(kind).tool_id, many->size(), static_cast<unsigned long long>(marks_hash(*many)),
        t_many, t_many / mpts, t_one, t_one / t_many, *many == *one ? "" : "  DIFFERENT");
    if (kind == FilterKind::Ground || kind == FilterKind::AutoGround) {
      size_t ground = 0, other = 0, type1 = 0, type2 = 0;
      // Turns the list of marked indices into a lookup per point, so one pass over the truth
      // counts both errors.
      std::vector<uint8_t> marked(total, 0);
      for (uint32_t id : *many) marked[id] = 1;
      for (size_t i = 0; i < total; ++i) {
        if (scene.truth[i] == kGround) {
          ++ground;
          type1 += marked[i];
        } else {
          ++other;
          type2 += !marked[i];
        }
      }
      std::printf(
          "           Type I %.3f%%  Type II %.3f%%  total error %.3f%% (goal: under 2%%, under 1 s/Mpt on 8 "
          "cores)\n",
          100.0 * type1 / ground, 100.0 * type2 / other, 100.0 * (type1 + type2) / total);
    }
  }

  if (ground_only) return same ? 0 : 1;

  {
    // Stray returns kilometres outside the survey (a GPS glitch) stretch the statistical
    // tool's box; each stray then searches rings out to the survey.
    PointCloud strays = scene.cloud;
    // The strays stand 800 m apart, so none has a near neighbour even among themselves. They go
    // into a copy, which leaves the scene in step with its truth.
    for (int k = 0; k < 10; ++k) {
      strays.positions.push_back({-5000.0f, 800.0f * static_cast<float>(k), 0.0f});
      strays.classes.push_back(1);
    }
    ProgressCells cells;
    MarkResult m = std::vector<uint32_t>{};
    const double t = seconds([&] {
      m = run_filter(strays, FilterKind::SorNoise, params, std::nullopt, visible, cells,
                     tile_points_from_env());
    });
    std::printf("%-10s %8zu marks  %6.3f s (%5.3f s/Mpt) with 10 strays 5 km away%s\n", "f_noise2",
                m ? m->size() : 0, t, t / mpts, m ? "" : ("  " + m.err().text).c_str());
  }

  // Detectors on the ground the ground chain leaves, then the chains themselves.
  PointCloud work = scene.cloud;
  // Both chains share this history and the work cloud: the second starts from the classes the
  // first left, so their order matters.
  ClassEditHistory history;
  ProgressCells cells;
  Result<std::string> chain0 = std::string();
  const double t_chain0 = seconds([&] {
    chain0 = run_chain_to_end(history, work, kGroundChainFirstStep, params, std::nullopt, visible, cells,
                              tile_points_from_env());
  });
  std::printf("chain 0 (ground, walls, review, floating): %.3f s (%5.3f s/Mpt)%s\n", t_chain0,
              t_chain0 / mpts, chain0 ? "" : ("  " + chain0.err().text).c_str());
  // The marks are only counted, never applied, so each detector sees the same classes and the
  // second chain is unaffected by them.
  for (FilterKind kind :
       {FilterKind::Wall, FilterKind::Review, FilterKind::FloatingGround, FilterKind::HeightBand,
        FilterKind::Building, FilterKind::Wire, FilterKind::StructureFaces, FilterKind::LowNoise,
        FilterKind::GridThin, FilterKind::Duplicates}) {
    MarkResult r = std::vector<uint32_t>{};
    const double t = seconds(
        [&] { r = run_filter(work, kind, params, std::nullopt, visible, cells, tile_points_from_env()); });
    std::printf("%-10s %8zu marks  %6.3f s (%5.3f s/Mpt)%s\n", filter_tool_titles(kind).tool_id,
                r ? r->size() : 0, t, t / mpts, r ? "" : ("  " + r.err().text).c_str());
  }
  Result<std::string> chain18 = std::string();
  const double t_chain18 = seconds([&] {
    chain18 = run_chain_to_end(history, work, kFeatureChainFirstStep, params, std::nullopt, visible, cells,
                               tile_points_from_env());
  });
  std::printf("chain 18 (buildings, wires, vegetation): %.3f s (%5.3f s/Mpt)%s\n", t_chain18,
              t_chain18 / mpts, chain18 ? "" : ("  " + chain18.err().text).c_str());
  // Per truth class: which final classes stand for it.
  struct Target {
    const char* name;
    uint8_t truth;
    std::vector<uint8_t> classes;
  };
  // A tree point counts as found in any of the classes 3, 4 or 5, whichever the chain chose.
  const Target targets[] = {{"ground", kGround, {2}},
                            {"building", kBuilding, {6}},
                            {"tree", kTree, {3, 4, 5}},
                            {"wire", kWire, {14}}};
  for (const Target& t : targets) {
    size_t tp = 0, fp = 0, fn = 0;
    // Index i pairs the final class with the scene's truth, which holds only while the chains
    // change classes and leave the points in order.
    for (size_t i = 0; i < total; ++i) {
      const bool predicted =
          std::find(t.classes.begin(), t.classes.end(), work.classes[i]) != t.classes.end();
      const bool actual = scene.truth[i] == t.truth;
      tp += predicted && actual;
      fp += predicted && !actual;
      fn += !predicted && actual;
    }
    // With 90 hits, 10 false and 30 missed points, precision is 90% and recall 75%. A class never
    // predicted, or absent from a small scene, prints 0 instead of dividing by zero.
    std::printf("%-9s precision %6.2f%%  recall %6.2f%%\n", t.name, tp + fp ? 100.0 * tp / (tp + fp) : 0.0,
                tp + fn ? 100.0 * tp / (tp + fn) : 0.0);
  }
  // The exit code speaks only for the agreement between thread counts; errors, precision and times
  // are printed for the reader to judge.
  return same ? 0 : 1;
}
