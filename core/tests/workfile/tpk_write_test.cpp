/*
 * Tests saving a work file together with the files embedded in it, and opens results with the
 * reader to see that they can be read back. A save takes the work file, a list of embed requests
 * and a progress callback that can cancel it; write_work_file has a flag that chooses between a
 * new file and an overwrite. After a refused or cancelled save the tests look at the folder as
 * well as the error text: the target must be as it was and no temporary may remain. The last test
 * saves in child processes, so that a save can be killed midway.
 */
#include "zelphar/tpk_write.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <thread>

#include "os/folders.h"
#include "os/publish.h"
#include "os/spawn.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "support/work_files.h"
#include "zelphar/tpk_catalog.h"
#include "zelphar/tpk_ext.h"
#include "zelphar/tpk_read.h"
#include "zelphar/utf8.h"

namespace zelphar {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
constexpr bool kWindowsBuild = true;
#else
constexpr bool kWindowsBuild = false;
#endif
using test::read_bytes;
using test::rich_work_file;
using test::write_file;

// Repeatable test data. The product term repeats every 256 bytes; the shift adds one more every
// 8192 bytes, so neighbouring 8 KiB blocks differ. With seed 1, byte 0 is 1 and byte 8192 is 2.
std::vector<uint8_t> pattern_bytes(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 31 + seed + (i >> 13));
  return v;
}

// Counts the names directly inside the folder, dangling links included, so a temporary left behind
// shows up as one too many.
size_t entries_in(const fs::path& dir) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

// Receives bytes done and bytes in total. True means carry on, false cancels the save.
const ProgressSink kNoProgress = [](uint64_t, uint64_t) { return true; };

class TpkSave : public ::testing::Test {
 protected:
  test::TempDir tmp_{"tpksave"};
  const fs::path& dir_ = tmp_.path();
};

TEST_F(TpkSave, SavesOpensAndExtractsEveryEmbeddedFile) {
  // Three copy pieces: the copy's two buffers each take a piece while the other is hashed.
  const std::vector<uint8_t> big = pattern_bytes((16u << 20) + 12345, 1);
  write_file(dir_ / "source.las", big);
  write_file(dir_ / "empty.txt", std::string());
  const std::vector<EmbedRequest> embeds = {{"現場A.las", dir_ / "source.las"},
                                            {"empty.txt", dir_ / "empty.txt"}};
  std::vector<uint64_t> seen;
  uint64_t seen_total = 0;
  const ProgressSink progress = [&](uint64_t done, uint64_t total) {
    seen.push_back(done);
    seen_total = total;
    return true;
  };
  const WorkFile w = rich_work_file();
  ASSERT_TRUE(save_work_file_as_new(dir_ / "work.tqk", w, embeds, progress).ok());
  EXPECT_EQ(entries_in(dir_), 3u);  // no temporary file left
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), big.size());
  // The total covers the embedded data only, not the image or the catalogue fields; the empty file
  // adds nothing to it.
  EXPECT_EQ(seen_total, big.size());
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));

  // Catalogue bytes: count, then name length, name, data length, data, digest per entry.
  const std::vector<uint8_t> file = read_bytes(dir_ / "work.tqk");
  const std::vector<uint8_t> image = serialize_work_file(w);
  // The file begins with exactly the serialised image, and whatever follows it is compared as the
  // catalogue below.
  ASSERT_TRUE(std::equal(image.begin(), image.end(), file.begin()));
  std::vector<uint8_t> expected;
  auto put = [&](const void* p, size_t n) {
    expected.insert(expected.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
  };
  const uint32_t count = 2;
  put(&count, 4);
  for (size_t k = 0; k < 2; ++k) {
    const std::string& name = embeds[k].name;
    // The second entry has length 0 and no data bytes, but still carries a digest, that of empty
    // input.
    const std::vector<uint8_t> data = k == 0 ? big : std::vector<uint8_t>{};
    const uint32_t n = static_cast<uint32_t>(name.size());
    const uint64_t length = data.size(), digest = fnv1a64(data);
    put(&n, 4), put(name.data(), n), put(&length, 8), put(data.data(), data.size()), put(&digest, 8);
  }
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + static_cast<long>(image.size()), file.end()), expected);

  auto opened = read_work_file(dir_ / "work.tqk");
  ASSERT_TRUE(opened.ok()) << opened.err().text;
  ASSERT_EQ(opened->catalog.size(), 2u);
  EXPECT_EQ(opened->catalog[0].name, "現場A.las");
  EXPECT_EQ(opened->catalog[0].data_length, big.size());
  EXPECT_EQ(opened->catalog[1].data_length, 0u);
  // Serialising what was read gives the same image, so the body survives the round trip and the
  // catalogue does not leak into it.
  EXPECT_EQ(serialize_work_file(*opened), image);

  auto folder = prepare_extraction_folder(dir_ / "proc", opened->fingerprint);
  ASSERT_TRUE(folder.ok()) << folder.err().text;
  for (const WorkFileCatalogEntry& e : opened->catalog) {
    // Starting at 0 lets the empty entry pass whether or not its extraction calls the callback.
    uint64_t last = 0;
    ASSERT_TRUE(extract_embedded_file(dir_ / "work.tqk", e, *folder / e.name, [&](uint64_t d) {
                  last = d;
                  return true;
                }).ok());
    EXPECT_EQ(last, e.data_length);
  }
  EXPECT_EQ(read_bytes(*folder / "現場A.las"), big);
  EXPECT_TRUE(fs::is_empty(*folder / "empty.txt"));
  EXPECT_EQ(entries_in(*folder), 2u);
}

