#pragma once
// ZELPHAR_TINTOOL: the TIN edit tools, each driven by a click at a screen position as a
// user's would land (flip the edge nearest the view's centre, delete the face there,
// delete the nearest vertex, delete a face and build it again from its three vertices),
// then one undo; a line per step with the message and the triangle counts.

#include "shell/update_services.h"
#include "state/codes.h"

namespace zelphar {

struct AppState;

// The TIN tool chosen with every other tool that takes a click switched off, and the
// active TIN's cached edit state dropped, so the next click can only go to that tool.
void choose_tin_tool_alone(AppState& app, TinTool tool);

void run_tin_tool_hook(AppState& app, UpdateServices& services, FrameRequests& requests);

}  // namespace zelphar
