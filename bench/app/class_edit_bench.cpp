// Class edits on a large cloud as the program makes them: a selection by polygon (and the
// flags it sets, with their undo), the move of its points to another class and the undo of
// that move, each against one parallel pass that counts the classes of the cloud (goal:
// each at most 3x that pass); and the undo history's memory for 50 edits of 10 % of the
// points each (goal: at most 5 bytes a changed point an edit).
// The scene is stored as an airborne scanner records it: strip after strip, scan line after
// scan line across the strip. Each figure is the median of interleaved rounds; the
// selection is also timed with the same points in random order, a cloud no scanner writes.
// Usage: class_edit_bench [points] [rounds] (defaults 50000000 and 5).

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <numeric>
#include <thread>
#include <vector>

#include "../median.h"
#include "state/edit_history.h"
#include "state/flag_undo.h"
#include "zelphar/region.h"

using namespace zelphar;

namespace {

using Clock = std::chrono::steady_clock;

double ms_of(const std::function<void()>& f) {
  const auto t0 = Clock::now();
  f();
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// The reference pass: the classes counted in parallel, one set of counters a thread.
std::array<uint64_t, 256> count_classes_parallel(const std::vector<uint8_t>& classes) {
  const size_t threads = std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::array<uint64_t, 256>> partial(threads, std::array<uint64_t, 256>{});
  std::vector<std::thread> pool;
  const size_t part = (classes.size() + threads - 1) / threads;
  for (size_t t = 0; t < threads; ++t)
    pool.emplace_back([&, t] {
      const size_t end = std::min(classes.size(), (t + 1) * part);
      for (size_t i = t * part; i < end; ++i) ++partial[t][classes[i]];
    });
  for (std::thread& th : pool) th.join();
  std::array<uint64_t, 256> total{};
  for (const auto& p : partial)
    for (size_t c = 0; c < 256; ++c) total[c] += p[c];
  return total;
}

size_t history_bytes(const EditHistory& h) {
  size_t bytes = 0;
  for (const EditRecord& r : h.records)
    if (const ClassEditRecord* c = std::get_if<ClassEditRecord>(&r)) bytes += class_edit_bytes(c->edit);
  return bytes;
}

// Strips 200 m wide flown to and fro, scan lines 0.25 m apart swept across the strip at
// 0.25 m, a few centimetres of jitter: 16 points a square metre, in recording order.
void scan_order_scene(size_t n, double side, std::vector<Vec3f>& positions, std::vector<uint8_t>& classes) {
  const size_t strips = std::max<size_t>(1, static_cast<size_t>(std::ceil(side / 200)));
  const double width = side / static_cast<double>(strips);
  const size_t per_line = std::max<size_t>(1, static_cast<size_t>(width / 0.25));
  const size_t per_strip = (n + strips - 1) / strips;
  const size_t lines = (per_strip + per_line - 1) / per_line;
  const double along = side / static_cast<double>(lines);
  uint64_t s = 0x9E3779B97F4A7C15ULL;
  for (size_t i = 0; i < n; ++i) {
    s ^= s << 13, s ^= s >> 7, s ^= s << 17;
    const size_t strip = i / per_strip, k = i % per_strip, line = k / per_line, at = k % per_line;
    const size_t across = line % 2 ? per_line - 1 - at : at;
    const size_t row = strip % 2 ? lines - 1 - line : line;
    const double jx = static_cast<double>(s >> 40) / 16777216.0 - 0.5;
    const double jy = static_cast<double>((s >> 16) & 0xFFFFFF) / 16777216.0 - 0.5;
    const double x = static_cast<double>(strip) * width +
                     (static_cast<double>(across) + 0.5 + 0.2 * jx) * width / static_cast<double>(per_line);
    const double y = (static_cast<double>(row) + 0.5 + 0.2 * jy) * along;
    positions[i] = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(0.01 * x)};
    classes[i] = static_cast<uint8_t>(1 + (s & 3));
  }
}

void shuffle_points(std::vector<Vec3f>& positions, std::vector<uint8_t>& classes) {
  uint64_t s = 0x2545F4914F6CDD1DULL;
  for (size_t i = positions.size(); i > 1; --i) {
    s ^= s << 13, s ^= s >> 7, s ^= s << 17;
    const size_t j = s % i;
    std::swap(positions[i - 1], positions[j]);
    std::swap(classes[i - 1], classes[j]);
  }
}

IndexList select_polygon(const PointCloud& cloud, const Region& region) {
  Result<IndexList> in = select_in_region(cloud, region, all_classes_mask());
  return in ? std::move(*in) : IndexList{};
}

}  // namespace