TEST_F(TpkSave, SaveWithoutEmbedsEndsWithAZeroCount) {
  ASSERT_TRUE(save_work_file_as_new(dir_ / "w.tqk", WorkFile{}, {}, kNoProgress).ok());
  std::vector<uint8_t> expected = serialize_work_file(WorkFile{});
  // Four zero bytes are the count. The reader also accepts a file that ends right after the body,
  // but the saver writes the count even when it is 0.
  expected.insert(expected.end(), 4, 0);
  EXPECT_EQ(read_bytes(dir_ / "w.tqk"), expected);
}

TEST_F(TpkSave, SaveAsNeverReplacesAnything) {
  write_file(dir_ / "taken.tqk", std::string("user's file"));
  fs::create_directory(dir_ / "folder.tqk");
  // The link's target does not exist, so a plain existence test, which follows links, would call
  // this name free.
  if (!test::make_link(dir_ / "nowhere", dir_ / "dangling.tqk")) GTEST_SKIP() << test::kNoLinksText;
  for (const char* name : {"taken.tqk", "folder.tqk", "dangling.tqk"}) {
    auto s = save_work_file_as_new(dir_ / name, WorkFile{}, {}, kNoProgress);
    ASSERT_FALSE(s.ok()) << name;
    EXPECT_EQ(s.err().text, kSaveTargetExistsText) << name;
  }
  EXPECT_EQ(read_bytes(dir_ / "taken.tqk"),
            std::vector<uint8_t>({'u', 's', 'e', 'r', '\'', 's', ' ', 'f', 'i', 'l', 'e'}));
  EXPECT_TRUE(fs::is_symlink(dir_ / "dangling.tqk"));
  // Nothing was written through the link either.
  EXPECT_FALSE(fs::exists(dir_ / "nowhere"));
  EXPECT_EQ(entries_in(dir_), 3u);
}

