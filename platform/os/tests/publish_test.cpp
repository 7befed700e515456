#include "os/publish.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "os/folders.h"
#include "os/process.h"
#include "test_dir.h"

namespace zos {
namespace {

// The names in the folder: nothing half-written may be left beside the target.
std::vector<std::string> names_in(const std::string& folder) {
  std::string error;
  std::vector<std::string> names;
  for (const FolderEntry& e : list_folder(folder, error).value_or(std::vector<FolderEntry>{}))
    names.push_back(e.name);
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

  const PublishResult missing = write_new_file(dir.file("no_such/x.txt"), "ours");
  EXPECT_EQ(missing.outcome, PublishOutcome::Failed);
  EXPECT_FALSE(missing.error.empty());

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
    remove_file(target);
    std::atomic<int> published{0}, refused{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w) {
      writers.emplace_back([&, w] {
        const PublishResult r = write_new_file(target, std::string(1000, static_cast<char>('a' + w)));
        if (r.outcome == PublishOutcome::Published) ++published;
        if (r.outcome == PublishOutcome::DestinationExists) ++refused;
      });
    }
    for (std::thread& t : writers) t.join();
    EXPECT_EQ(published.load(), 1);
    EXPECT_EQ(refused.load(), 3);
    const std::string got = zos_test::read_text(target);
    EXPECT_EQ(got, std::string(1000, got.empty() ? '?' : got[0]));  // one writer's bytes, whole
  }
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"race.txt"});
}

TEST(Publish, TemporaryNamesAndTheWholeFileReplace) {
  zos_test::TempDir dir;
  const std::string work = dir.file("work.zel");
  zos_test::write_text(work, "old version");
  std::string error;
  std::optional<TempFile> a = create_temp_beside(work, "zel", error);
  std::optional<TempFile> b = create_temp_beside(work, "zel", error);
  ASSERT_TRUE(a && b) << error;
  EXPECT_NE(a->path, b->path);
  const std::string prefix = ".tmp_" + std::to_string(current_process_id()) + "_";
  EXPECT_EQ(parent_folder(a->path), dir.path());
  const std::string name = a->path.substr(dir.path().size() + 1);
  EXPECT_EQ(name.rfind(prefix, 0), 0u) << name;
  EXPECT_TRUE(name.ends_with(".zel")) << name;

  ASSERT_TRUE(write_all(a->file.fd(), "new version", 11, error));
  ASSERT_TRUE(flush_to_disk(a->file.fd(), error));
  ASSERT_TRUE(a->file.close());
  b->file.close();
  ASSERT_TRUE(replace_file(a->path, work, error)) << error;
  EXPECT_EQ(zos_test::read_text(work), "new version");
  EXPECT_EQ(query_path(a->path, false).kind, EntryKind::Missing);
  EXPECT_FALSE(replace_file(dir.file("gone.zel"), work, error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(zos_test::read_text(work), "new version");
  EXPECT_TRUE(remove_file(b->path));
}

}  // namespace
}  // namespace zos
