/*
 * Checks how a filter run is put together: default settings, the refusals made before any work,
 * the choice of candidate points, and the split into overlapping tiles. Some tests hand run_tiled
 * a small callback of their own, so calls, tile extents, cancelling and memory limits can be
 * observed without a real tool. Others go through run_filter_with on a small cloud, where class
 * visibility, the target range and the parameters decide which points count. Both return ascending
 * point indices or an error text, and both report through a ProgressCells that the caller owns.
 */
#include "zelphar/filter.h"

#include <gtest/gtest.h>

#include <cmath>

#include "filters/filter_memory.h"
#include "filters/filter_tiles.h"
#include "filters/noise.h"
#include "filters/tile_driver.h"
#include "support/scenes.h"

namespace zelphar {
namespace {

using test::Jitter;
using test::Scene;
using test::Truth;

TEST(FilterKinds, TitlesAndIds) {
  EXPECT_STREQ(filter_tool_titles(FilterKind::Ground).tool_id, "f_ground");
  EXPECT_STREQ(filter_tool_titles(FilterKind::Ground).title, "地表面（地面でない点を印）");
  EXPECT_STREQ(filter_tool_titles(FilterKind::FeatureChain).caption, "地物分類");
  EXPECT_STREQ(filter_tool_titles(FilterKind::Colour).tool_id, "f_color");
  // A kind value of 200 still gets usable titles, those of the chain, so the lookup needs a
  // fallback rather than a null id.
  EXPECT_STREQ(filter_tool_titles(static_cast<FilterKind>(200)).tool_id, "f_chain");
}

TEST(FilterParams, Defaults) {
  const FilterParams p;
  for (int c = 0; c < 256; ++c) {
    ASSERT_EQ(p.dup_check_classes[static_cast<size_t>(c)], 1);
    ASSERT_EQ(p.dup_compare_classes[static_cast<size_t>(c)], 1);
  }
  // The two arrays are paired by position, so a setting inserted in one must go in at the same
  // place in the other. The loop runs over the length of this one, and expected must be at least
  // as long. The index printed on failure tells which setting differs.
  const double reals[] = {
      p.noise_radius,    p.sor_multiplier,      p.grid_size,           p.low_noise_threshold,
      p.spacing,         p.keep_ratio,          p.ground_slope,        p.ground_threshold,
      p.ground_window,   p.face_angle,          p.face_thickness,      p.wall_min_elevation,
      p.tree_layer_gap,  p.roof_height_diff,    p.roof_area_max,       p.band_min,
      p.band_max,        p.building_min_height, p.building_smoothness, p.building_min_area,
      p.wire_min_height, p.wire_look_radius,    p.wire_min_length,     p.veg_low_mid,
      p.veg_mid_high};
  const double expected[] = {1.0, 2.0,   1.0, 0.5, 0.5, 0.5,  0.06, 0.15, 18.0, 50.0, 0.15, 0.0, 0.5,
                             1.0, 300.0, 0.0, 0.5, 2.0, 0.12, 12.0, 3.0,  1.0,  8.0,  0.5,  2.0};
  for (size_t i = 0; i < std::size(reals); ++i) EXPECT_EQ(reals[i], expected[i]) << i;
  EXPECT_EQ(p.noise_min_count, 5u);
  EXPECT_EQ(p.sor_k, 8u);
  EXPECT_EQ(p.face_min_count, 8u);
  EXPECT_EQ(p.spacing_3d + p.wall_extend_edges + p.wall_class3_to_ground + p.colour_invert, 0);
  EXPECT_EQ(p.chain_floating_last, 1);
  EXPECT_EQ(p.grid_keep_mode, 1);
  EXPECT_EQ(p.colour_rgb, (std::array<uint8_t, 3>{255, 255, 255}));
  EXPECT_EQ(p.colour_tolerance, 40);
}

TEST(FilterDriver, TilePointsFromTheEnvironmentText) {
  struct Case {
    const char* text;
    uint64_t value;
  };
  // Text that is refused gives the default of 10,000,000 instead of an error. A leading plus sign
  // is accepted, but a leading space, an exponent or a bare sign is not. 999 is refused and 1000
  // is taken; at the other end UINT64_MAX is still taken, while twenty nines overflow 64 bits and
  // fall back.
  const Case cases[] = {
      {nullptr, 10'000'000},
      {"", 10'000'000},
      {"999", 10'000'000},
      {"-5", 10'000'000},
      {"1e6", 10'000'000},
      {" 2000", 10'000'000},
      {"+1000", 1000},
      {"1000", 1000},
      {"+", 10'000'000},
      {"99999999999999999999", 10'000'000},
      {"18446744073709551615", UINT64_MAX},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_tile_points(c.text), c.value) << (c.text ? c.text : "null");
}

TEST(FilterDriver, CandidateRules) {
  const Region whole = whole_plane_region();
  // The whole-plane region must not limit height either, hence the absurd z.
  EXPECT_TRUE(region_matches_point(whole, 9e11, -9e11, 1e30));
  const std::vector<uint8_t> flags = {1, 0, 1};
  const ClassMask m = class_visibility(flags);
  EXPECT_EQ(m[0], 1);
  EXPECT_EQ(m[1], 0);
  EXPECT_EQ(m[200], 1);  // beyond the table: visible
}

// A regular field of points, plus one isolated point per 10 m cell.
Scene field(double size) {
  // Points stand 10 m apart and 30 m above flat ground, so a search radius of 2 m finds no
  // neighbour for them. field(200) has 20 × 20 = 400 of these, labelled Noise, which gives the
  // tests an exact expected answer.
  Scene s;
  Jitter j;
  test::add_ground(
      s, 0, 0, size, size, 1.0, [](double, double) { return 0.0; }, j);
  for (double y = 5; y < size; y += 10) {
    for (double x = 5; x < size; x += 10) s.add(x + 0.3, y + 0.3, 30.0, Truth::Noise);
  }
  return s;
}

TEST(FilterDriver, TiledRunEqualsOneCallForALocalTool) {
  const Scene s = field(200);
  const std::vector<uint32_t> cand = s.all();
  int calls = 0;
  // The search radius of 2 m is smaller than the 6 m overlap, so a point owned by a tile has its
  // whole neighbourhood inside the widened tile. That is what makes the tiled marks equal to those
  // of one call; a tool that looks further than the overlap gives no such guarantee.
  const TileCallback noise = [&](std::span<const uint32_t> tile, const ProgressSink& sink) {
    ++calls;
    return find_radius_noise(s.positions, tile, 2.0, 3, sink);
  };
  ProgressCells cells;
  // A tile size equal to the candidate count, with no limit on the edge, makes this the untiled
  // reference.
  const MarkResult one = run_tiled(s.positions, cand, 6.0, noise, {cand.size(), INFINITY}, cells);
  ASSERT_TRUE(one);
  EXPECT_EQ(calls, 1);
  calls = 0;
  const MarkResult tiled = run_tiled(s.positions, cand, 6.0, noise, {1000, INFINITY}, cells);
  ASSERT_TRUE(tiled);
  EXPECT_GT(calls, 20);
  EXPECT_EQ(*tiled, *one);
  EXPECT_EQ(*tiled, s.of(Truth::Noise));
  // The same cells served the one-call run before, so equality here also means that the total is
  // set afresh for each run and not added up.
  EXPECT_EQ(cells.total.load(), static_cast<uint64_t>(calls));
}

TEST(FilterDriver, EveryPointBelongsToExactlyOneTile) {
  // Points on the tile boundaries, on the box edges, and a tile of only overlap points.
  Scene s = field(120);
  const std::vector<uint32_t> cand = s.all();
  std::vector<int> seen(cand.size(), 0);
  // Marks everything it is given, overlap points included. The result can equal the candidates
  // only if the driver drops marks on points a tile merely borrows, keeps those on points it owns,
  // and returns them in order.
  const TileCallback all = [&](std::span<const uint32_t> tile, const ProgressSink&) {
    return MarkResult(std::vector<uint32_t>(tile.begin(), tile.end()));
  };
  ProgressCells cells;
  const MarkResult r = run_tiled(s.positions, cand, 6.0, all, {1000, INFINITY}, cells);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, cand);
  // N = T runs as one call, N = T + 1 is tiled.
  int calls = 0;
  const TileCallback count = [&](std::span<const uint32_t>, const ProgressSink&) {
    ++calls;
    return MarkResult(std::vector<uint32_t>{});
  };
  ASSERT_TRUE(run_tiled(s.positions, cand, 6.0, count, {cand.size(), INFINITY}, cells));
  EXPECT_EQ(calls, 1);
  calls = 0;
  ASSERT_TRUE(run_tiled(s.positions, cand, 6.0, count, {cand.size() - 1, INFINITY}, cells));
  EXPECT_GT(calls, 1);
}

TEST(FilterDriver, WideSparseSetIsTiledByArea) {
  // Few points over a wide area: the points alone would make one call, but a detector
  // with a grid cap must never see more than its extent.
  Scene s;
  // 41 points along a diagonal, filling a box of 4000 m × 1480 m.
  for (int k = 0; k <= 40; ++k) s.add(100.0 * k, 37.0 * k, 0.0, Truth::Ground);
  double widest = 0;
  const TileCallback measure = [&](std::span<const uint32_t> tile, const ProgressSink&) {
    // Starting from infinities means an empty tile would give minus infinity, which the max below
    // ignores.
    float lo = INFINITY, hi = -INFINITY;
    for (uint32_t id : tile) {
      lo = std::min(lo, s.positions[id].x);
      hi = std::max(hi, s.positions[id].x);
    }
    widest = std::max(widest, double{hi - lo});
    return MarkResult(std::vector<uint32_t>(tile.begin(), tile.end()));
  };
  ProgressCells cells;
  const MarkResult r = run_tiled(s.positions, s.all(), 20.0, measure, {kDefaultTilePoints, 1000.0}, cells);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, s.all());
  // The cap applies to the widened tile, overlap included, because the callback measures all the
  // points it receives.
  EXPECT_LE(widest, 1000.0);
  EXPECT_GT(cells.total.load(), 1u);
  // A cap so small that the tiles would exceed 10,000.
  const MarkResult too_many =
      run_tiled(s.positions, s.all(), 1.0, measure, {kDefaultTilePoints, 20.0}, cells);
  // Even without overlap, 20 m tiles over 4000 m × 1480 m would be 200 × 74 = 14,800.
  ASSERT_FALSE(too_many);
  EXPECT_EQ(too_many.err().text, "範囲が広すぎて、区画に分けきれません。範囲を絞ってください");
}

