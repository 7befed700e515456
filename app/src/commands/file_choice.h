#pragma once
// Asking for a file through the file-dialog service.

#include <optional>
#include <string>

#include "shell/update_services.h"

namespace zelphar {

struct AppState;

// The chosen path; none when cancelled, or when the dialog failed (then the message says why).
std::optional<std::string> choose_path(AppState& app, UpdateServices& services, const FileRequest& request);
// The save dialog for a CSV report, proposing that file name.
std::optional<std::string> choose_csv_destination(AppState& app, UpdateServices& services,
                                                  const std::string& default_name);

}  // namespace zelphar
