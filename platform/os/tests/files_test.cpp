#include "os/files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <thread>

#include "os/folders.h"
#include "test_dir.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace zos {
namespace {

using zos_test::kWindows;

std::string read_all(int fd) {
  std::string out, error;
  char buf[7];  // small pieces: the loop, not one lucky read, must get everything
  size_t got = 0;
  while (read_some(fd, buf, sizeof buf, got, error) && got > 0) out.append(buf, got);
  EXPECT_TRUE(error.empty()) << error;
  return out;
}

TEST(Files, OnlyRegularFilesOpenForReading) {
  zos_test::TempDir dir;
  const std::string name = dir.file("点群 データ.txt");  // wide at the Windows edge
  zos_test::write_text(name, "0123456789 text");
  std::string error;
  std::optional<File> f = open_for_reading(name, error);
  ASSERT_TRUE(f) << error;
  EXPECT_EQ(read_all(f->fd()), "0123456789 text");
  EXPECT_EQ(query_open(f->fd()).kind, EntryKind::Regular);
  EXPECT_EQ(query_open(f->fd()).size, 15u);

  std::vector<std::string> refused = {dir.path(), dir.file("missing")};
#ifndef _WIN32
  // A FIFO with no writer would block a plain open forever.
  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  refused.push_back(fifo);
  refused.push_back("/dev/null");
#else
  refused.push_back("NUL");
#endif
  for (const std::string& path : refused) {
    error.clear();
    EXPECT_FALSE(open_for_reading(path, error)) << path;
    EXPECT_FALSE(error.empty()) << path;
  }

  const std::string link = dir.file("link.txt");
  if (!zos_test::make_link(name, link, false))
    GTEST_SKIP() << "this system lets the user make no symbolic links";
  EXPECT_TRUE(open_for_reading(link, error));
  EXPECT_FALSE(open_for_reading(link, error, false));
}

TEST(Files, PositionalReadsFromManyThreadsAndTheEnd) {
  zos_test::TempDir dir;
  std::string bytes(1 << 20, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131) >> 3);
  zos_test::write_text(dir.file("data.bin"), bytes);
  std::string error;
  std::optional<File> f = open_for_reading(dir.file("data.bin"), error);
  ASSERT_TRUE(f) << error;
  std::vector<std::thread> threads;
  std::vector<int> wrong(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      std::string buf(4096, '\0'), e;
      for (size_t k = 0; k < 64; ++k) {
        const uint64_t at = ((k * 8 + static_cast<size_t>(t)) * 2017) % (bytes.size() - buf.size());
        size_t got = 0;
        if (!read_at(f->fd(), at, buf.data(), buf.size(), got, e) || got != buf.size() ||
            buf != bytes.substr(at, buf.size()))
          ++wrong[t];
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(wrong[t], 0) << t;
  char tail[100];
  size_t got = 0;
  ASSERT_TRUE(read_at(f->fd(), bytes.size() - 10, tail, sizeof tail, got, error));
  EXPECT_EQ(got, 10u);  // short only at the end
  ASSERT_TRUE(read_at(f->fd(), bytes.size() + 5, tail, sizeof tail, got, error));
  EXPECT_EQ(got, 0u);
}

TEST(Files, NewFilesNeverTakeATakenName) {
  zos_test::TempDir dir;
  const std::string taken = dir.file("taken.las");
  zos_test::write_text(taken, "old");
  std::string error;
  bool exists = false;
  EXPECT_FALSE(create_new_file(taken, error, &exists));
  EXPECT_TRUE(exists);
  EXPECT_EQ(zos_test::read_text(taken), "old");
  EXPECT_FALSE(create_new_file(dir.file("no/such/folder.las"), error, &exists));
  EXPECT_FALSE(exists);

  std::optional<File> f = create_new_file(dir.file("新しい.las"), error, &exists);
  ASSERT_TRUE(f) << error;
  EXPECT_FALSE(exists);
  ASSERT_TRUE(write_all(f->fd(), "abc", 3, error));
  ASSERT_TRUE(flush_to_disk(f->fd(), error));
  EXPECT_TRUE(f->close());
  EXPECT_EQ(zos_test::read_text(dir.file("新しい.las")), "abc");

  // open_for_writing empties what is there.
  std::optional<File> w = open_for_writing(taken, error);
  ASSERT_TRUE(w) << error;
  ASSERT_TRUE(write_all(w->fd(), "n", 1, error));
  w->close();
  EXPECT_EQ(zos_test::read_text(taken), "n");

  const std::string dangling = dir.file("dangling.las");
  if (!zos_test::make_link(dir.file("nowhere.las"), dangling, false))
    GTEST_SKIP() << "this system lets the user make no symbolic links";
  EXPECT_FALSE(create_new_file(dangling, error, &exists));
  EXPECT_TRUE(exists);
  EXPECT_FALSE(open_for_writing(dangling, error));
  EXPECT_EQ(query_path(dir.file("nowhere.las"), false).kind, EntryKind::Missing);  // nothing made through it
}

TEST(Files, QueriesAndListingSeeLinksAsLinks) {
  zos_test::TempDir dir;
  zos_test::write_text(dir.file("a.txt"), "12345");
  ASSERT_TRUE(std::filesystem::create_directory(zos_test::fs_path(dir.file("フォルダ"))));
  const EntryInfo a = query_path(dir.file("a.txt"), false);
  EXPECT_EQ(a.kind, EntryKind::Regular);
  EXPECT_EQ(a.size, 5u);
  const int64_t now_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
  EXPECT_LT(std::abs(now_ns - a.modified_ns), int64_t{120} * 1'000'000'000);
  EXPECT_EQ(query_path(dir.file("フォルダ"), false).kind, EntryKind::Folder);
  EXPECT_EQ(query_path(dir.file("missing"), true).kind, EntryKind::Missing);

  const bool links = zos_test::make_link(dir.file("a.txt"), dir.file("l.txt"), false) &&
                     zos_test::make_link(dir.file("フォルダ"), dir.file("l_dir"), true);
  std::string error;
  std::optional<std::vector<FolderEntry>> entries = list_folder(dir.path(), error);
  ASSERT_TRUE(entries) << error;
  std::map<std::string, EntryKind> seen;
  for (const FolderEntry& e : *entries) seen[e.name] = e.kind;
  std::map<std::string, EntryKind> expected = {{"a.txt", EntryKind::Regular},
                                               {"フォルダ", EntryKind::Folder}};
  if (links) {
    expected["l.txt"] = EntryKind::Link;
    expected["l_dir"] = EntryKind::Link;
  }
  EXPECT_EQ(seen, expected);
  EXPECT_FALSE(list_folder(dir.file("a.txt"), error));
  if (!links) GTEST_SKIP() << "this system lets the user make no symbolic links";

  EXPECT_EQ(query_path(dir.file("l.txt"), false).kind, EntryKind::Link);
  EXPECT_EQ(query_path(dir.file("l.txt"), true).kind, EntryKind::Regular);
  EXPECT_EQ(query_path(dir.file("l_dir"), true).kind, EntryKind::Folder);
  // Removing a link leaves what it points to.
  EXPECT_TRUE(remove_file(dir.file("l.txt")));
  EXPECT_TRUE(remove_file(dir.file("l_dir")));
  EXPECT_EQ(query_path(dir.file("a.txt"), false).kind, EntryKind::Regular);
  EXPECT_EQ(query_path(dir.file("フォルダ"), false).kind, EntryKind::Folder);
  EXPECT_FALSE(remove_file(dir.file("フォルダ")));  // a folder is not a file
  EXPECT_TRUE(remove_empty_folder(dir.file("フォルダ")));
}

TEST(Files, StreamsPositionPastFourGigabytes) {
  zos_test::TempDir dir;
  std::string error;
  std::optional<File> f = create_new_file(dir.file("big.bin"), error);
  ASSERT_TRUE(f) << error;
  std::FILE* s = open_stream(std::move(*f), "wb", error);
  ASSERT_NE(s, nullptr) << error;
  constexpr uint64_t kFar = (uint64_t{5} << 30) + 7;
  ASSERT_TRUE(seek_stream(s, kFar));
  EXPECT_EQ(tell_stream(s), static_cast<int64_t>(kFar));
  ASSERT_TRUE(seek_stream(s, 3));
  std::fputc('x', s);
  EXPECT_EQ(tell_stream(s), 4);
  EXPECT_GE(stream_descriptor(s), 0);
  EXPECT_EQ(std::fclose(s), 0);
  EXPECT_EQ(query_path(dir.file("big.bin"), false).size, 4u);

  std::FILE* r = open_reading_stream(dir.file("big.bin"), error);
  ASSERT_NE(r, nullptr) << error;
  ASSERT_TRUE(seek_stream(r, 3));
  EXPECT_EQ(std::fgetc(r), 'x');
  std::fclose(r);
  EXPECT_EQ(open_reading_stream(dir.path(), error), nullptr);
}

}  // namespace
}  // namespace zos
