#include "selftest/hook_state.h"

#include <atomic>

namespace zelphar {
namespace {

std::atomic<bool>& failure_flag() {
  static std::atomic<bool> failed{false};
  return failed;
}

}  // namespace

void note_self_test_failure() {
  failure_flag().store(true);
}
bool self_test_failed() {
  return failure_flag().load();
}

}  // namespace zelphar
