/*
 * Checks the screen-shape region test from the point predicate up to whole runs over a random
 * cloud. The flat frame puts view x and y on the same screen numbers, so a screen outline and a
 * plan polygon with equal vertices must select equal points. Whole runs go through input(), which
 * fills a request that a test may then change, and run(), which unwraps the result. The parallel
 * answer is held against select_in_region and against a run with one worker, order included.
 */
#include "view/region_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "flat_frame.h"
#include "view/screen_lists.h"

namespace zelphar {
namespace {

using zelphar_test::flat_frame;

TEST(RegionTest, ScreenShapes) {
  // Kind 1 takes two opposite corners. Kind 2 takes a centre and a rim point, so {0, 0} and {3, 4}
  // give radius 5: (5, 0) is on the rim and inside, (3, 4.01) is about 5.008 away and outside.
  const std::vector<ScreenPoint> rect{{10, 10}, {20, 30}}, circle{{0, 0}, {3, 4}};
  const std::vector<ScreenPoint> tri{{0, 0}, {10, 0}, {0, 10}};
  struct Case {
    uint8_t kind;
    const std::vector<ScreenPoint>* pts;
    float x, y;
    bool inside;
  };
  const Case cases[] = {
      {1, &rect, 10, 30, true},
      {1, &rect, 15, 20, true},
      {1, &rect, 20.01f, 20, false},
      {2, &circle, 5, 0, true},
      {2, &circle, 3, 4.01f, false},
      {3, &tri, 2, 2, true},
      {3, &tri, 6, 6, false},
      // A horizontal edge at the point's height adds no crossing; the slanted edge decides.
      {4, &tri, 2, 0, true},
      {4, &tri, 12, 0, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(point_in_screen_shape(c.kind, *c.pts, c.x, c.y), c.inside)
        << int{c.kind} << " " << c.x << "," << c.y;
}

TEST(RegionTest, WorkerCount) {
  // A count of 0 gives 4 workers, 12 is cut to 8, and 5 passes unchanged.
  EXPECT_EQ(region_test_workers(0), 4u);
  EXPECT_EQ(region_test_workers(12), 8u);
  EXPECT_EQ(region_test_workers(5), 5u);
}

// Index i in both vectors describes the same point, so they must keep equal lengths.
struct Cloud {
  std::vector<Vec3f> positions;
  std::vector<uint8_t> classes;
};

// Points on a 0.001 grid in [0, 200)^2 at heights 0..10.
Cloud random_cloud(size_t n) {
  Cloud c;
  // The fixed seed gives the same cloud on each run, and the unsigned 64-bit product below wraps
  // by definition.
  uint64_t s = 7;
  for (size_t i = 0; i < n; ++i) {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    c.positions.push_back({static_cast<float>((s >> 40) % 200000) * 0.001f,
                           static_cast<float>((s >> 16) % 200000) * 0.001f, static_cast<float>(s % 11)});
    c.classes.push_back(static_cast<uint8_t>(s % 3));
  }
  return c;
}

RegionTestInput input(const Cloud& c, uint8_t kind, std::span<const ScreenPoint> shape) {
  RegionTestInput in;
  in.positions = c.positions;
  in.classes = c.classes;
  // With every class visible, the shape alone decides until a test narrows the mask, the
  // candidates or the region.
  in.visible = all_classes_mask();
  in.frame = flat_frame();
  in.kind = kind;
  in.shape = shape;
  return in;
}

std::vector<uint32_t> run(const RegionTestInput& in, unsigned workers) {
  Result<std::vector<uint32_t>> r = run_scoped_region_test(in, workers);
  EXPECT_TRUE(r.ok());
  // EXPECT_TRUE does not stop the test, so a failed result must not be dereferenced here; it
  // becomes an empty list.
  return r.ok() ? *r : std::vector<uint32_t>{};
}

TEST(RegionTest, OutlinesSelectWhatSelectInRegionSelects) {
  const Cloud c = random_cloud(20000);
  const std::vector<ScreenPoint> free_hand = screen_ellipse({100, 100}, 80, 50, 40);
  const std::vector<ScreenPoint> polygon{{20, 20}, {180, 40}, {150, 170}, {100, 90}, {30, 160}};
  for (const std::vector<ScreenPoint>* outline : {&free_hand, &polygon}) {
    PolygonShape plan;
    for (const ScreenPoint& p : *outline) plan.vertices.push_back({p.x, p.y});
    const Region region{std::nullopt, std::nullopt, plan, true};
    const Result<IndexList> inside =
        select_in_region(c.positions, c.classes, Vec3d{}, region, all_classes_mask());
    ASSERT_TRUE(inside.ok());
    const std::vector<uint32_t> expected(inside->begin(), inside->end());
    // Without this floor, two empty lists would compare equal and prove nothing.
    ASSERT_GT(expected.size(), 1000u);
    EXPECT_EQ(run(input(c, outline == &free_hand ? 4 : 3, *outline), 8), expected);
  }
}

TEST(RegionTest, EightWorkersGiveTheSerialAnswerInCandidateOrder) {
  // 30001 is 8 x 3750 + 1, so eight workers cannot get equal shares.
  const Cloud c = random_cloud(30001);
  std::vector<uint32_t> candidates(c.positions.size());
  std::iota(candidates.rbegin(), candidates.rend(), 0u);  // descending: the output keeps this order
  const std::vector<ScreenPoint> rect{{30, 40}, {170, 150}};
  RegionTestInput in = input(c, 1, rect);
  in.candidates = candidates;
  in.visible[1] = 0;
  const Region band{2.0, 6.0, RectangleShape{0, 0, 100, 200}, false};
  in.region = &band;
  const std::vector<uint32_t> serial = run(in, 1);
  ASSERT_FALSE(serial.empty());
  EXPECT_EQ(run(in, 8), serial);
  EXPECT_TRUE(std::is_sorted(serial.rbegin(), serial.rend()));
  for (uint32_t p : serial) {
    const Vec3f& q = c.positions[p];
    EXPECT_NE(c.classes[p], 1);
    // y needs no check: the screen rectangle already holds it within 40 to 150, inside the band's
    // 0 to 200.
    EXPECT_FALSE(q.x <= 100 && q.z >= 2 && q.z <= 6)
        << "outside selection keeps what the region does not match";
  }
}

TEST(RegionTest, EdgesBehindTheEyeAndEmptyInputs) {
  Cloud c;
  c.positions = {{10, 10, 0}, {20, 20, 0}, {15, 15, -1}, {15, 15, 0}, {12, 18, -3}};
  c.classes.assign(5, 2);
  const std::vector<ScreenPoint> rect{{10, 10}, {20, 20}};
  RegionTestInput in = input(c, 1, rect);
  in.frame = flat_frame(1);  // w = 1 + z: z = -1 lies on the eye plane, z = -3 behind it
  EXPECT_EQ(run(in, 8), (std::vector<uint32_t>{0, 1, 3})) << "5 candidates on 8 workers, edges inside";
  const Cloud none;
  EXPECT_TRUE(run(input(none, 1, rect), 8).empty());
}

}  // namespace
}  // namespace zelphar
