/*
 * Holds the run's exit status, 0 until a failure is marked and never set back.
 */
#include "selftest/self_test_exit.h"

#include <atomic>

namespace zelphar {
namespace {

std::atomic<int> exit_code{0};

}  // namespace

void mark_self_test_failed() {
  exit_code.store(kSelfTestFailedExit);
}

int self_test_exit_code() {
  return exit_code.load();
}

}  // namespace zelphar
