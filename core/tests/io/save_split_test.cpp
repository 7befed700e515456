/*
 * Checks that one pass over a LAS source can feed several destinations with the same result as
 * separate saves, and what stays on disk when a destination is refused, the progress callback
 * cancels or the input does not fit. Source points come first and imported sets follow in a single
 * index range, and the class and route lists are both indexed by it. A route entry is the position
 * of the destination that receives the point, or kNoSplitTarget to leave it out.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/files.h"
#include "support/temp_dir.h"
#include "zelphar/save.h"

namespace zelphar {
namespace {

namespace fs = std::filesystem;

const std::string kSimpleLas = std::string(ZELPHAR_TESTDATA_DIR) + "/las/laspy/simple.las";  // 1065 points
const std::string kAutzenLas = std::string(ZELPHAR_TESTDATA_DIR) + "/las/laspy/autzen.las";  // 24 of class 2
// Two points held in memory and 24 read again from a file bring the total to 1065 + 26 = 1091, the
// length the class and route lists need when both sets are passed.
constexpr size_t kSourcePoints = 1065, kImported = 2 + 24, kTotal = kSourcePoints + kImported;

// Covers both forms of import: a set that owns its points in memory, and one that names a file and
// the classes to take from it. Their order here is their order in the index range.
std::vector<ImportedSet> two_imports() {
  auto points = std::make_shared<ImportedPoints>();
  points->world = {{637000, 850000, 500}, {637001, 850001, 501}};
  ImportedSet held;
  held.point_count = 2;
  held.points = points;
  ImportedSet reread;
  reread.source_path = kAutzenLas;
  // Only class 2 is taken from the file, which is why the count below is 24 and not the file's
  // full number of points.
  reread.class_mask[2] = true;
  reread.point_count = 24;
  return {held, reread};
}

// Names starting with a dot are listed as well, so a leftover temporary cannot hide. Sorting
// allows comparison with literal lists.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// Every file of one pass holds exactly the bytes its own save with the matching mask
// writes, imported points included, LAS and LAZ alike.
TEST(SaveSplit, EachFileEqualsItsOwnSave) {
  const test::TempDir tmp("save_split");
  const fs::path& dir = tmp.path();
  const std::vector<ImportedSet> sets = two_imports();
  std::vector<uint8_t> classes(kTotal), route(kTotal);
  for (size_t i = 0; i < kTotal; ++i) {
    // Classes run from 1 to 7 and every fifth point goes nowhere: index 4 is dropped, 5 goes to
    // file 2 and 6 to file 0.
    classes[i] = static_cast<uint8_t>(1 + i % 7);
    route[i] = i % 5 == 4 ? kNoSplitTarget : static_cast<uint8_t>(i % 3);
  }
  // Compressed and plain outputs share one pass, and the upper-case extension must count as LAZ.
  const std::vector<fs::path> split{dir / "a.laz", dir / "b.las", dir / "c.LAZ"};
  uint64_t last_done = 0;
  const SplitSaveOutcome out =
      save_las_split_from_source(kSimpleLas, split, classes, route, sets, [&](uint64_t done, uint64_t) {
        last_done = done;
        return true;
      });
  ASSERT_FALSE(out.failure) << out.failure->text;
  ASSERT_EQ(out.written.size(), 3u);
  // Progress counts points passed over, dropped ones included, so it ends at 1091 although fewer
  // are written.
  EXPECT_EQ(last_done, kTotal);
  uint64_t points = 0;
  for (size_t k = 0; k < split.size(); ++k) {
    SCOPED_TRACE(k);
    std::vector<uint8_t> mask(kTotal);
    // Selects what the split sent to file k. kNoSplitTarget equals none of the indexes, so dropped
    // points stay out of all the separate saves.
    for (size_t i = 0; i < kTotal; ++i) mask[i] = route[i] == k;
    // The extension is copied so that the separate save uses the same encoding; otherwise the
    // bytes could not match.
    const fs::path alone = dir / ("alone_" + std::to_string(k) + split[k].extension().string());
    auto r = save_las_from_source(kSimpleLas, alone, classes, &mask, sets, no_progress());
    ASSERT_TRUE(r.ok()) << r.err().text;
    EXPECT_EQ(out.written[k], *r);
    EXPECT_EQ(test::read_bytes(split[k]), test::read_bytes(alone));
    points += *r;
  }
  // Indexes 4, 9 and so on up to 1089 are dropped, 218 in all, so the files together hold 873
  // points.
  EXPECT_EQ(points, kTotal - kTotal / 5);
}

// Files go in place in order: a destination refused before the pass, or taken while it
// runs, keeps the files before it and writes none after, and no temporary file stays.
TEST(SaveSplit, ARefusedDestinationKeepsTheFilesBeforeIt) {
  const test::TempDir tmp("save_split");
  const fs::path& dir = tmp.path();
  std::vector<uint8_t> classes(kTotal, 2), route(kTotal);
  // The routes name three files even in the case with two destinations; there the taken first name
  // must still be the error reported.
  for (size_t i = 0; i < kTotal; ++i) route[i] = static_cast<uint8_t>(i % 3);
  const std::vector<ImportedSet> sets = two_imports();
  // The unnamed stream closes at the end of the statement, so the content is on disk before the
  // first pass.
  std::ofstream(dir / "taken.las") << "mine";
  struct Case {
    const char* name;
    std::vector<std::string> destinations;
    std::string appears_during;  // a file another program makes while the pass runs
    // Number of files published before the failure.
    size_t written;
    std::string text;
    // Everything in the folder afterwards, in the sorted order names_in returns.
    std::vector<std::string> after;
  };
  const Case cases[] = {
      {"taken before",
       {"a.las", "taken.las", "c.las"},
       "",
       1,
       "保存先は既に存在します",
       {"a.las", "taken.las"}},
      {"bad extension",
       {"a.las", "b.las", "c.xyz"},
       "",
       2,
       "保存先の拡張子は.lasまたは.lazにしてください",
       {"a.las", "b.las", "taken.las"}},
      {"taken first", {"taken.las", "b.las"}, "", 0, "保存先は既に存在します", {"taken.las"}},
      {"appears during the pass",
       {"a.las", "b.las", "c.las"},
       "b.las",
       1,
       "保存先は既に存在します",
       {"a.las", "b.las", "taken.las"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<fs::path> destinations;
    for (const std::string& d : c.destinations) destinations.push_back(dir / d);
    const SplitSaveOutcome out =
        save_las_split_from_source(kSimpleLas, destinations, classes, route, sets, [&](uint64_t, uint64_t) {
          // Creates the file on the first progress call, when the pass is already running, so a
          // check made only at the start would miss it. The exists test keeps later calls from
          // rewriting it.
          if (!c.appears_during.empty() && !fs::exists(dir / c.appears_during))
            std::ofstream(dir / c.appears_during) << "other program";
          return true;
        });
    ASSERT_TRUE(out.failure);
    EXPECT_EQ(out.failure->text, c.text);
    EXPECT_EQ(out.written.size(), c.written);
    EXPECT_EQ(names_in(dir), c.after);
    EXPECT_EQ(test::read_text(dir / "taken.las"), "mine");
    if (!c.appears_during.empty()) {
      EXPECT_EQ(test::read_text(dir / c.appears_during), "other program");
    }
    // Clears published files so that the next case starts with taken.las alone. The file made
    // during the pass is left, which works because that case is last in the table; a case added
    // after it would find b.las in place.
    for (const std::string& name : c.after)
      if (name != "taken.las" && name != c.appears_during) fs::remove(dir / name);
  }
}

// A cancel or a bad source writes nothing at all.
TEST(SaveSplit, CancelAndBadInputWriteNothing) {
  const test::TempDir tmp("save_split");
  const fs::path& dir = tmp.path();
  const std::vector<fs::path> two{dir / "a.laz", dir / "b.laz"};
  // No sets are imported here, so full lists have 1065 entries. Five routes are too few.
  const std::vector<uint8_t> classes(kSourcePoints, 2), route(kSourcePoints, 1), short_route(5, 0);
  SplitSaveOutcome cancelled = save_las_split_from_source(kSimpleLas, two, classes, route, {},
                                                          [](uint64_t, uint64_t) { return false; });
  ASSERT_TRUE(cancelled.failure);
  EXPECT_EQ(cancelled.failure->text, kSaveCancelledText);
  SplitSaveOutcome short_list =
      save_las_split_from_source(kSimpleLas, two, classes, short_route, {}, no_progress());
  ASSERT_TRUE(short_list.failure);
  EXPECT_EQ(short_list.failure->text, "書き出す点の指定が点数と一致しません");
  // Every point goes to the second file: the first has nothing to hold, so neither is kept.
  SplitSaveOutcome empty_first =
      save_las_split_from_source(kSimpleLas, two, classes, route, {}, no_progress());
  ASSERT_TRUE(empty_first.failure);
  EXPECT_EQ(empty_first.failure->text, kSaveNothingText);
  EXPECT_TRUE(empty_first.written.empty());
  // Checked once after all three failures. In the last one b.laz had all 1065 points to hold and
  // still must not appear.
  EXPECT_EQ(names_in(dir), std::vector<std::string>{});
}

}  // namespace
}  // namespace zelphar
