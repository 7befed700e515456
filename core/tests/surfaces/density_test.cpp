/*
 * Checks the density grid from its making to its report on clouds small enough to work out by
 * hand. Most tests build a grid with density_grid and pass it on to the cell mask, the statistics
 * or the CSV text. Cells are stored row by row from the lowest y, so the cell at a row and column
 * is found at row * ncols + column. The last test covers only the writing of the report file.
 */
#include "zelphar/density.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "support/files.h"
#include "support/scenes.h"
#include "support/temp_dir.h"

namespace zelphar {
namespace {

using test::ClassedPoints;

ClassMask all_flags() {
  ClassMask m;
  m.fill(1);
  return m;
}

// A 3 x 3 ring of cells with points around an empty centre cell, inside a 5 x 5 box made
// by two corner points.
ClassedPoints ring() {
  // The corner points lie in cells (0, 0) and (4, 4), which makes the grid 5 x 5 and leaves empty
  // cells between the ring and the border. With the eight points of the ring that gives ten
  // points, each alone in its cell.
  ClassedPoints c;
  c.add(0.5f, 0.5f, 1);
  c.add(4.5f, 4.5f, 1);
  for (int r = 1; r <= 3; ++r)
    for (int col = 1; col <= 3; ++col)
      if (r != 2 || col != 2) c.add(col + 0.5f, r + 0.5f, 2);
  return c;
}

TEST(DensityGrid, Errors) {
  ClassedPoints c;
  c.add(0, 0, 0, 5);
  const double nan = std::nan("");
  // Zero, a negative size, NaN and infinity must all give the same message.
  for (double bad : {0.0, -1.0, nan, HUGE_VAL}) {
    auto g = density_grid(c.positions, c.classes, all_flags(), std::nullopt, bad, no_progress());
    ASSERT_FALSE(g);
    EXPECT_EQ(g.err().text, kBadCellText);
  }
  // The only point has class 5, so a mask that lets just class 2 through leaves nothing to count.
  ClassMask only2{};
  only2[2] = 1;
  auto hidden = density_grid(c.positions, c.classes, only2, std::nullopt, 1, no_progress());
  ASSERT_FALSE(hidden);
  EXPECT_EQ(hidden.err().text, kNoTargetPointsText);
  Region far{std::nullopt, std::nullopt, RectangleShape{100, 100, 200, 200}, true};
  auto outside = density_grid(c.positions, c.classes, all_flags(), far, 1, no_progress());
  ASSERT_FALSE(outside);
  EXPECT_EQ(outside.err().text, kNoTargetPointsText);

  ClassedPoints wide;
  wide.add(0, 0, 0);
  // From 0 to 2000.5 takes 2001 columns and from 0 to 1999.5 takes 2000 rows, 4,002,000 cells in
  // all, which is refused. With x at 1999.5 the grid has exactly 4,000,000 cells and is accepted.
  wide.add(2000.5f, 1999.5f, 0);
  auto big = density_grid(wide.positions, wide.classes, all_flags(), std::nullopt, 1, no_progress());
  ASSERT_FALSE(big);
  EXPECT_EQ(big.err().text, "格子が多すぎます（2001×2000）。格子を大きくしてください");
  wide.positions[1].x = 1999.5f;
  EXPECT_TRUE(density_grid(wide.positions, wide.classes, all_flags(), std::nullopt, 1, no_progress()));

  int calls = 0;
  const ProgressSink stop_in_pass2 = [&](uint64_t done, uint64_t total) {
    ++calls;
    // Returning false asks for a stop. The first report lies below half of the total and passes;
    // the second does not and ends the work, hence two calls.
    return done < total / 2;
  };
  auto cancelled = density_grid(c.positions, c.classes, all_flags(), std::nullopt, 1, stop_in_pass2);
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.err().text, kCancelledText);
  EXPECT_EQ(calls, 2);
}

TEST(DensityGrid, OriginSizeCountsAndMeans) {
  ClassedPoints c;
  c.add(-0.5f, 0.0f, 1);
  c.add(-0.25f, 0.5f, 3);
  c.add(2.0f, 1.0f, 7);  // exactly on max x: last column
  auto g = density_grid(c.positions, c.classes, all_flags(), std::nullopt, 1, no_progress());
  ASSERT_TRUE(g);
  // The origin is rounded down to a multiple of the cell size, so the lowest x of -0.5 gives -1.
  // The highest x of 2.0 then falls in column 2 - (-1) = 3, which makes four columns.
  EXPECT_EQ(g->origin_x, -1.0);
  EXPECT_EQ(g->origin_y, 0.0);
  EXPECT_EQ(g->ncols, 4u);
  EXPECT_EQ(g->nrows, 2u);
  EXPECT_EQ(g->counts[0], 2u);
  // The heights 1 and 3 share this cell, so the mean is 2. An empty cell, as checked below, has
  // mean 0.
  EXPECT_EQ(g->mean_z[0], 2.0f);
  EXPECT_EQ(g->counts[1 * 4 + 3], 1u);
  EXPECT_EQ(g->mean_z[1], 0.0f);

  // The first value is a lower height limit: 1.5 drops the point at height 1 and keeps the one at
  // height 3 in the same cell.
  Region lower_band{1.5, std::nullopt, RectangleShape{-10, -10, 10, 10}, true};
  auto banded = density_grid(c.positions, c.classes, all_flags(), lower_band, 1, no_progress());
  ASSERT_TRUE(banded);
  EXPECT_EQ(banded->origin_x, -1.0);
  EXPECT_EQ(banded->counts[0], 1u);
}

TEST(DensityCells, EnclosedEmptyCellCountsBorderDoesNot) {
  ClassedPoints c = ring();
  auto g = density_grid(c.positions, c.classes, all_flags(), std::nullopt, 1, no_progress());
  ASSERT_TRUE(g);
  ASSERT_EQ(g->ncols, 5u);
  const std::vector<uint8_t> mask = density_counted_cells(*g, std::nullopt);
  EXPECT_EQ(mask[2 * 5 + 2], 1);  // enclosed
  EXPECT_EQ(mask[0 * 5 + 1], 0);  // empty at the border
  EXPECT_EQ(mask[0], 1);          // holds a point

  const DensityStats s = density_stats(*g, 0.5, std::nullopt);
  // Ten cells with a point and the enclosed empty one make 11. Only the empty one, with density 0,
  // lies below 0.5. The lowest and mean density are still 1, because they are taken over filled
  // cells only.
  EXPECT_EQ(s.cells, 11u);
  EXPECT_EQ(s.filled, 10u);
  EXPECT_EQ(s.points, 10u);
  EXPECT_EQ(s.below, 1u);
  EXPECT_EQ(s.min_density, 1);
  EXPECT_EQ(s.max_density, 1);
  EXPECT_EQ(s.mean_density, 1);
  EXPECT_EQ(density_stats(*g, 0, std::nullopt).below, 0u);

  // Inside region: no fill; empty cells count when their centre is inside the shape.
  Region inside{std::nullopt, std::nullopt, RectangleShape{0, 0, 2, 5}, true};
  // The centre of column 1 is at x = 1.5, inside the rectangle that ends at 2; that of column 3 is
  // at 3.5, outside it.
  const std::vector<uint8_t> in = density_counted_cells(*g, inside);
  EXPECT_EQ(in[0 * 5 + 1], 1);
  EXPECT_EQ(in[0 * 5 + 3], 0);
  // Outside region: border-joined empties stay out; the enclosed one counts only when its
  // centre lies outside the shape.
  Region outside{std::nullopt, std::nullopt, RectangleShape{2, 2, 3, 3}, false};
  // The centre (2.5, 2.5) lies inside the excluded square from 2 to 3, so the enclosed cell drops
  // out.
  EXPECT_EQ(density_counted_cells(*g, outside)[2 * 5 + 2], 0);
  Region outside_far{std::nullopt, std::nullopt, RectangleShape{40, 40, 50, 50}, false};
  EXPECT_EQ(density_counted_cells(*g, outside_far)[2 * 5 + 2], 1);
  EXPECT_EQ(density_counted_cells(*g, outside_far)[0 * 5 + 1], 0);
}

// The one cell counts because its centre is inside the region, but it holds no point. The
// densities must then be 0, not the result of a division by zero.
TEST(DensityStats, NoFilledCountedCell) {
  DensityGrid g;
  g.ncols = g.nrows = 1;
  g.counts = {0};
  g.mean_z = {0};
  Region inside{std::nullopt, std::nullopt, RectangleShape{0, 0, 1, 1}, true};
  const DensityStats s = density_stats(g, 1, inside);
  EXPECT_EQ(s.cells, 1u);
  EXPECT_EQ(s.filled, 0u);
  EXPECT_EQ(s.min_density, 0);
  EXPECT_EQ(s.max_density, 0);
  EXPECT_EQ(s.mean_density, 0);
}

TEST(DensityCsv, LinesAxesAndEmptyCell) {
  ClassedPoints c = ring();
  auto g = density_grid(c.positions, c.classes, all_flags(), std::nullopt, 1, no_progress());
  ASSERT_TRUE(g);
  const Vec3d origin{1000, 2000, 50};
  const std::string csv = density_csv(*g, origin, 1.5, std::nullopt, false);
  const std::string header = "\xEF\xBB\xBF北(X),東(Y),標高の平均(Z),点数,点密度(点/m2),基準未満\r\n";
  ASSERT_EQ(csv.substr(0, header.size()), header);
  std::istringstream lines(csv.substr(header.size()));
  std::string first;
  std::getline(lines, first);
  // Cell (0, 0) has its centre at (0.5, 0.5) and mean height 1. With the origin added that gives
  // north 2000.5, east 1000.5 and height 51. Its density of 1 is below the limit of 1.5. getline
  // removes only the newline, so the carriage return stays.
  EXPECT_EQ(first, "2000.500,1000.500,51.000,1,1.000,はい\r");
  EXPECT_NE(csv.find("2002.500,1002.500,50.000,0,0.000,はい\r\n"), std::string::npos);  // enclosed empty
  // The last argument exchanges the two plan columns. With a limit of 0 no cell is below it, not
  // even the empty one.
  const std::string survey = density_csv(*g, origin, 0, std::nullopt, true);
  EXPECT_NE(survey.find("\r\n1000.500,2000.500,51.000,1,1.000,いいえ\r\n"), std::string::npos);
  EXPECT_EQ(survey.find("はい"), std::string::npos);
  size_t rows = 0;
  for (size_t p = 0; (p = csv.find("\r\n", p)) != std::string::npos; p += 2) ++rows;
  // One header line and one line for each of the 11 counted cells.
  EXPECT_EQ(rows, 1u + 11u);
}

TEST(DensityReport, WritesNewFileAndRefusesExisting) {
  const test::TempDir tmp("density");
  const std::filesystem::path& dir = tmp.path();
  const std::filesystem::path target = dir / "点密度.csv";
  ASSERT_TRUE(write_density_report(target, "first"));
  auto again = write_density_report(target, "second");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.err().text, "同じ名前のファイルがあります。別の名前にしてください（上書きはしません）");
  // The refusal must leave the first report's content as it was.
  EXPECT_EQ(test::read_text(target), "first");
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++entries;
  EXPECT_EQ(entries, 1u);  // no temporary file left behind
}

}  // namespace
}  // namespace zelphar
