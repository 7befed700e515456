#include "filters/thinning.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>

namespace zelphar {
namespace {

// Heights in one cell of 1 m; returns the kept index of the cell (candidates 0..n-1).
uint32_t kept_in_one_cell(const std::vector<float>& z, uint8_t mode) {
  std::vector<Vec3f> pos;
  std::vector<uint32_t> cand;
  for (size_t i = 0; i < z.size(); ++i) {
    pos.push_back({0.1f + 0.01f * static_cast<float>(i), 0.5f, z[i]});
    cand.push_back(static_cast<uint32_t>(i));
  }
  const MarkResult r = thin_by_grid(pos, cand, 100.0, mode, no_progress());
  EXPECT_TRUE(r);
  EXPECT_EQ(r->size(), z.size() - 1);
  for (uint32_t i = 0; i < z.size(); ++i) {
    if (!std::binary_search(r->begin(), r->end(), i)) return i;
  }
  return UINT32_MAX;
}

TEST(GridThinning, KeepModes) {
  struct Case {
    std::vector<float> z;
    uint8_t mode;
    uint32_t kept;
  };
  const Case cases[] = {
      {{7.0f}, 0, 0},
      {{7.0f}, 3, 0},
      {{3, 1, 4, 1}, 0, 2},                      // highest
      {{3, 1, 4, 1}, 1, 1},                      // lowest, smaller index among equal heights
      {{3, 1, 4, 2}, 2, 3},                      // four points: the second lowest
      {{5, 5, 4}, 0, 1},                         // highest: the larger index among equal heights
      {{10.04f, 10.06f, 10.14f, 10.16f}, 3, 1},  // bins 100, 101, 101, 102
      {{10.16f, 10.14f, 10.06f, 10.04f}, 3, 1},  // same bins, other order: smaller index
      {{1.0f, 1.01f, 2.0f, 2.01f}, 3, 0},        // equal counts: the lower bin
      {{1.0f, 2.0f, 2.01f}, 7, 1},               // a stored 7 reads as 3
  };
  for (const Case& c : cases) EXPECT_EQ(kept_in_one_cell(c.z, c.mode), c.kept) << int{c.mode};
}

TEST(GridThinning, OnePointPerCubeAcrossCells) {
  std::vector<Vec3f> pos;
  std::vector<uint32_t> cand;
  for (int i = 0; i < 400; ++i) {
    pos.push_back({static_cast<float>(i % 20) * 0.25f, static_cast<float>(i / 20) * 0.25f, 0.0f});
    cand.push_back(static_cast<uint32_t>(i));
  }
  const MarkResult r = thin_by_grid(pos, cand, 1.0, 1, no_progress());
  ASSERT_TRUE(r);
  EXPECT_EQ(cand.size() - r->size(), 25u);  // 5 × 5 cells
  const MarkResult bad = thin_by_grid(pos, cand, 0.0, 1, no_progress());
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.err().text, "格子幅は0より大きい値にしてください");
}

TEST(GridThinning, SameAsSortingEachCubeByHeight) {
  // Cubes on both sides of zero, shared heights and boundary values, candidates left out;
  // a few far points make the plan box too wide for columns (second scene) or its cubes too
  // many for one word (third); the last fits in one cube.
  uint64_t state = 11;
  auto next = [&] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  };
  for (const double far : {0.0, 1e5, 1e15, -1.0}) {
    const double spread = far < 0 ? 0.2 : 6.0;
    std::vector<Vec3f> pos;
    for (int i = 0; i < 4000; ++i) {
      const double u = next(), v = next(), w = next();
      const float z =
          i % 3 == 0 ? static_cast<float>(std::round(w * 20) * 0.05) : static_cast<float>(w * 3 - 1);
      const double out = far > 0 && i % 500 == 0 ? far * (u - 0.5) : 0;
      pos.push_back({static_cast<float>((u - 0.5) * spread + out),
                     static_cast<float>((v - 0.5) * spread - out), static_cast<float>(z + out)});
    }
    std::vector<uint32_t> cand;
    for (uint32_t i = 0; i < pos.size(); ++i) {
      if (i % 13 != 5) cand.push_back(i);
    }
    for (uint8_t mode = 0; mode < 4; ++mode) {
      std::map<std::array<int64_t, 3>, std::vector<uint32_t>> cubes;
      for (uint32_t p : cand) {
        cubes[{static_cast<int64_t>(std::floor(double{pos[p].x})),
               static_cast<int64_t>(std::floor(double{pos[p].y})),
               static_cast<int64_t>(std::floor(double{pos[p].z}))}]
            .push_back(p);
      }
      std::set<uint32_t> kept;
      for (auto& [cube, ids] : cubes) {
        std::stable_sort(ids.begin(), ids.end(), [&](uint32_t a, uint32_t b) { return pos[a].z < pos[b].z; });
        if (mode == 0) {
          kept.insert(ids.back());  // among equal heights the larger index
        } else if (mode == 1) {
          kept.insert(ids.front());
        } else if (mode == 2) {
          kept.insert(ids[(ids.size() - 1) / 2]);
        } else {
          std::map<int64_t, std::vector<uint32_t>> bins;
          for (uint32_t id : ids)
            bins[static_cast<int64_t>(std::round(double{pos[id].z} * 10))].push_back(id);
          const std::vector<uint32_t>* best = nullptr;
          for (const auto& [bin, in] : bins) {
            if (!best || in.size() > best->size()) best = &in;
          }
          kept.insert(*std::min_element(best->begin(), best->end()));
        }
      }
      std::vector<uint32_t> expected;
      for (uint32_t p : cand) {
        if (!kept.count(p)) expected.push_back(p);
      }
      const MarkResult r = thin_by_grid(pos, cand, 1.0, mode, no_progress());
      ASSERT_TRUE(r);
      EXPECT_EQ(*r, expected) << far << " " << int{mode};
    }
  }
}