int main(int argc, char** argv) {
  const size_t n = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 50'000'000;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const double side = std::sqrt(static_cast<double>(n) / 16.0);
  PointCloud cloud;
  cloud.positions.resize(n);
  cloud.classes.resize(n);
  scan_order_scene(n, side, cloud.positions, cloud.classes);
  update_point_blocks(cloud.blocks, cloud.positions);  // as the load job does
  std::vector<uint8_t>& classes = cloud.classes;
  std::printf("points: %zu in scan order, %d rounds\n", n, rounds);

  // A hexagon over about a third of the plan.
  Region region;
  PolygonShape hexagon;
  for (int k = 0; k < 6; ++k) {
    const double a = k * 3.14159265358979 / 3;
    hexagon.vertices.push_back({side / 2 + side * 0.33 * std::cos(a), side / 2 + side * 0.33 * std::sin(a)});
  }
  region.shape = hexagon;

  std::vector<double> pass, select, flag, flag_back, move, undo;
  IndexList selected;
  size_t flag_undo_bytes = 0;
  uint64_t moved = 0, undone_points = 0, class_1 = 0;
  std::vector<uint8_t> flags;
  for (int r = 0; r < rounds; ++r) {
    pass.push_back(ms_of([&] { class_1 = count_classes_parallel(classes)[1]; }));
    IndexList().swap(selected);  // the program has no earlier list to free
    select.push_back(ms_of([&] { selected = select_polygon(cloud, region); }));
    // The program then flags the selected points and keeps what undoes that (直前に戻す).
    // The flags are made at the first selection after a load and kept from then on.
    FlagUndo flag_undo;
    flag.push_back(ms_of([&] { flag_undo = set_flags(flags, n, selected, 1); }));
    flag_undo_bytes = class_edit_bytes(flag_undo.changed);
    flag_back.push_back(ms_of([&] { restore_flags(std::move(flag_undo), flags, n); }));
    EditHistory history;
    history.point_count = n;
    move.push_back(ms_of([&] { moved = edit_classes(history, classes, selected, 6); }));
    EditTargets targets;
    targets.classes = classes;
    StepOutcome undone;
    undo.push_back(ms_of([&] { undone = undo_edit(history, targets); }));
    undone_points = undone.points;
  }
  const double pass_ms = bench::median_of(pass);
  const auto ratio = [&](const std::vector<double>& t) { return bench::median_of(t) / pass_ms; };
  std::printf("reference: parallel class count %.1f ms (class 1: %llu)\n", pass_ms,
              static_cast<unsigned long long>(class_1));
  std::printf("selection by polygon: %zu points, %.1f ms, ratio %.2f (goal <= 3)\n", selected.size(),
              bench::median_of(select), ratio(select));
  std::printf(
      "selection flags: %.1f ms, ratio %.2f (the first after a load, which makes the flags: %.1f ms, "
      "ratio %.2f); their undo %.1f ms, ratio %.2f, %zu bytes (%zu flags)\n",
      bench::median_of(flag), ratio(flag), flag.front(), flag.front() / pass_ms, bench::median_of(flag_back),
      ratio(flag_back), flag_undo_bytes, n);
  std::printf("class move: %llu points, %.1f ms, ratio %.2f (goal <= 3)\n",
              static_cast<unsigned long long>(moved), bench::median_of(move), ratio(move));
  std::printf("undo: %llu points, %.1f ms, ratio %.2f (goal <= 3)\n",
              static_cast<unsigned long long>(undone_points), bench::median_of(undo), ratio(undo));

  // The same points in random order: every run of points straddles the hexagon's edges.
  shuffle_points(cloud.positions, classes);
  cloud.blocks = PointBlocks{};
  update_point_blocks(cloud.blocks, cloud.positions);
  std::vector<double> random_pass, random_select;
  for (int r = 0; r < rounds; ++r) {
    random_pass.push_back(ms_of([&] { class_1 = count_classes_parallel(classes)[1]; }));
    IndexList().swap(selected);
    random_select.push_back(ms_of([&] { selected = select_polygon(cloud, region); }));
  }
  std::printf("selection by polygon, points in random order: %zu points, %.1f ms, ratio %.2f\n",
              selected.size(), bench::median_of(random_select),
              bench::median_of(random_select) / bench::median_of(random_pass));

  // 50 edits, each of a tenth of the points (every tenth point from a shifting start);
  // each pass over the ten starts moves the points to the other of two classes, so that
  // every edit changes all of its points.
  EditHistory fifty;
  fifty.point_count = n;
  uint64_t changed = 0;
  std::vector<uint32_t> tenth;
  tenth.reserve(n / 10 + 1);
  for (int e = 0; e < 50; ++e) {
    tenth.clear();
    for (size_t i = static_cast<size_t>(e % 10); i < n; i += 10) tenth.push_back(static_cast<uint32_t>(i));
    changed += edit_classes(fifty, classes, tenth, static_cast<uint8_t>(7 + (e / 10) % 2 * 3));
  }
  const size_t bytes = history_bytes(fifty);
  std::printf(
      "undo history: 50 edits, %llu changed points, %zu bytes, %.2f bytes a changed point (goal <= 5)\n",
      static_cast<unsigned long long>(changed), bytes,
      changed ? static_cast<double>(bytes) / static_cast<double>(changed) : 0.0);
  return 0;
}
