#include "os/thread_priority.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {

#ifdef __linux__
int this_thread_nice() {
  return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
}

// Only the calling thread is lowered; putting it back works where the system allows it,
// and says so where it does not.
TEST(ThreadPriority, LowersOnlyTheCallingThread) {
  const int before = this_thread_nice();
  int lowered = 0, restored = 0;
  bool lower_ok = false, restore_ok = false;
  std::thread t([&] {
    lower_ok = zos::lower_this_thread_priority();
    lowered = this_thread_nice();
    EXPECT_TRUE(zos::lower_this_thread_priority());  // twice is as once
    EXPECT_EQ(this_thread_nice(), lowered);
    restore_ok = zos::restore_this_thread_priority();
    restored = this_thread_nice();
  });
  t.join();
  ASSERT_TRUE(lower_ok);
  EXPECT_EQ(lowered, std::min(before + 5, 19));
  EXPECT_EQ(this_thread_nice(), before);
  EXPECT_EQ(restored, restore_ok ? before : lowered);
}
#else
TEST(ThreadPriority, LowerAndRestoreAnswer) {
  std::thread t([] {
    EXPECT_TRUE(zos::lower_this_thread_priority());
    EXPECT_TRUE(zos::restore_this_thread_priority());
  });
  t.join();
}
#endif

}  // namespace
