// Class edits on a large cloud as the program makes them: a selection by polygon (and the
// flags it sets, with their undo), the move of its points to another class and the undo of
// that move, each against one parallel pass that counts the classes of the cloud (goal:
// each at most 3x that pass); and the undo history's memory for 50 edits of 10 % of the
// points each (goal: at most 5 bytes a changed point an edit).
// Usage: class_edit_bench [points] (default 50000000).

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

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
    if (const ClassEditRecord* c = std::get_if<ClassEditRecord>(&r))
      bytes += c->edit.indices.capacity() * sizeof(uint32_t) + c->edit.previous_classes.capacity();
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  const size_t n = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 50'000'000;
  const double side = std::sqrt(static_cast<double>(n) / 16.0);
  std::vector<Vec3f> positions(n);
  std::vector<uint8_t> classes(n);
  uint64_t s = 0x9E3779B97F4A7C15ULL;
  for (size_t i = 0; i < n; ++i) {
    s ^= s << 13, s ^= s >> 7, s ^= s << 17;
    const double x = static_cast<double>(s >> 40) / 16777216.0 * side;
    const double y = static_cast<double>((s >> 16) & 0xFFFFFF) / 16777216.0 * side;
    positions[i] = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(0.01 * x)};
    classes[i] = static_cast<uint8_t>(1 + (s & 3));
  }
  std::printf("points: %zu\n", n);

  std::array<uint64_t, 256> counts{};
  const double pass_ms = ms_of([&] { counts = count_classes_parallel(classes); });
  std::printf("reference: parallel class count %.1f ms (class 1: %llu)\n", pass_ms,
              static_cast<unsigned long long>(counts[1]));

  // A hexagon over about a third of the plan.
  Region region;
  PolygonShape hexagon;
  for (int k = 0; k < 6; ++k) {
    const double a = k * 3.14159265358979 / 3;
    hexagon.vertices.push_back({side / 2 + side * 0.33 * std::cos(a), side / 2 + side * 0.33 * std::sin(a)});
  }
  region.shape = hexagon;
  IndexList selected;
  const double select_ms = ms_of([&] {
    Result<IndexList> in = select_in_region(positions, classes, Vec3d{}, region, all_classes_mask());
    if (in) selected = std::move(*in);
  });
  // The program then flags the selected points and keeps what undoes that (直前に戻す).
  std::vector<uint8_t> flags;
  FlagUndo flag_undo;
  const double flag_ms = ms_of([&] { flag_undo = set_flags(flags, n, selected, 1); });
  const size_t flag_undo_bytes =
      flag_undo.changed.indices.capacity() * sizeof(uint32_t) + flag_undo.changed.previous_classes.capacity();
  const double flag_back_ms = ms_of([&] { restore_flags(std::move(flag_undo), flags, n); });
  EditHistory history;
  history.point_count = n;
  uint64_t moved = 0;
  const double move_ms = ms_of([&] { moved = edit_classes(history, classes, selected, 6); });
  StepOutcome undone;
  EditTargets targets;
  targets.classes = classes;
  const double undo_ms = ms_of([&] { undone = undo_edit(history, targets); });
  std::printf("selection by polygon: %zu points, %.1f ms, ratio %.2f (goal <= 3)\n", selected.size(),
              select_ms, select_ms / pass_ms);
  std::printf("selection flags: %.1f ms, ratio %.2f; their undo %.1f ms, ratio %.2f, %zu bytes (%zu flags)\n",
              flag_ms, flag_ms / pass_ms, flag_back_ms, flag_back_ms / pass_ms, flag_undo_bytes,
              flags.size());
  std::printf("class move: %llu points, %.1f ms, ratio %.2f (goal <= 3)\n",
              static_cast<unsigned long long>(moved), move_ms, move_ms / pass_ms);
  std::printf("undo: %llu points, %.1f ms, ratio %.2f (goal <= 3)\n",
              static_cast<unsigned long long>(undone.points), undo_ms, undo_ms / pass_ms);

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
