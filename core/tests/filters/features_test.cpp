#include "filters/features.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <cmath>

#include "support/scenes.h"

namespace zelphar {
namespace {

using test::Jitter;
using test::Scene;
using test::Truth;

// A flat ground with a 1.5 m high retaining wall along x = 20, points every 0.25 m.
Scene ground_and_wall() {
  Scene s;
  Jitter j;
  test::add_ground(
      s, 0, 0, 40, 30, 0.25, [](double, double) { return 0.0; }, j, 0.2);
  for (double y = 0; y < 30; y += 0.25) {
    for (double z = 0.25; z < 1.5; z += 0.25) s.add(20 + 0.01 * j(), y, z, Truth::Wall);
  }
  return s;
}

TEST(StructureFaces, MarksTheWallNotTheGround) {
  const Scene s = ground_and_wall();
  const MarkResult r = find_structure_surfaces(s.positions, s.all(), 1.0, 8, 50.0, 0.15, no_progress());
  ASSERT_TRUE(r) << r.err().text;
  size_t ground_far = 0;
  for (uint32_t id : *r)
    ground_far += s.truth[id] == Truth::Ground && std::abs(s.positions[id].x - 20) > 1.0f;
  EXPECT_EQ(ground_far, 0u);
  // Wall points at least 1 m above its foot see only the wall within 1 m.
  for (uint32_t id : s.of(Truth::Wall)) {
    if (s.positions[id].z >= 1.0f) {
      EXPECT_TRUE(std::binary_search(r->begin(), r->end(), id)) << id;
    }
  }
}

TEST(StructureFaces, AngleZeroMarksFlatPlanesToo) {
  const Scene s = ground_and_wall();
  const MarkResult r = find_structure_surfaces(s.positions, s.all(), 1.0, 8, 0.0, 0.15, no_progress());
  ASSERT_TRUE(r);
  size_t ground = 0;
  for (uint32_t id : *r) ground += s.truth[id] == Truth::Ground;
  EXPECT_GT(ground, s.of(Truth::Ground).size() * 9 / 10);
}

TEST(StructureFaces, Settings) {
  const std::vector<Vec3f> pos = {{0, 0, 0}};
  const std::vector<uint32_t> one = {0};
  const char* text = "半径は正、近傍数は3以上、角度は0〜90度、厚みは0以上にしてください";
  EXPECT_EQ(find_structure_surfaces(pos, one, 1, 2, 50, 0.15, no_progress()).err().text, text);
  EXPECT_EQ(find_structure_surfaces(pos, one, 1, 8, 90.5, 0.15, no_progress()).err().text, text);
  EXPECT_EQ(find_structure_surfaces(pos, one, 0, 8, 50, 0.15, no_progress()).err().text, text);
  EXPECT_EQ(find_structure_surfaces(pos, one, 1, 8, 50, -0.1, no_progress()).err().text, text);
  EXPECT_TRUE(find_structure_surfaces(pos, one, 1, 3, 90, -0.0, no_progress()));
  // Too few neighbours (the point itself counts): never marked.
  EXPECT_TRUE(find_structure_surfaces(pos, one, 1, 3, 0, 1, no_progress())->empty());
}

TEST(StructureFaces, OneThreadGivesTheSameMarks) {
  const Scene s = ground_and_wall();
  const MarkResult many = find_structure_surfaces(s.positions, s.all(), 1.0, 8, 50.0, 0.15, no_progress());
  tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
  const MarkResult single = find_structure_surfaces(s.positions, s.all(), 1.0, 8, 50.0, 0.15, no_progress());
  EXPECT_EQ(*many, *single);
}

}  // namespace
}  // namespace zelphar
