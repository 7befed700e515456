#pragma once
// What the program entry decides before any window exists: the single-instance lock,
// which a self-test run (see the self-test plan) does without.

#include <optional>
#include <string>
#include <string_view>

#include "os/instance_lock.h"

namespace zelphar {

inline constexpr const char* kAlreadyRunningText =
    "すでに起動しています。起動中の窓を使ってください（別の点群は「開く」で替えられます）。";
inline constexpr const char* kLockFileName = ".zelphar_lock";

enum class StartDecision { Run, AlreadyRunning };

struct StartCheck {
  StartDecision decision = StartDecision::Run;
  zos::InstanceLock lock;  // held for the whole run when taken
};

// Takes the lock on `.zelphar_lock` in the home folder unless this is a self-test run or
// there is no home folder; a lock held elsewhere means another instance runs.
StartCheck check_single_instance(bool self_test_run);

}  // namespace zelphar
