#include "shell/startup.h"

#include "os/folders.h"

namespace zelphar {

StartCheck check_single_instance(bool self_test_run) {
  StartCheck check;
  if (self_test_run) return check;
  const std::optional<std::string> home = zos::home_folder();
  if (!home) return check;
  zos::LockAttempt attempt = zos::try_instance_lock(zos::join_path(*home, kLockFileName));
  if (attempt.outcome == zos::LockOutcome::HeldByOther) check.decision = StartDecision::AlreadyRunning;
  check.lock = std::move(attempt.lock);
  return check;
}

}  // namespace zelphar
