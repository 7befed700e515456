/*
 * Checks the system calls whose results depend on unusual files, memory or processes. Opening a
 * fifo, an endless device, a folder or a missing name must fail and report which kind was met.
 * Populating pages must not change their content, and the memory figures must agree with one
 * another. The last test starts the recorder as a child and tells a killed one from one that ended
 * by itself.
 */
#include "os/special_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

#include "os/files.h"
#include "os/memory.h"
#include "os/spawn.h"
#include "test_dir.h"

namespace zos {
namespace {

// A reader given one of these must answer at once, not wait for a writer or read for ever.
TEST(SpecialFiles, FifoAndDeviceAreRefusedWithoutWaiting) {
  zos_test::TempDir dir;
  std::string error;
  std::optional<Fifo> fifo = make_fifo(dir.path(), "pipe.las", error);
  ASSERT_TRUE(fifo) << error;
  for (const std::string& path : {fifo->path(), endless_device_path()}) {
    SCOPED_TRACE(path);
    const auto started = std::chrono::steady_clock::now();
    // Cleared for each path, so the message checked below comes from this call and not from the
    // one before.
    error.clear();
    // Starts as the one kind that is never expected here, which proves that the call has set it.
    EntryKind refused = EntryKind::Regular;
    EXPECT_FALSE(open_for_reading(path, error, true, &refused));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(refused, EntryKind::Other);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_NE(query_path(path, true).kind, EntryKind::Regular);
  }
  EntryKind refused = EntryKind::Regular;
  EXPECT_FALSE(open_for_reading(dir.path(), error, true, &refused));
  EXPECT_EQ(refused, EntryKind::Folder);
  EXPECT_FALSE(open_for_reading(dir.file("none"), error, true, &refused));
  EXPECT_EQ(refused, EntryKind::Missing);
  // The path is copied first because reset destroys the Fifo, and with it the entry in the folder.
  const std::string where = fifo->path();
  fifo.reset();
  EXPECT_EQ(query_path(where, false).kind, EntryKind::Missing);
}

TEST(SpecialFiles, PopulatedPagesKeepWhatIsWritten) {
  std::vector<char> buffer(3 << 20, 'a');
  // The range starts and ends one byte inside the buffer, so neither end lies on a page boundary.
  populate_pages(buffer.data() + 1, buffer.size() - 2);  // a hint; unaligned ends are left alone
  buffer[12345] = 'b';
  // Of the 3,145,728 bytes, all but the one changed must still be 'a'.
  EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 'a'), static_cast<std::ptrdiff_t>(buffer.size()) - 1);
  EXPECT_EQ(buffer[12345], 'b');
}

TEST(SpecialFiles, PhysicalMemoryHasRoomForWhatIsAvailable) {
  const std::optional<PhysicalMemory> m = physical_memory();
#if defined(__linux__) || defined(_WIN32)
  ASSERT_TRUE(m);  // both systems tell
#endif
  if (!m) return;
  // 64 MiB, a low floor that only shows the figure is plausible.
  EXPECT_GT(m->total, uint64_t{64} << 20);
  EXPECT_LE(m->available, m->total);
  // Free memory in large blocks is part of what is free; a misread order would count a
  // block many times over.
  EXPECT_LE(free_large_page_bytes(), m->total);
}

TEST(ChildProgram, KilledChildEndsWithoutAnExitStatus) {
  std::string error;
  set_environment_variable("ZOS_FAKE_SLEEP_MS", "60000");
  std::optional<ChildProgram> sleeper = start_child(zos_test::recorder_path(), {}, error);
  set_environment_variable("ZOS_FAKE_SLEEP_MS", std::nullopt);
  ASSERT_TRUE(sleeper) << error;
  EXPECT_NE(sleeper->id(), 0u);
  const auto started = std::chrono::steady_clock::now();
  // Without the kill, wait would last the full 60 seconds; the bound of 30 seconds below tells the
  // two apart.
  sleeper->kill();
  EXPECT_EQ(sleeper->wait(), -1);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));

  set_environment_variable("ZOS_FAKE_EXIT", "7");
  std::optional<ChildProgram> quick = start_child(zos_test::recorder_path(), {}, error);
  set_environment_variable("ZOS_FAKE_EXIT", std::nullopt);
  ASSERT_TRUE(quick) << error;
  // A child that ends by itself gives its own code, so -1 above comes from the kill.
  EXPECT_EQ(quick->wait(), 7);
  EXPECT_FALSE(start_child(zos_test::recorder_path() + "_none", {}, error));
}

}  // namespace
}  // namespace zos
