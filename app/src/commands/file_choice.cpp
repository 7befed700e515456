/*
 * Hands a file request to the shell's dialog service and reduces the answer to an optional path,
 * showing the error text if there is one. The CSV helper only fills in a request and goes the same
 * way.
 */
#include "commands/file_choice.h"

#include "shell/messages.h"

namespace zelphar {

std::optional<std::string> choose_path(AppState& app, UpdateServices& s, const FileRequest& request) {
  // Without a dialog service the caller sees the same result as a cancel.
  if (!s.choose_file) return std::nullopt;
  const ChosenFile chosen = s.choose_file(request);
  if (chosen.error) show_message(app, *chosen.error);
  return chosen.path;
}

std::optional<std::string> choose_csv_destination(AppState& app, UpdateServices& s,
                                                  const std::string& default_name) {
  FileRequest request;
  request.save = true;
  request.filters = {{"CSV", {"*.csv"}}};
  request.default_name = default_name;
  return choose_path(app, s, request);
}

}  // namespace zelphar