TEST_F(TpkSave, OverwriteReplacesOnlyAWorkFile) {
  write_file(dir_ / "empty.tqk", std::string());
  write_file(dir_ / "other.tqk", std::string("TPK2 not ours"));
  fs::create_directory(dir_ / "folder.tqk");
  // The only regular file here that overwrite may replace. The link below points at it and is
  // refused all the same: the name itself has to be a regular work file.
  ASSERT_TRUE(save_work_file_as_new(dir_ / "real.tqk", WorkFile{}, {}, kNoProgress).ok());
  if (!test::make_link(dir_ / "real.tqk", dir_ / "link.tqk")) GTEST_SKIP() << test::kNoLinksText;
  struct Case {
    const char* name;
    const char* error;
  };
  // "other.tqk" differs from a work file already in the fourth byte, "TPK2" instead of "TPK1". An
  // empty file is refused too, not treated as free to fill.
  const Case cases[] = {{"missing.tqk", kOverwriteMissingText},
                        {"empty.tqk", kOverwriteNotWorkFileText},
                        {"other.tqk", kOverwriteNotWorkFileText},
                        {"folder.tqk", kOverwriteNotWorkFileText},
                        {"link.tqk", kOverwriteNotWorkFileText}};
  for (const Case& c : cases) {
    auto s = save_work_file_overwrite(dir_ / c.name, rich_work_file(), {}, kNoProgress);
    ASSERT_FALSE(s.ok()) << c.name;
    EXPECT_EQ(s.err().text, c.error) << c.name;
  }
  // Two folders' worth of checks in one number: the missing target was not created, and none of
  // the refusals left a temporary.
  EXPECT_EQ(entries_in(dir_), 5u);

  // Replaced by a rename, not rewritten in place: a second name for the old file keeps
  // the old bytes.
  const std::vector<uint8_t> before = read_bytes(dir_ / "real.tqk");
  fs::create_hard_link(dir_ / "real.tqk", dir_ / "second_name");
  ASSERT_TRUE(save_work_file_overwrite(dir_ / "real.tqk", rich_work_file(), {}, kNoProgress).ok());
  EXPECT_EQ(read_bytes(dir_ / "second_name"), before);
  fs::remove(dir_ / "second_name");
  // The cloud state comes from rich_work_file(), so finding it shows that the new content is in
  // place.
  EXPECT_TRUE(read_work_file(dir_ / "real.tqk")->cloud_state.has_value());
  EXPECT_EQ(entries_in(dir_), 5u);
}

TEST_F(TpkSave, TargetWithoutFolderGoesToTheCurrentFolder) {
  const fs::path previous = fs::current_path();
  // The current folder belongs to the whole process. It is put back before the assertion, because
  // a failing ASSERT returns at once and would leave later tests in the temporary folder.
  fs::current_path(dir_);
  auto s = save_work_file_as_new("plain.tqk", WorkFile{}, {}, kNoProgress);
  fs::current_path(previous);
  ASSERT_TRUE(s.ok());
  EXPECT_TRUE(fs::exists(dir_ / "plain.tqk"));
}

TEST_F(TpkSave, EmbedChecksComeBeforeAnyFile) {
  write_file(dir_ / "a.las", std::string("a"));
  struct Case {
    std::vector<EmbedRequest> embeds;
    std::string error;
  };
  // The 65 requests all share one name, yet the error is the one for too many, so the count is
  // checked before duplicates. In the 400-byte case each 0xFF reads back as U+FFFD, three bytes in
  // UTF-8: 400 * 3 + 4 = 1204, over the reader's limit of 1000, although the name given has only
  // 404.
  const Case cases[] = {
      {std::vector<EmbedRequest>(65, {"a.las", dir_ / "a.las"}), kTooManyEmbedsText},
      {{{"con.las", dir_ / "a.las"}}, kEmbeddedNameText},
      {{{"../a.las", dir_ / "a.las"}}, kEmbeddedNameText},
      {{{"a.las", dir_ / "a.las"}, {"a.las", dir_ / "a.las"}}, kDuplicateEmbedText},
      {{{"a.las", dir_ / "a.las"}, {"A.LAS", dir_ / "a.las"}}, kDuplicateEmbedText},
      {{{std::string(400, '\xFF') + ".las", dir_ / "a.las"}}, kEmbeddedNameText},  // 1204 bytes as read
      // Not UTF-8: both names read back as "a\uFFFD.las".
      {{{"a\xE3\x81.las", dir_ / "a.las"}, {"a\xEF.las", dir_ / "a.las"}}, kDuplicateEmbedText},
  };
  for (const Case& c : cases) {
    auto s = save_work_file_as_new(dir_ / "w.tqk", WorkFile{}, c.embeds, kNoProgress);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.err().text, c.error);
    // Only a.las is there: neither the target nor a temporary was created.
    EXPECT_EQ(entries_in(dir_), 1u);
  }
  // The name is fine and only the source file is absent, so the error starts with the embedded
  // name to tell the user which one failed.
  auto missing =
      save_work_file_as_new(dir_ / "w.tqk", WorkFile{}, {{"gone.las", dir_ / "gone.las"}}, kNoProgress);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.err().text.rfind("gone.las: ", 0), 0u) << missing.err().text;  // then the system's text
  EXPECT_GT(missing.err().text.size(), std::string("gone.las: ").size());
  EXPECT_EQ(entries_in(dir_), 1u);
}

