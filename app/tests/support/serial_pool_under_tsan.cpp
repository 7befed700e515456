// Under ThreadSanitizer the shared thread pool runs on the calling thread: the pool's
// library is not instrumented, so its own hand-offs would show as races, while the job
// threads the application starts itself stay fully checked.

#include <gtest/gtest.h>
#include <tbb/global_control.h>

namespace zelphar_test {
namespace {

#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif
#else
constexpr bool kThreadSanitizer = false;
#endif

// Kept to the end of the process: releasing it would let the pool start its workers
// while the tests end.
class SerialPool : public testing::Environment {
 public:
  void SetUp() override {
    if (!kThreadSanitizer) return;
    static tbb::global_control* const control =
        new tbb::global_control(tbb::global_control::max_allowed_parallelism, 1);
    (void)control;
  }
};

[[maybe_unused]] testing::Environment* const kSerialPool = testing::AddGlobalTestEnvironment(new SerialPool);

}  // namespace
}  // namespace zelphar_test