TEST(FilterDriver, CancelStopsWithinOneTileAndFailuresEndTheRun) {
  const Scene s = field(200);
  ProgressCells cells;
  int calls = 0;
  // Plays a tool that polls its sink: a false return means the user cancelled, and the tool
  // answers with the cancel text. The driver must pass that on and start no further tile, so the
  // count stays at 1. The counter is a plain int, so these callbacks rely on not being run
  // concurrently.
  const TileCallback cancel_first = [&](std::span<const uint32_t>, const ProgressSink& sink) {
    ++calls;
    cells.cancel = true;  // the UI presses 中断 while the first tile runs
    if (!sink(0, 0)) return MarkResult(Error{kCancelledText});
    return MarkResult(std::vector<uint32_t>{});
  };
  const MarkResult r = run_tiled(s.positions, s.all(), 6.0, cancel_first, {1000, INFINITY}, cells);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.err().text, kCancelledText);
  EXPECT_EQ(calls, 1);

  // New cells, because this test raised the cancel flag in the first set and does not lower it
  // again.
  ProgressCells fresh;
  calls = 0;
  const TileCallback fail_third = [&](std::span<const uint32_t> tile, const ProgressSink&) {
    if (++calls == 3) return MarkResult(Error{"だめ"});
    return MarkResult(std::vector<uint32_t>(tile.begin(), tile.end()));
  };
  const MarkResult f = run_tiled(s.positions, s.all(), 6.0, fail_third, {1000, INFINITY}, fresh);
  ASSERT_FALSE(f);
  EXPECT_EQ(f.err().text, "だめ");
}

