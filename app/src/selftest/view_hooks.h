#pragma once
// The self-tests that act in the 3-D view, on the frame's own view-projection: a drawn
// selection and deselection followed by an export by class or a class move, and an
// automatic pick.

#include "shell/update_services.h"

namespace zelphar {

struct AppState;

inline constexpr float kViewTestMinSide = 8;
inline constexpr float kAutoPickRadius = 30;

void run_view_self_tests(AppState& app, UpdateServices& services);

}  // namespace zelphar
