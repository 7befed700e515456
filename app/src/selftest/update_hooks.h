#pragma once
// The self-test hooks the per-frame update runs after the jobs' results: each starts a
// fixed sequence (save, filter and the invalid-point commands, class change, work file,
// underlay, TIN message and TIN edit tools) once its cloud is there, prints its result
// lines when the result has arrived and closes the window.

#include <cstddef>
#include <optional>
#include <string>

#include "shell/update_services.h"
#include "zelphar/text_format.h"

namespace zelphar {

struct AppState;

// How long a screenshot waits, once the loading is done, for the underlay or the parcels
// it was told to wait for.
inline constexpr double kShotWaitSeconds = 15.0;

// A result line to standard output (through the services, so tests see it).
void print_hook_line(const UpdateServices& services, const std::string& line);

// The points the mark mask holds.
size_t marked_points(const AppState& app);

// "Some(value)" or "None", as the result lines give an optional value.
template <class T>
std::string optional_text(const std::optional<T>& v) {
  return v ? format_text("Some({})", *v) : std::string("None");
}

// "[(code, count), ...]", the class counts as the result lines give them.
std::string class_counts_text(const AppState& app);

void run_update_hooks(AppState& app, const FrameInput& input, UpdateServices& services,
                      FrameRequests& requests);

}  // namespace zelphar