TEST(Thinning, CancelStopsWithTheCancelText) {
  std::vector<Vec3f> pos;
  std::vector<uint32_t> cand;
  for (uint32_t i = 0; i < 20000; ++i) {
    pos.push_back({static_cast<float>(i % 200) * 0.3f, static_cast<float>(i / 200) * 0.3f, 0.0f});
    cand.push_back(i);
  }
  int calls = 0;
  const ProgressSink stop_second = [&](uint64_t, uint64_t) { return ++calls < 2; };
  const MarkResult grid = thin_by_grid(pos, cand, 1.0, 1, stop_second);
  ASSERT_FALSE(grid);
  EXPECT_EQ(grid.err().text, kCancelledText);
  calls = 0;
  const MarkResult spacing = thin_by_spacing(pos, cand, 0.5, false, stop_second);
  ASSERT_FALSE(spacing);
  EXPECT_EQ(spacing.err().text, kCancelledText);
}

TEST(SpacingThinning, SameAsTheGreedyPassOverEveryKeptPoint) {
  // Clustered points on both sides of zero, many on cell boundaries, some candidates left
  // out: the cube search must find every kept point closer than s, in plan and in space.
  std::vector<Vec3f> pos;
  uint64_t state = 7;
  auto next = [&] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  };
  for (int i = 0; i < 3000; ++i) {
    const double cx = (i % 5) * 1.5 - 3, u = next(), v = next(), w = next();
    pos.push_back(i % 7 == 0 ? Vec3f{static_cast<float>(std::round(u * 8) * 0.5 - 2),
                                     static_cast<float>(std::round(v * 8) * 0.5 - 2), static_cast<float>(w)}
                             : Vec3f{static_cast<float>(cx + u * 2), static_cast<float>(v * 4 - 2),
                                     static_cast<float>(w * 1.5 - 0.7)});
  }
  std::vector<uint32_t> cand;
  for (uint32_t i = 0; i < pos.size(); ++i) {
    if (i % 11 != 3) cand.push_back(i);
  }
  for (const bool three_d : {false, true}) {
    for (const double s : {0.5, 0.37, 2.0}) {
      std::vector<uint32_t> kept, expected;
      for (uint32_t p : cand) {
        bool close = false;
        for (uint32_t q : kept) {
          const double dx = double{pos[p].x} - pos[q].x, dy = double{pos[p].y} - pos[q].y,
                       dz = double{pos[p].z} - pos[q].z;
          // Only the kept points of the cubes one layer up or down are compared.
          const double layers = std::abs(std::floor(pos[p].z / s) - std::floor(pos[q].z / s));
          close =
              close || (layers <= 1 && (three_d ? dx * dx + dy * dy + dz * dz : dx * dx + dy * dy) < s * s);
        }
        (close ? expected : kept).push_back(p);
      }
      EXPECT_EQ(*thin_by_spacing(pos, cand, s, three_d, no_progress()), expected) << three_d << " " << s;
    }
  }
}

