#pragma once
// The one place where commands take effect.

#include <span>

#include "commands/command.h"
#include "shell/update_services.h"

namespace zelphar {

struct AppState;

void apply(AppState& app, UpdateServices& services, FrameRequests& requests, const Command& command);
void apply_all(AppState& app, UpdateServices& services, FrameRequests& requests,
               std::span<const Command> commands);

}  // namespace zelphar
