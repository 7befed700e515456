#include "zelphar/safe_publish.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "support/files.h"
#include "support/temp_dir.h"

namespace zelphar {
namespace {

namespace fs = std::filesystem;

TEST(SafePublish, TempNameAndExclusiveCreation) {
  const test::TempDir tmp("publish");
  const fs::path& dir = tmp.path();
  const fs::path t = temp_path_beside(dir / "out.LAZ", 7, "laz");
  EXPECT_EQ(t, dir / (".tmp_" + std::to_string(::getpid()) + "_7.laz"));
  EXPECT_EQ(temp_path_beside("out.las", 3, "las").parent_path(), fs::path());

  auto a = create_temp_beside(dir / "x.las", "las");
  auto b = create_temp_beside(dir / "x.las", "las");
  ASSERT_TRUE(a.ok());
  ASSERT_TRUE(b.ok());
  EXPECT_NE(a->path, b->path);
  ::close(a->fd);
  ::close(b->fd);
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
  EXPECT_EQ(publish_no_replace(dir / "t1", dest).outcome, PublishOutcome::DestinationExists);
  EXPECT_EQ(test::read_text(dest), "user's file");
  EXPECT_TRUE(fs::exists(dir / "t1"));

  fs::remove(dest);
  EXPECT_EQ(publish_no_replace(dir / "t1", dest).outcome, PublishOutcome::Published);
  EXPECT_EQ(test::read_text(dest), "new");
  EXPECT_FALSE(fs::exists(dir / "t1"));  // the temporary name is gone

  // A dangling symbolic link counts as an existing destination.
  fs::create_symlink(dir / "nowhere", dir / "link.txt");
  { std::ofstream(dir / "t2") << "x"; }
  EXPECT_EQ(publish_no_replace(dir / "t2", dir / "link.txt").outcome, PublishOutcome::DestinationExists);
}

TEST(SafePublish, NewFileIsWholeOrNotThere) {
  const test::TempDir tmp("publish");
  const fs::path& dir = tmp.path();
  const fs::path dest = dir / "三角網.xml";
  ASSERT_TRUE(write_new_file(dest, "<LandXML/>\n", "xml"));
  EXPECT_EQ(test::read_text(dest), "<LandXML/>\n");

  const Status again = write_new_file(dest, "other", "xml");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.err().text, kNewFileExistsText);
  EXPECT_EQ(test::read_text(dest), "<LandXML/>\n");
  fs::create_symlink(dir / "nowhere", dir / "link.xml");
  EXPECT_EQ(write_new_file(dir / "link.xml", "x", "xml").err().text, kNewFileExistsText);
  EXPECT_FALSE(fs::exists(dir / "nowhere"));

  // A folder that cannot be written: the system's text, and nothing left behind.
  const Status missing = write_new_file(dir / "no_folder" / "a.xml", "x", "xml");
  ASSERT_FALSE(missing);
  EXPECT_FALSE(missing.err().text.empty());
  size_t entries = 0;
  for (const auto& e : fs::directory_iterator(dir)) entries += e.path().filename().string().starts_with(".tmp_");
  EXPECT_EQ(entries, 0u);
}

}  // namespace
}  // namespace zelphar
