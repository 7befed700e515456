/*
 * Checks the two ways a file gets its final name: write_new_file creates it whole and refuses a
 * name already taken, while replace_file moves a finished temporary over an existing file. The
 * tests that touch the disk work in a TempDir of their own and judge by the outcome, the bytes
 * read back and the folder's listing. The later tests cover the temporaries' names, which carry
 * the writer's process id, and the sweep that uses this id to remove what ended processes left
 * behind.
 */
#include "os/publish.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "os/folders.h"
#include "os/process.h"
#include "os/spawn.h"
#include "test_dir.h"

namespace zos {
namespace {

// The names in the folder: nothing half-written may be left beside the target.
std::vector<std::string> names_in(const std::string& folder) {
  // A folder that cannot be listed gives an empty vector and the error text is dropped; the
  // comparison in the calling test then fails.
  std::string error;
  std::vector<std::string> names;
  for (const FolderEntry& e : list_folder(folder, error).value_or(std::vector<FolderEntry>{}))
    names.push_back(e.name);
  // Sorted because the expected lists must not depend on the order in which the system lists a
  // folder.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Publish, NewFileAppearsWholeAndNothingElseIsLeft) {
  zos_test::TempDir dir;
  const std::string target = dir.file("書き出し.txt");
  const PublishResult r = write_new_file(target, "content");
  ASSERT_EQ(r.outcome, PublishOutcome::Published) << r.error;
  EXPECT_EQ(zos_test::read_text(target), "content");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"書き出し.txt"});
}

TEST(Publish, ExistingTargetIsNeverReplaced) {
  zos_test::TempDir dir;
  const std::string target = dir.file("taken.txt");
  zos_test::write_text(target, "the user's");
  EXPECT_EQ(write_new_file(target, "ours").outcome, PublishOutcome::DestinationExists);
  EXPECT_EQ(zos_test::read_text(target), "the user's");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"taken.txt"});

  // A missing parent folder is a failure with a message, kept apart from DestinationExists so a
  // caller can tell the two.
  const PublishResult missing = write_new_file(dir.file("no_such/x.txt"), "ours");
  EXPECT_EQ(missing.outcome, PublishOutcome::Failed);
  EXPECT_FALSE(missing.error.empty());

  // A link to nothing still takes the name. Writing through it would create nowhere.txt, which the
  // last check rules out.
  const std::string dangling = dir.file("dangling.txt");
  if (!zos_test::make_link(dir.file("nowhere.txt"), dangling, false))
    GTEST_SKIP() << "this system lets the user make no symbolic links";
  EXPECT_EQ(write_new_file(dangling, "ours").outcome, PublishOutcome::DestinationExists);
  EXPECT_EQ(query_path(dir.file("nowhere.txt"), false).kind, EntryKind::Missing);
}

TEST(Publish, OfTwoRacingWritersExactlyOneWins) {
  zos_test::TempDir dir;
  const std::string target = dir.file("race.txt");
  for (int round = 0; round < 20; ++round) {
    // Frees the name again after the previous round; in the first round there is nothing to
    // remove.
    remove_file(target);
    std::atomic<int> published{0}, refused{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w) {
      writers.emplace_back([&, w] {
        // Each writer fills its content with its own letter, 'a' to 'd', so a mixture of two
        // writers would show. The number is captured by value because the loop goes on while the
        // threads run.
        const PublishResult r = write_new_file(target, std::string(1000, static_cast<char>('a' + w)));
        if (r.outcome == PublishOutcome::Published) ++published;
        if (r.outcome == PublishOutcome::DestinationExists) ++refused;
      });
    }
    // The threads use this round's locals by reference, so all must end before the counters and
    // the file are read.
    for (std::thread& t : writers) t.join();
    EXPECT_EQ(published.load(), 1);
    EXPECT_EQ(refused.load(), 3);
    const std::string got = zos_test::read_text(target);
    // The expected text is built from the first byte found: a file starting with 'c' must be
    // exactly 1000 times 'c'. An empty file is compared with question marks and so fails.
    EXPECT_EQ(got, std::string(1000, got.empty() ? '?' : got[0]));  // one writer's bytes, whole
  }
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"race.txt"});
}

