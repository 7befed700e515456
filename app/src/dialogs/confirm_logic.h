#pragma once
// The yes/no popup of a pending deletion or rebuild: its texts, and what yes does.

#include <cstdint>
#include <optional>
#include <string>

#include "state/codes.h"

namespace zelphar {

struct AppState;
struct DialogFrame;

struct PendingConfirm {
  ConfirmKind kind = ConfirmKind::DeleteTin;
  uint64_t index = 0;
  void draw(DialogFrame& frame);
};

struct ConfirmQuestion {
  std::string question, detail, first_button;
};
// The question of the pending confirmation, when its target still exists.
std::optional<ConfirmQuestion> pending_question(const AppState& app, const PendingConfirm& p);
// Carries out the first button: only when the target still exists.
void confirm_pending(AppState& app, const PendingConfirm& p);

}  // namespace zelphar