TEST_F(TpkSave, CancelAndChangingSourcesLeaveTheTargetAsItWas) {
  write_file(dir_ / "src.las", pattern_bytes(1000, 3));
  ASSERT_TRUE(save_work_file_as_new(dir_ / "old.tqk", WorkFile{}, {}, kNoProgress).ok());
  const std::vector<uint8_t> old = read_bytes(dir_ / "old.tqk");
  const std::vector<EmbedRequest> embeds = {{"src.las", dir_ / "src.las"}};

  // Both kinds of save go through the same two failures. A new target must not appear, and an
  // existing one must keep its bytes.
  for (bool overwrite : {false, true}) {
    const fs::path target = overwrite ? dir_ / "old.tqk" : dir_ / "new.tqk";
    auto cancelled = write_work_file(
        target, rich_work_file(), embeds, [](uint64_t, uint64_t) { return false; }, overwrite);
    ASSERT_FALSE(cancelled.ok());
    EXPECT_EQ(cancelled.err().text, kWorkFileCancelledText);
    auto grown = write_work_file(
        target, rich_work_file(), embeds,
        [&](uint64_t, uint64_t) {
          // The source grows by four bytes at each progress call, while the save is under way, so
          // it no longer matches the 1000 bytes the save started with.
          std::ofstream(dir_ / "src.las", std::ios::app) << "more";
          return true;
        },
        overwrite);
    ASSERT_FALSE(grown.ok());
    EXPECT_EQ(grown.err().text, "src.las が保存の途中で変わりました。もう一度保存してください");
    // Brings the source back to 1000 bytes, so the next round starts from the same state.
    write_file(dir_ / "src.las", pattern_bytes(1000, 3));
    EXPECT_EQ(read_bytes(dir_ / "old.tqk"), old);
    EXPECT_FALSE(fs::exists(dir_ / "new.tqk"));
    EXPECT_EQ(entries_in(dir_), 2u);  // src.las and old.tqk: no temporary file
  }
}