TEST(FilterDriver, RefusalsBeforeRunning) {
  PointCloud c = field(50).cloud(1);
  const ClassMask visible = all_classes_mask();
  ProgressCells cells;
  FilterParams p;
  struct Case {
    FilterKind kind;
    const char* text;
  };
  const Case cases[] = {
      {FilterKind::Chain, "内部の呼び出しが正しくありません"},
      {FilterKind::FeatureChain, "内部の呼び出しが正しくありません"},
      {FilterKind::Review, "分類2（地面）の点がありません。先に地面の分類をしてください"},
      {FilterKind::Building, "分類2（地面）の点がありません。先に地面の分類をしてください"},
      {FilterKind::Colour, "このファイルには色がありません"},
  };
  // The cloud has neither ground nor colours at this point, so each kind meets its own refusal.
  // The chain kinds are refused here whatever the cloud holds.
  for (const Case& k : cases) {
    const MarkResult r = run_filter_with(c, k.kind, p, std::nullopt, visible, cells, 1000);
    ASSERT_FALSE(r) << int(k.kind);
    EXPECT_EQ(r.err().text, k.text) << int(k.kind);
  }
  // Ground that is hidden does not count; the band is checked before the ground.
  c.classes[7] = 2;
  // Point 7 is now the ground that the first refusals lacked, and hiding class 2 must bring the
  // same refusal back.
  ClassMask no_ground = visible;
  no_ground[2] = 0;
  EXPECT_EQ(run_filter_with(c, FilterKind::Wire, p, std::nullopt, no_ground, cells, 1000).err().text,
            "分類2（地面）の点がありません。先に地面の分類をしてください");
  p.band_min = 1.0;
  p.band_max = 0.5;
  EXPECT_EQ(run_filter_with(c, FilterKind::HeightBand, p, std::nullopt, visible, cells, 1000).err().text,
            "高さの範囲が正しくありません（最小が最大より大きい）");
  // Every comparison with NaN is false, so a plain "min > max" test would let this through. Ground
  // is hidden as well, which shows that the band's message wins.
  p.band_max = NAN;
  EXPECT_EQ(run_filter_with(c, FilterKind::HeightBand, p, std::nullopt, no_ground, cells, 1000).err().text,
            "高さの範囲が正しくありません（最小が最大より大きい）");
}

