/*
 * Checks the groundwork for loading a cloud: error texts, limits on points and memory, checked
 * reservation, cutting memory into spans, and the move between world and local coordinates. Local
 * positions are floats relative to an origin at the centre of the bounds, which keeps large world
 * coordinates precise. The limit check returns an error or nothing, so false means the count is
 * accepted.
 */
#include "zelphar/point_cloud.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "base/memory.h"
#include "zelphar/text_format.h"

namespace zelphar {
namespace {

TEST(LoadError, TextsOfEveryKind) {
  EXPECT_EQ(load_error_text(LoadError::read_failed("No such file")),
            "ファイルを読めませんでした: No such file");
  EXPECT_EQ(load_error_text(LoadError::bad_content("壊れています")),
            "ファイルの中身が正しくありません: 壊れています");
  EXPECT_EQ(load_error_text(LoadError::too_many_points(300000000, 200000000)),
            "点が多すぎます（300000000点。上限は200000000点です）");
  EXPECT_EQ(load_error_text(LoadError::cancelled()), "読み込みを中断しました");
}

TEST(LoadLimits, ConstantsAndChecks) {
  const LoadLimits l = load_limits();
  EXPECT_EQ(l.max_points, 200000000u);
  EXPECT_EQ(l.memory_budget, 4294967296u);
  // At 20 bytes a point this needs 4.0 billion bytes, within the budget of 4,294,967,296, so with
  // the default limits the point count decides first.
  EXPECT_FALSE(check_load_limits(200000000, l));
  auto e = check_load_limits(200000001, l);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->kind, LoadError::Kind::TooManyPoints);
  EXPECT_EQ(e->limit, 200000000u);

  // With a looser point limit the 20-byte budget decides: 214,748,364 points.
  LoadLimits loose = l;
  loose.max_points = UINT64_MAX;
  EXPECT_FALSE(check_load_limits(214748364, loose));
  e = check_load_limits(214748365, loose);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->points, 214748365u);
  EXPECT_EQ(e->limit, 214748364u);
}

TEST(Memory, ReservationFailureNamesTheArraySize) {
  // Positions of 200,000,000 kept points: 2.4 GB, refused when less is available.
  std::vector<Vec3f> positions;
  // The available memory is passed in, so the refusal does not depend on the machine: 200,000,000
  // positions of 12 bytes need 2.4 billion bytes against 1 billion.
  Status s = reserve_checked(positions, 200000000, uint64_t{1000000000});
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(
      s.err().text,
      "メモリを確保できませんでした（この配列で約2.4 GB）。ほかのアプリを閉じてから、もう一度お試しください");
  // rfind from position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(load_error_text(LoadError::bad_content(s.err().text))
                .rfind("ファイルの中身が正しくありません: メモリ", 0),
            0u);
  EXPECT_TRUE(reserve_checked(positions, 1000, uint64_t{1000000000}).ok());
  EXPECT_GE(positions.capacity(), 1000u);
}

TEST(Memory, ReadsAvailableMemory) {
  auto avail = available_memory_bytes();
  ASSERT_TRUE(avail);
  EXPECT_GT(*avail, 0u);
}

// Spans backed side by side cover the stretch once, cut only at the multiples inside it.
TEST(Memory, SpansAreCutAtMultiplesAndMeet) {
  struct Case {
    size_t from, to;           // offsets into a block aligned to the piece
    std::vector<size_t> cuts;  // the ends of the spans in turn
  };
  constexpr uintptr_t kPiece = 1024;
  // Aligning the block makes the offsets 1024, 2048 and 3072 true address multiples, so the
  // expected cuts hold wherever it is placed.
  alignas(kPiece) static char memory[4 * kPiece];
  const Case cases[] = {{100, 100, {}},
                        {100, 900, {900}},
                        {100, 1024, {1024}},
                        {0, 2048, {1024, 2048}},
                        {1000, 3000, {1024, 2048, 3000}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    std::vector<MemorySpan> spans;
    split_at_multiples(memory + c.from, memory + c.to, kPiece, spans);
    ASSERT_EQ(spans.size(), c.cuts.size());
    // Each span must start where the last one ended, so a gap or an overlap fails: 1000 to 3000
    // gives 1000-1024, 1024-2048 and 2048-3000.
    size_t at = c.from;
    for (size_t i = 0; i < spans.size(); ++i) {
      EXPECT_EQ(spans[i].from, memory + at);
      EXPECT_EQ(spans[i].to, memory + c.cuts[i]);
      at = c.cuts[i];
    }
  }
}

TEST(PointCloud, WorldAndLocalRoundTrip) {
  const Vec3d mn{-50000.25, 100000.5, -3}, mx{-49000.75, 101000.5, 997};
  const Vec3d o = origin_of_bounds(mn, mx);
  EXPECT_DOUBLE_EQ(o.x, -49500.5);
  EXPECT_DOUBLE_EQ(o.y, 100500.5);
  EXPECT_DOUBLE_EQ(o.z, 497);
  const Vec3d w{-49123.456, 100777.125, 12.5};
  const Vec3f l = to_local(o, w);
  EXPECT_FLOAT_EQ(l.x, static_cast<float>(w.x - o.x));
  const Vec3d back = to_world(o, l);
  // The local x of 377.044 is rounded to a float, whose steps there are about 0.00003, hence the
  // tolerance. The local y of 276.625 fits a float exactly and comes back unchanged.
  EXPECT_NEAR(back.x, w.x, 1e-4);
  EXPECT_DOUBLE_EQ(back.y, w.y);
  // Huge bounds do not overflow the centre.
  const Vec3d big = origin_of_bounds({-1e308, 0, 0}, {1e308, 0, 0});
  // The width of these bounds, 2e308, is beyond the largest double, so the centre cannot be found
  // by way of the difference.
  EXPECT_EQ(big.x, 0.0);
}

TEST(PointCloud, EmptyCloudAndHistogram) {
  PointCloud c;
  EXPECT_EQ(c.size(), 0u);
  for (uint64_t v : c.class_histogram) EXPECT_EQ(v, 0u);
  ClassHistogram h = count_classes({2, 2, 255, 0});
  EXPECT_EQ(h[2], 2u);
  EXPECT_EQ(h[255], 1u);
  h[7] = UINT64_MAX;
  // A full counter stays at its maximum and does not wrap to 0.
  histogram_add(h, 7);
  EXPECT_EQ(h[7], UINT64_MAX);
}

TEST(TextFormat, Placeholders) {
  EXPECT_EQ(format_text("{}点 / {}", 12, std::string("abc")), "12点 / abc");
  // A placeholder without an argument is left out of the text.
  EXPECT_EQ(format_text("a{}b"), "ab");
  EXPECT_EQ(fixed(2.44, 1), "2.4");
  EXPECT_EQ(shortest(0.5), "0.5");
}

}  // namespace
}  // namespace zelphar
