#include "zelphar/file_bytes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "io/input_file.h"
#include "os/files.h"
#include "support/files.h"
#include "support/special_files.h"
#include "support/temp_dir.h"

namespace zelphar {
namespace {

namespace fs = std::filesystem;

class FileBytesTest : public testing::Test {
 protected:
  fs::path write(const std::string& name, const std::string& bytes) {
    return test::write_file(dir_ / name, bytes);
  }

  test::TempDir tmp_{"file_bytes"};
  const fs::path& dir_ = tmp_.path();
};

// Bytes that differ from block to block, so a block read into the wrong place shows.
std::string pattern(size_t size) {
  std::string s(size, '\0');
  uint64_t x = 88172645463325252ULL;
  for (char& c : s) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    c = static_cast<char>(x);
  }
  return s;
}

TEST_F(FileBytesTest, ReadsSmallAndLargeFilesWholeOrUpToTheLimit) {
  // Sizes around the threshold for reading in parallel blocks and around a block edge.
  for (size_t size : {size_t{0}, size_t{1}, size_t{70'000}, (size_t{8} << 20) - 1, size_t{8} << 20,
                      (size_t{21} << 20) + 3}) {
    SCOPED_TRACE(size);
    const std::string bytes = pattern(size);
    const fs::path p = write("f.bin", bytes);
    auto whole = read_file_bytes(p, size + 1);
    ASSERT_TRUE(whole.ok()) << error_text(whole);
    EXPECT_TRUE(*whole == bytes);
    if (size == 0) continue;
    auto cut = read_file_bytes(p, size - 1);  // the caller's way to spot a file too large
    ASSERT_TRUE(cut.ok());
    EXPECT_TRUE(*cut == bytes.substr(0, size - 1));
  }
}

TEST_F(FileBytesTest, DescriptorIsReadFromItsOffsetAndLeftAfterWhatWasRead) {
  const std::string bytes = pattern((size_t{12} << 20) + 5);
  const fs::path p = write("f.bin", bytes);
  std::string error;
  std::optional<zos::File> file = zos::open_for_reading(path_utf8(p), error);
  ASSERT_TRUE(file) << error;
  ASSERT_TRUE(zos::seek_to(file->fd(), 1000, error));
  auto r = read_fd_bytes(file->fd(), UINT64_MAX, bytes.size() - 1000);
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(*r == bytes.substr(1000));
  EXPECT_EQ(zos::current_position(file->fd()), bytes.size());
}

TEST_F(FileBytesTest, ExpectedSizeIsOnlyAHint) {
  const std::string bytes = pattern((size_t{10} << 20) + 17);
  const fs::path p = write("f.bin", bytes);
  // A file that grew or shrank after its size was taken is read as it is now.
  for (uint64_t expected : {uint64_t{9} << 20, uint64_t{11} << 20}) {
    std::string error;
    std::optional<zos::File> file = zos::open_for_reading(path_utf8(p), error);
    ASSERT_TRUE(file) << error;
    auto r = read_fd_bytes(file->fd(), UINT64_MAX, expected);
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(*r == bytes) << expected;
  }
}

// What is not a plain file is refused at once with a text that names it: a FIFO without
// a writer would block, a device would never end.
TEST_F(FileBytesTest, OnlyPlainFilesAreRead) {
  const zos::Fifo fifo = test::make_fifo(dir_, "fifo.bin");
  std::filesystem::create_directory(dir_ / "folder.bin");
  const std::pair<fs::path, std::string> cases[] = {
      {test::path_of(fifo), kInputNotFileText},
      {utf8_path(zos::endless_device_path()), kInputNotFileText},
      {dir_ / "folder.bin", kInputIsFolderText},
  };
  for (const auto& [path, text] : cases) {
    auto r = read_file_bytes(path, 100);
    ASSERT_FALSE(r.ok()) << path;
    EXPECT_EQ(error_text(r), text) << path;
  }
  auto r = read_file_bytes(dir_ / "none.bin", 100);
  ASSERT_FALSE(r.ok());
  EXPECT_FALSE(error_text(r).empty());
}

TEST(LowerExtension, NamesAFilesKind) {
  const std::pair<const char*, const char*> cases[] = {
      {"a.TIF", "tif"},  {"dir.x/b.Tiff", "tiff"},
      {".a.dwg", "dwg"}, {"a.tiff.bak", "bak"},
      {".tif", ""},      {"noext", ""},
      {"a.", ""},        {"..", ""},
      {"tif/", ""},
  };
  for (const auto& [path, ext] : cases) EXPECT_EQ(lower_extension(path), ext) << path;
}

}  // namespace
}  // namespace zelphar