TEST(FilterDriver, ColourRule) {
  PointCloud c;
  c.positions = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
  c.classes = {1, 1, 1, 1};
  c.has_colour = true;
  c.colours = {Rgba{255, 255, 255, 255}, Rgba{250, 255, 255, 255},
               Rgba{200, 255, 255, 255}};  // point 3: none
  FilterParams p;
  ProgressCells cells;
  const ClassMask visible = all_classes_mask();
  // The target is white with a tolerance of 40. Point 1 is off by 5 in red and matches, point 2 is
  // off by 55 and does not, and point 3 has no entry in the colour table and does not match
  // either.
  EXPECT_EQ(*run_filter_with(c, FilterKind::Colour, p, std::nullopt, visible, cells, 1000),
            (std::vector<uint32_t>{0, 1}));
  p.colour_tolerance = 0;
  p.colour_invert = 1;
  // With tolerance 0 only point 0 matches. Inverting marks the rest, including point 3, so a
  // missing colour counts as "not this colour".
  EXPECT_EQ(*run_filter_with(c, FilterKind::Colour, p, std::nullopt, visible, cells, 1000),
            (std::vector<uint32_t>{1, 2, 3}));
}

TEST(FilterDriver, DuplicatesTablesAndVisibility) {
  PointCloud c;
  c.positions = {{0, 0, 0}, {0, 0, 0}, {5, 5, 5}, {5, 5, 5}};
  c.classes = {1, 2, 1, 7};  // point 3 is hidden below
  ClassMask visible = all_classes_mask();
  visible[7] = 0;
  FilterParams p;
  ProgressCells cells;
  // Equal tables: hidden classes never count.
  EXPECT_EQ(*run_filter_with(c, FilterKind::Duplicates, p, std::nullopt, visible, cells, 1000),
            std::vector<uint32_t>{1});
  // Different tables: check class 1 against class 7, hidden or not.
  p.dup_check_classes.fill(0);
  p.dup_check_classes[1] = 1;
  p.dup_compare_classes.fill(0);
  p.dup_compare_classes[7] = 1;
  // Points 0 and 2 are checked. Point 0 coincides only with class 2, which is not compared, while
  // point 2 coincides with point 3 of class 7.
  EXPECT_EQ(*run_filter_with(c, FilterKind::Duplicates, p, std::nullopt, visible, cells, 1000),
            std::vector<uint32_t>{2});
}

TEST(FilterDriver, TargetRangeLimitsTheCandidates) {
  const Scene s = field(100);
  const PointCloud c = s.cloud();
  ProgressCells cells;
  // Cuts the field at x = 50, between the isolated columns at 45.3 and 55.3.
  const Region left{std::nullopt, std::nullopt, RectangleShape{-1, -1, 50, 101}, true};
  FilterParams p;
  p.noise_radius = 2.0;
  p.noise_min_count = 3;
  const MarkResult r = run_filter_with(c, FilterKind::RadiusNoise, p, left, all_classes_mask(), cells, 1000);
  ASSERT_TRUE(r);
  for (uint32_t id : *r) EXPECT_LE(s.positions[id].x, 50.0f);
  EXPECT_EQ(r->size(), 50u);  // the 5 × 10 isolated points on the left
}