TEST(Publish, TemporaryNamesAndTheWholeFileReplace) {
  zos_test::TempDir dir;
  const std::string work = dir.file("work.zel");
  zos_test::write_text(work, "old version");
  std::string error;
  // Two temporaries for one target, both existing at once, must not share a name even though
  // target and process are the same.
  std::optional<TempFile> a = create_temp_beside(work, "zel", error);
  std::optional<TempFile> b = create_temp_beside(work, "zel", error);
  ASSERT_TRUE(a && b) << error;
  EXPECT_NE(a->path, b->path);
  const std::string prefix = ".tmp_zelphar_" + std::to_string(current_process_id()) + "_";
  EXPECT_EQ(parent_folder(a->path), dir.path());
  const std::string name = a->path.substr(dir.path().size() + 1);
  // A search from the back limited to position 0 can match only at the start, so 0 means the name
  // begins with the prefix.
  EXPECT_EQ(name.rfind(prefix, 0), 0u) << name;
  EXPECT_TRUE(name.ends_with(".zel")) << name;

  // The order matters: the new bytes are written (11 is the length of the text), flushed and the
  // file closed before it takes the target's name, so the name never leads to half-written
  // content.
  ASSERT_TRUE(write_all(a->file.fd(), "new version", 11, error));
  ASSERT_TRUE(flush_to_disk(a->file.fd(), error));
  ASSERT_TRUE(a->file.close());
  b->file.close();
  ASSERT_TRUE(replace_file(a->path, work, error)) << error;
  EXPECT_EQ(zos_test::read_text(work), "new version");
  EXPECT_EQ(query_path(a->path, false).kind, EntryKind::Missing);
  // A source that does not exist must fail and leave the target's content as it was.
  EXPECT_FALSE(replace_file(dir.file("gone.zel"), work, error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(zos_test::read_text(work), "new version");
  EXPECT_TRUE(remove_file(b->path));
}

TEST(Publish, TemporaryNamesTellTheirWriter) {
  EXPECT_EQ(temp_file_name(4242, 7, "las"), ".tmp_zelphar_4242_7.las");
  // The id comes back only if the whole pattern fits: prefix, digits, underscore, digits, dot. An
  // empty extension passes, but a missing dot does not. 4294967295 is the largest value of 32
  // bits, so one more gives no id.
  const std::pair<const char*, std::optional<uint32_t>> cases[] = {
      {".tmp_zelphar_4242_7.las", 4242},
      {".tmp_zelphar_1_0.", 1},
      {".tmp_zelphar_4294967295_3.tqk", 4294967295u},
      {".tmp_zelphar_4294967296_3.tqk", std::nullopt},  // no process id of this size
      {".tmp_zelphar_12_x.las", std::nullopt},
      {".tmp_zelphar__1.las", std::nullopt},
      {".tmp_zelphar_12_3", std::nullopt},
      {".tmp_12_3.las", std::nullopt},  // someone else's
      {"tmp_zelphar_12_3.las", std::nullopt},
      {"data.las", std::nullopt},
  };
  for (const auto& [name, writer] : cases) EXPECT_EQ(temp_file_writer(name), writer) << name;
}

// A process id that is not running any more: a child that has ended.
std::optional<uint32_t> ended_process_id() {
  std::string error;
  std::optional<ChildProgram> child = start_child(zos_test::recorder_path(), {}, error);
  if (!child) return std::nullopt;
  // Waiting first makes sure that the id returned belongs to a process that has ended.
  child->wait();
  return child->id();
}

TEST(Publish, StaleTemporariesOfEndedWritersGoOnTheNextSave) {
  zos_test::TempDir dir;
  const std::optional<uint32_t> ended = ended_process_id();
  ASSERT_TRUE(ended);
  std::string error;
  // A child takes over this process's environment, so the sleep is set only around the start; left
  // in place it would also slow later children.
  set_environment_variable("ZOS_FAKE_SLEEP_MS", "60000");
  std::optional<ChildProgram> live = start_child(zos_test::recorder_path(), {}, error);
  set_environment_variable("ZOS_FAKE_SLEEP_MS", std::nullopt);
  ASSERT_TRUE(live) << error;
  const std::string stale = temp_file_name(*ended, 3, "las");
  const std::string of_live = temp_file_name(live->id(), 0, "las");
  const std::string own = temp_file_name(current_process_id(), 999999, "las");
  // Of these five files only the stale one may go: the others belong to a running child, to this
  // process, or do not carry the prefix.
  for (const std::string& name : {stale, of_live, own, std::string(".tmp_1_2.las"), std::string("user.las")})
    zos_test::write_text(dir.file(name), "x");
  // A folder is kept even when its name matches that of a stale temporary.
  ASSERT_TRUE(
      std::filesystem::create_directory(zos_test::fs_path(dir.file(temp_file_name(*ended, 4, "las")))));

  // Creating a temporary also sweeps its folder. The new file is then removed, so the listing
  // shows just what the sweep left.
  std::optional<TempFile> temp = create_temp_beside(dir.file("out.las"), "las", error);
  ASSERT_TRUE(temp) << error;
  temp->file.close();
  remove_file(temp->path);
  std::vector<std::string> expected = {temp_file_name(*ended, 4, "las"), ".tmp_1_2.las", of_live, own,
                                       "user.las"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names_in(dir.path()), expected);

  // A link with a stale name is not ours, and neither is what it points to.
  const std::string linked = dir.file(temp_file_name(*ended, 5, "las"));
  if (!zos_test::make_link(dir.file("user.las"), linked, false)) return;
  EXPECT_EQ(remove_stale_temps(dir.path()), 0u);
  EXPECT_EQ(zos_test::read_text(dir.file("user.las")), "x");
  EXPECT_EQ(query_path(linked, false).kind, EntryKind::Link);
}

}  // namespace
}  // namespace zos