TEST(SpacingThinning, GreedyAndOrderIndependentAtExactlyS) {
  // Exactly s apart: both kept, whichever comes first.
  const std::vector<Vec3f> a = {{0, 0, 0}, {0.5f, 0, 0}};
  const std::vector<Vec3f> b = {{0.5f, 0, 0}, {0, 0, 0}};
  for (const auto* pos : {&a, &b}) {
    const MarkResult r = thin_by_spacing(*pos, std::vector<uint32_t>{0, 1}, 0.5, false, no_progress());
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->empty());
  }
  // Plan distance ignores height within one cube layer; 3-D distance does not.
  const std::vector<Vec3f> stacked = {{0, 0, 0}, {0.1f, 0, 0.49f}, {0.2f, 0, 5.0f}};
  const std::vector<uint32_t> all = {0, 1, 2};
  EXPECT_EQ(*thin_by_spacing(stacked, all, 0.5, false, no_progress()), std::vector<uint32_t>{1});
  EXPECT_TRUE(thin_by_spacing(stacked, all, 0.5, true, no_progress())->empty());
  EXPECT_EQ(thin_by_spacing(stacked, all, -1, false, no_progress()).err().text,
            "間隔は0より大きい値にしてください");
}

TEST(RatioThinning, HashDecidesEachIndexAlone) {
  std::vector<uint32_t> cand(20000);
  for (uint32_t i = 0; i < cand.size(); ++i) cand[i] = i * 3;
  const MarkResult half = thin_by_ratio(cand, 0.5, no_progress());
  ASSERT_TRUE(half);
  const double kept = 1.0 - static_cast<double>(half->size()) / cand.size();
  EXPECT_NEAR(kept, 0.5, 0.02);
  // The same index gets the same answer in a different run.
  const std::vector<uint32_t> some = {cand[5], cand[77], cand[901]};
  const MarkResult sub = thin_by_ratio(some, 0.5, no_progress());
  for (uint32_t id : some) {
    EXPECT_EQ(std::binary_search(sub->begin(), sub->end(), id),
              std::binary_search(half->begin(), half->end(), id));
  }
  EXPECT_TRUE(thin_by_ratio(cand, 1.0, no_progress())->empty());
  EXPECT_EQ(splitmix64(0), 0xE220A8397B1DCDAFULL);  // the published first SplitMix64 output
  for (double bad : {0.0, 1.5, std::nan("")}) {
    EXPECT_EQ(thin_by_ratio(cand, bad, no_progress()).err().text, "保持率は0より大きく1以下にしてください");
  }
  EXPECT_EQ(thin_by_ratio(std::vector<uint32_t>{2, 1}, 0.5, no_progress()).err().text,
            "candidatesは昇順かつ重複なしで指定してください");
}

TEST(Duplicates, OneTableKeepsTheFirstOfEachPosition) {
  const std::vector<Vec3f> pos = {{0, 0, 0}, {-0.0f, 0, 0}, {1.0f, 2, 3}, {1.0000001f, 2, 3}, {1.0f, 2, 3}};
  const MarkResult r = find_duplicates(pos, std::vector<uint32_t>{0, 1, 2, 3, 4}, no_progress());
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (std::vector<uint32_t>{1, 4}));
}

TEST(Duplicates, AgainstComparedClassesNeverLosesEveryCopy) {
  // 0,1: both checked and compared at one position; 2 alone (checked and compared);
  // 3 checked only, 4 compared only, same position; 5 checked only, 6 checked and compared.
  const std::vector<Vec3f> pos = {{0, 0, 0}, {0, 0, 0}, {5, 5, 5}, {7, 7, 7},
                                  {7, 7, 7}, {9, 9, 9}, {9, 9, 9}};
  const std::vector<uint32_t> checked = {0, 1, 2, 3, 5, 6};
  const std::vector<uint32_t> compared = {0, 1, 2, 4, 6};
  const MarkResult r = find_duplicates_against(pos, checked, compared, no_progress());
  ASSERT_TRUE(r);
  // Marking both 0 and 1 would delete the position altogether: 0 stays.
  EXPECT_EQ(*r, (std::vector<uint32_t>{1, 3, 5}));
}

}  // namespace
}  // namespace zelphar