TEST(FilterDriver, TiledAutoGroundRunMatchesTheUntiledOne) {
  Scene s;
  Jitter j;
  test::add_ground(
      s, 0, 0, 160, 90, 0.7, [](double x, double y) { return 0.02 * x + 0.01 * y; }, j);
  // The base height is the sloping plane's value at the middle of the house, (78, 36): 1.56 + 0.36
  // = 1.92.
  test::add_box_building(s, 70, 30, 16, 12, 0.02 * 78 + 0.01 * 36, 6.0, 0.7, j);
  for (int k = 0; k < 10; ++k) s.add(8 + 15 * k, 80 - 7 * k, 60, Truth::Noise);
  const PointCloud c = s.cloud();
  ProgressCells cells;
  const MarkResult one = run_filter_with(c, FilterKind::AutoGround, FilterParams{}, std::nullopt,
                                         all_classes_mask(), cells, kDefaultTilePoints);
  // Only the tile size differs from the run above. The cells are shared, so the total checked
  // below belongs to this second run.
  const MarkResult tiled = run_filter_with(c, FilterKind::AutoGround, FilterParams{}, std::nullopt,
                                           all_classes_mask(), cells, 5000);
  ASSERT_TRUE(one && tiled);
  EXPECT_GT(cells.total.load(), 1u);
  // Radius noise and the opening are local, and the 20 m overlap exceeds the 18 m window:
  // on this ground the tiles agree with one call. (Kind 8's statistical noise step depends
  // on each tile's own statistics, so it need not.)
  EXPECT_EQ(*tiled, *one);
  // The binary search needs the marks in ascending order.
  for (uint32_t id : s.of(Truth::Noise)) EXPECT_TRUE(std::binary_search(one->begin(), one->end(), id));
}

TEST(FilterDriver, RunThatWouldNotFitInMemoryIsRefusedBeforeAnyTile) {
  const Scene s = field(200);
  const std::vector<uint32_t> cand = s.all();
  int calls = 0;
  const TileCallback count = [&](std::span<const uint32_t>, const ProgressSink&) {
    ++calls;
    return MarkResult(std::vector<uint32_t>{});
  };
  const uint64_t n = cand.size();
  struct Case {
    uint64_t tile_points, available;
    bool fits;
  };
  // One call needs n × 100 bytes; tiles of 1000 need their largest widened tile × 100
  // plus the driver's 8 bytes per candidate.
  const Case cases[] = {{n, n * 100, true},
                        {n, n * 100 - 1, false},
                        {1000, n * 100, true},
                        {1000, 1000 * 100, false},
                        {1000, UINT64_MAX, true}};
  // The second case is one byte short for a single call. The fourth allows exactly 1000 points ×
  // 100 bytes, which leaves nothing for the overlap or the driver's own share. An available amount
  // of UINT64_MAX must count as plenty and not wrap round.
  for (const Case& c : cases) {
    calls = 0;
    ProgressCells cells;
    const TilingLimits limits{
        .tile_points = c.tile_points, .bytes_per_tile_point = 100, .available_memory = c.available};
    const MarkResult r = run_tiled(s.positions, cand, 6.0, count, limits, cells);
    EXPECT_EQ(static_cast<bool>(r), c.fits) << c.tile_points << " " << c.available;
    if (c.fits) continue;
    // A refusal has to come before the first tile, not after part of the work is done.
    EXPECT_EQ(calls, 0);
    EXPECT_NE(r.err().text.find("メモリが足りないため、この処理を始められません（約"), std::string::npos)
        << r.err().text;
  }
  // The amount is in decimal gigabytes with one decimal: 2,345,000,000 bytes read as 2.3, where
  // units of 2^30 would give 2.2.
  EXPECT_EQ(filter_memory_error_text(2'345'000'000),
            "メモリが足りないため、この処理を始められません（約2.3 "
            "GB必要です）。ほかのアプリを閉じるか、範囲を絞って"
            "から、もう一度お試しください");
}

TEST(FilterDriver, TilingLimitsKeepTheSlopeGridsInside) {
  const FilterParams p;
  const TilingLimits g = tiling_limits(FilterKind::Ground, p, kDefaultTilePoints);
  // The ground kind needs a limit on tile extent as well as on points, since a sparse cloud can
  // spread few points over a wide box.
  EXPECT_LE(g.max_tile_edge, 3800.0);
  // The caller's tile size is passed through unchanged for this kind.
  EXPECT_EQ(tiling_limits(FilterKind::RadiusNoise, p, 5000).tile_points, 5000u);
}

}  // namespace
}  // namespace zelphar
