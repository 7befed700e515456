#pragma once
// The exit status of a self-test run: a hook that gives up marks the run failed, and the
// program's entry returns the status after the window has closed.

namespace zelphar {

inline constexpr int kSelfTestFailedExit = 2;

void mark_self_test_failed();
// 0, or kSelfTestFailedExit once a hook gave up.
int self_test_exit_code();

}  // namespace zelphar