// Every case is one past a limit the reader enforces: the save must refuse it, naming the
// limit, rather than write a file that can never be opened again.
TEST_F(TpkSave, RefusesWhatCouldNotBeReopened) {
  struct Case {
    const char* what;
    // A plain function pointer, so the changes have to be lambdas without captures.
    void (*change)(WorkFile&);
    // Compared as a prefix only, which leaves the rest of a long message free to change.
    std::string error_start;
  };
  // Limits on triangles are stated in triangles but tested on indices, three to each: 60,000,003
  // indices make 20,000,001 triangles, one too many.
  const Case cases[] = {
      {"TIN layers", [](WorkFile& w) { w.tin_layers.resize(65); },
       "三角網が多すぎて保存できません（64個まで）"},
      {"TIN vertices",
       [](WorkFile& w) {
         w.tin_layers[0].vertices.resize(20'000'001);
         // The old links no longer belong to the enlarged vertex list. Without them, the number of
         // points is what the save has to object to.
         w.tin_layers[0].source_links.clear();
       },
       "三角網「三角網1」の点が多すぎて保存できません（20,000,000点まで）"},
      {"TIN indices", [](WorkFile& w) { w.tin_layers[0].triangles.resize(60'000'003); },
       "三角網「三角網1」の三角形が多すぎて保存できません（20,000,000個まで）"},
      {"TIN index", [](WorkFile& w) { w.tin_layers[0].triangles[0] = 3; },
       "三角網「三角網1」の中身が正しくない"},
      {"TIN link", [](WorkFile& w) { w.tin_layers[0].source_links[0] = 10; },
       "三角網「三角網1」の中身が正しくない"},
      {"TIN NaN", [](WorkFile& w) { w.tin_layers[0].vertices[0].x = NAN; },
       "三角網「三角網1」の座標が正しくない"},
      {"breaklines", [](WorkFile& w) { w.breaklines.resize(200'001); }, kSaveBreaklinesText},
      {"breakline points", [](WorkFile& w) { w.breaklines[0].resize(200'001); }, kSaveBreaklinesText},
      {"measurements", [](WorkFile& w) { w.two_point_measurements.resize(100'001); },
       "計測が多すぎて保存できません（100,000件まで）"},
      {"imports", [](WorkFile& w) { w.import_records.resize(1001); },
       "インポートの記録が多すぎて保存できません（1,000件まで）"},
      {"import colours", [](WorkFile& w) { w.import_records[0].colours->pop_back(); },
       "インポートの記録の色の数"},
      {"lines",
       [](WorkFile& w) {
         // The added lines have two points each, about 2,000 in all, far below the 100,000 allowed
         // together, so it is the number of lines that is refused.
         w.measurement_lines.resize(1001, {2, {{}, {}}});
       },
       "計測の線が多すぎて保存できません（1,000本、合わせて100,000点まで）"},
      {"line points", [](WorkFile& w) { w.measurement_lines[1].points.resize(100'000); },
       "計測の線が多すぎて"},
      {"short area",
       [](WorkFile& w) {
         // Messages count lines from 1: index 0 here is named as the first line, and index 1 in
         // the next case as the second.
         w.measurement_lines[0] = {3, {{}, {}}};
       },
       "1本目の計測の線の中身"},
      {"far line", [](WorkFile& w) { w.measurement_lines[1].points[0].x = 2e12; }, "2本目の計測の線の中身"},
      {"density cells", [](WorkFile& w) { w.density_result->grid.counts.pop_back(); },
       "点密度の結果が正しくないので保存できません（格子は4,000,000升まで）"},
      {"density region",
       [](WorkFile& w) {
         // The radius of -1 gets the region check's own explanation, added behind the colon of the
         // save's message.
         w.density_result->region = Region{{}, {}, CircleShape{-1, 0, 0}, true};
       },
       "点密度の範囲が正しくないので保存できません: 円の半径は0より大きくしてください"},
      {"state classes", [](WorkFile& w) { w.cloud_state->classes.pop_back(); }, "点群の記録が正しくない"},
      {"source name", [](WorkFile& w) { w.cloud_source->embedded_name = "nul"; }, kEmbeddedNameText},
      // 404 bytes as saved, 1204 once each byte that is not UTF-8 reads back as U+FFFD.
      {"import name",
       [](WorkFile& w) { w.import_records[1].embedded_name = std::string(400, '\xFF') + ".las"; },
       kEmbeddedNameText},
      {"drawing far", [](WorkFile& w) { w.drawing_layers[0].polylines[0][0].z = 1.5e12; },
       "外部図形「道路」の座標が正しくないので保存できません（絶対値は1,000,000,000,000まで）"},
      {"drawing count", [](WorkFile& w) { w.drawing_layers.resize(257); }, kTooMuchDrawingText},
      {"underlay width", [](WorkFile& w) { w.underlays[0].width = 8193; },
       "下敷き「航空写真」の位置か大きさが正しくないので保存できません（1〜8192画素）"},
      {"underlay height", [](WorkFile& w) { w.underlays[0].height = 0; }, "下敷き「航空写真」の位置か大きさ"},
      {"underlay corner", [](WorkFile& w) { w.underlays[0].corners[2].y = NAN; },
       "下敷き「航空写真」の位置か大きさ"},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh file, so one change cannot hide behind another.
    WorkFile w = rich_work_file();
    c.change(w);
    auto s = save_work_file_as_new(dir_ / "w.tqk", w, {}, kNoProgress);
    ASSERT_FALSE(s.ok()) << c.what;
    EXPECT_EQ(s.err().text.rfind(c.error_start, 0), 0u) << c.what << ": " << s.err().text;
    // The refusal comes with nothing on disk, neither a target nor a temporary.
    EXPECT_TRUE(fs::is_empty(dir_)) << c.what;
  }
  // At the limits the save goes through and the file opens again.
  WorkFile at = rich_work_file();
  // Growing the lists adds empty layers, breaklines and records. They count towards the limits but
  // are valid, so the save must accept them.
  at.tin_layers.resize(64);
  at.breaklines.resize(200'000);
  at.breaklines[1].resize(200'000);
  // The limit holds for the points of all lines together; the other lines have the remaining 3.
  at.measurement_lines[1].points.resize(100'000 - 3);
  at.import_records.resize(1000);
  ASSERT_TRUE(save_work_file_as_new(dir_ / "at.tqk", at, {}, kNoProgress).ok());
  auto back = read_work_file(dir_ / "at.tqk");
  ASSERT_TRUE(back.ok()) << back.err().text;
  EXPECT_EQ(back->measurement_lines[1].points.size(), 100'000u - 3);
}

// The saving child: its path, and a run of it that is killed after `delay` unless it
// dies at progress call `die_at` first or ends. True when it saved to the end.
std::string save_child_path() {
  const std::string name = std::string("core_save_child") + (kWindowsBuild ? ".exe" : "");
  // The child program is expected beside the test program, or in the current folder when the
  // program's own folder cannot be found.
  return zos::join_path(zos::executable_folder().value_or("."), name);
}

// The arguments reach the child as text, in this order: target, source, overwrite as 1 or 0, and
// die_at. A child that cannot be started is recorded as a test failure and returns false, so the
// caller would count it as killed.
bool run_save_child(const fs::path& target, const fs::path& source, bool overwrite, int die_at,
                    std::chrono::microseconds delay) {
  std::string error;
  std::optional<zos::ChildProgram> child = zos::start_child(
      save_child_path(),
      {"save", path_utf8(target), path_utf8(source), overwrite ? "1" : "0", std::to_string(die_at)}, error);
  EXPECT_TRUE(child) << error;
  if (!child) return false;
  // A delay of 0 means no kill from outside: the child runs until it dies by itself or ends.
  if (delay.count() > 0) {
    std::this_thread::sleep_for(delay);
    child->kill();
  }
  // A child that ended before the kill still counts as finished, since its exit code is what
  // decides.
  return child->wait() == 0;
}

// A save killed at any moment leaves the old file whole (or the new one whole) and never a
// part of a file at the target; the temporaries the killed saves leave go with the next
// save into the folder, but never one of a process that still runs, nor a file not ours.
TEST_F(TpkSave, KilledSavesLeaveNoHalfFileAndTheirTemporariesGoNextTime) {
  write_file(dir_ / "src.las", pattern_bytes(24u << 20, 5));
  const std::vector<EmbedRequest> embeds = {{"src.las", dir_ / "src.las"}};
  const WorkFile w = rich_work_file();
  // The old file is a save of an empty work file, so its bytes differ from the complete save and
  // the rounds below can tell the two apart.
  ASSERT_TRUE(save_work_file_as_new(dir_ / "old.tqk", WorkFile{}, {}, kNoProgress).ok());
  const std::vector<uint8_t> old = read_bytes(dir_ / "old.tqk");
  // An uninterrupted save of the same content gives the bytes that a child's finished save must
  // match exactly.
  ASSERT_TRUE(save_work_file_as_new(dir_ / "reference.tqk", w, embeds, kNoProgress).ok());
  const std::vector<uint8_t> complete = read_bytes(dir_ / "reference.tqk");

  // The fixed seed repeats the same draws on every run. Where a timed kill lands still depends on
  // the machine.
  std::mt19937 random(20240229);
  int finished = 0, killed = 0;
  for (int round = 0; round < 20; ++round) {
    // With round % 4 below, the two choices combine evenly: rounds 0 and 1 die from inside, 2 and
    // 3 by the clock, and the even one of each pair overwrites. In 20 rounds each combination
    // comes up five times.
    const bool overwrite = round % 2 == 0;
    const fs::path target = overwrite ? dir_ / "old.tqk" : dir_ / "new.tqk";
    // Half die from inside at a progress call, half at a moment of our choosing, also
    // inside the image write and the final steps.
    const bool from_inside = round % 4 < 2;
    // A draw of 0 to 7 may lie beyond the last progress call, and then the save finishes. -1
    // matches no call.
    const int die_at = from_inside ? static_cast<int>(random() % 8) : -1;
    const auto delay =
        from_inside ? std::chrono::microseconds(0) : std::chrono::microseconds(random() % 60'000);
    run_save_child(target, dir_ / "src.las", overwrite, die_at, delay) ? ++finished : ++killed;
    const std::vector<uint8_t> now = read_bytes(target);
    if (overwrite) {
      EXPECT_TRUE(now == old || now == complete) << "round " << round;
      // Puts the old bytes back, so that a later overwrite round can again tell an untouched
      // target from a replaced one.
      if (now == complete) write_file(target, old);
    } else {
      EXPECT_TRUE(!fs::exists(target) || now == complete) << "round " << round;
      // A finished save left new.tqk behind, and the next save under that name would be refused
      // because the target exists.
      fs::remove(target);
    }
  }
  // Had every save finished, the rounds would have shown nothing about interruption.
  EXPECT_GT(killed, 0);
  std::cout << "saves finished " << finished << ", killed " << killed << "\n";

  // A temporary of a process that still runs, and files that only look like ours.
  std::string error;
  // The child only sleeps. It has to stay alive until the save below is done, because its process
  // id is what keeps the temporary named after it.
  std::optional<zos::ChildProgram> live = zos::start_child(save_child_path(), {"sleep", "60000"}, error);
  ASSERT_TRUE(live) << error;
  const std::string live_temp = zos::temp_file_name(live->id(), 0, "tpk");
  const std::vector<std::string> users = {".tmp_4242_1.tpk", "user.las", ".tmp_zelphar_x_1.tpk"};
  for (const std::string& name : users) write_file(dir_ / name, std::string("the user's"));
  write_file(dir_ / live_temp, std::string("in use"));

  // This save is the one that clears away what the killed children left behind.
  ASSERT_TRUE(save_work_file_as_new(dir_ / "again.tqk", w, embeds, kNoProgress).ok());
  // The complete listing catches both mistakes: a temporary that stayed and a file that should not
  // have been removed. new.tqk is missing from it because each round removes that file.
  std::vector<std::string> expected = {"again.tqk", "old.tqk", "reference.tqk", "src.las", live_temp};
  expected.insert(expected.end(), users.begin(), users.end());
  std::sort(expected.begin(), expected.end());
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_)) names.push_back(path_utf8(e.path().filename()));
  // Directory order is unspecified, so both lists are sorted before they are compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, expected);
  for (const std::string& name : users) EXPECT_EQ(test::read_text(dir_ / name), "the user's");
  EXPECT_EQ(read_bytes(dir_ / "old.tqk"), old);
}

}  // namespace
}  // namespace zelphar
