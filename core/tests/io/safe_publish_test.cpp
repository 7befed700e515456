/*
 * Runs the file-publishing layer against real temporary folders: temporaries made beside a
 * destination, the move to a final name that refuses to overwrite, and write_new_file, which takes
 * content or a writer callback and does the whole job in one call. The tests check the folder as
 * well as the returned status, since a correct answer with a stray temporary or a damaged existing
 * file would still be a failure. names_in supplies the sorted listing that exposes such strays.
 */
#include "zelphar/safe_publish.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "os/files.h"
#include "os/process.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace zelphar {
namespace {

namespace fs = std::filesystem;

// The extension comes from the argument, not from the destination: out.LAZ with number 7 and "laz"
// gives a name ending in _7.laz. The process id keeps two running programs from choosing the same
// name.
TEST(SafePublish, TempNameAndExclusiveCreation) {
  const test::TempDir tmp("publish");
  const fs::path& dir = tmp.path();
  const fs::path t = temp_path_beside(dir / "out.LAZ", 7, "laz");
  EXPECT_EQ(t, dir / (".tmp_zelphar_" + std::to_string(zos::current_process_id()) + "_7.laz"));
  // A bare file name has no parent, so the temporary's name must have none either and both resolve
  // against the current folder.
  EXPECT_EQ(temp_path_beside("out.las", 3, "las").parent_path(), fs::path());

  // Two temporaries for one destination must coexist. The first is still on disk when the second
  // is made, so the second has to take another name.
  auto a = create_temp_beside(dir / "x.las", "las");
  auto b = create_temp_beside(dir / "x.las", "las");
  ASSERT_TRUE(a.ok());
  ASSERT_TRUE(b.ok());
  EXPECT_NE(a->path, b->path);
  // The result carries an open descriptor that the caller must close; here a zos::File takes it
  // over for that.
  zos::File(a->fd).close();
  zos::File(b->fd).close();
  auto missing = create_temp_beside(dir / "no_such_folder" / "x.las", "las");
  ASSERT_FALSE(missing.ok());
  EXPECT_FALSE(missing.err().text.empty());
}

TEST(SafePublish, NeverReplacesAnExistingFile) {
  const test::TempDir tmp("publish");
  const fs::path& dir = tmp.path();
  const fs::path dest = dir / "result.txt";
  { std::ofstream(dir / "t1") << "new"; }
  { std::ofstream(dest) << "user's file"; }
  // A refusal keeps the temporary as well as the user's file, so the caller decides whether to
  // retry or delete it.
  EXPECT_EQ(publish_no_replace(dir / "t1", dest).outcome, PublishOutcome::DestinationExists);
  EXPECT_EQ(test::read_text(dest), "user's file");
  EXPECT_TRUE(fs::exists(dir / "t1"));

  // The temporary that survived the refusal is published once the name is free.
  fs::remove(dest);
  EXPECT_EQ(publish_no_replace(dir / "t1", dest).outcome, PublishOutcome::Published);
  EXPECT_EQ(test::read_text(dest), "new");
  EXPECT_FALSE(fs::exists(dir / "t1"));  // the temporary name is gone

  // A dangling symbolic link counts as an existing destination.
  if (!test::make_link(dir / "nowhere", dir / "link.txt")) GTEST_SKIP() << test::kNoLinksText;
  { std::ofstream(dir / "t2") << "x"; }
  // fs::exists follows links and would call this name free, so the refusal has to look at the link
  // itself.
  EXPECT_EQ(publish_no_replace(dir / "t2", dir / "link.txt").outcome, PublishOutcome::DestinationExists);
}

// Only the named files: a temporary file left behind shows up here.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  // directory_iterator gives no fixed order, and the callers compare with literal lists.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(WriteNewFile, PublishesWholeContentOrLeavesNothing) {
  const test::TempDir tmp("new_file");
  const fs::path& dir = tmp.path();
  const NewFileOptions options{.temp_extension = "txt", .exists_text = "exists"};

  ASSERT_TRUE(write_new_file(dir / "a.txt", options, std::string_view("first")).ok());
  EXPECT_EQ(test::read_text(dir / "a.txt"), "first");
  // Binary content goes through the byte overload and is compared as bytes, so any text conversion
  // would show.
  const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G'};
  ASSERT_TRUE(write_new_file(dir / "p.png", options, png).ok());
  EXPECT_EQ(test::read_bytes(dir / "p.png"), png);

  // Streamed in pieces by a writer.
  ASSERT_TRUE(write_new_file(dir / "b.txt", options, [](const NewFileSink& out) -> Status {
                // Each write appends, so three pieces of "ab" make "ababab". The writer stops at
                // the first failed write and returns it; an empty Status means success.
                for (int i = 0; i < 3; ++i)
                  if (Status s = out.write("ab"); !s) return s;
                return {};
              }).ok());
  EXPECT_EQ(test::read_text(dir / "b.txt"), "ababab");

  // An existing file is refused with the caller's text and left as it was.
  Status again = write_new_file(dir / "a.txt", options, std::string_view("second"));
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.err().text, "exists");
  EXPECT_EQ(test::read_text(dir / "a.txt"), "first");

  // A writer's failure comes back unchanged and its partial file goes.
  Status failed = write_new_file(dir / "c.txt", options, [](const NewFileSink& out) -> Status {
    // Writing something first ensures there is partial content to clean up when the error is
    // returned.
    if (Status s = out.write("partial"); !s) return s;
    return Error{"writer failed"};
  });
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.err().text, "writer failed");
  // The missing c.txt shows the failed writer published nothing, and the absence of other names
  // covers the refused second write to a.txt too.
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"a.txt", "b.txt", "p.png"}));

  // No folder to put the temporary file in: the create format frames the system's text.
  Status nowhere = write_new_file(dir / "missing" / "d.txt",
                                  {.temp_extension = "txt", .create_format = "作れません: {}"}, "x");
  ASSERT_FALSE(nowhere.ok());
  // rfind from position 0 is a starts-with test. Only the prefix is fixed; the rest is the
  // system's wording.
  EXPECT_EQ(nowhere.err().text.rfind("作れません: ", 0), 0u) << nowhere.err().text;
}

TEST(WriteNewFile, ReplaceAndAcceptedExistingFile) {
  const test::TempDir tmp("new_file");
  const fs::path& dir = tmp.path();
  test::write_file(dir / "own.cfg", "old");
  ASSERT_TRUE(
      write_new_file(dir / "own.cfg", {.temp_extension = "cfg", .replace = true, .private_file = true}, "new")
          .ok());
  EXPECT_EQ(test::read_text(dir / "own.cfg"), "new");
  // Masking with perms::all ignores the special mode bits; what remains must be exactly owner read
  // and write, with nothing for group or others.
  EXPECT_EQ(fs::status(dir / "own.cfg").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  // What is there already will do: success, and the file is not touched.
  int asked = 0;
  // The callback turns an existing destination into success. The counter shows it is asked exactly
  // once, and "ignored" must never reach the file.
  const NewFileOptions same{.temp_extension = "ex", .exists_text = "other", .existing_will_do = [&] {
                              ++asked;
                              return true;
                            }};
  ASSERT_TRUE(write_new_file(dir / "own.cfg", same, "ignored").ok());
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(test::read_text(dir / "own.cfg"), "new");
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"own.cfg"}));
}

}  // namespace
}  // namespace zelphar
