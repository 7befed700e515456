#pragma once
// ZELPHAR_INJECT: synthetic pointer and wheel input, one step per frame, so an unattended
// run clicks the TIN, the take-off point or zooms the way a user's hand would. The App
// writes the events into the GUI's input after the platform back-end's new frame; the
// pointer's position and button stay where the sequence put them in the frames after.

#include <cstdint>
#include <optional>
#include <vector>

#include "shell/update_services.h"
#include "view/view_coords.h"

namespace zelphar {

struct AppState;

enum class InjectKind : uint8_t { Move, Press, Release, Wheel };
struct InjectEvent {
  InjectKind kind = InjectKind::Move;
  ScreenPoint at{};
};

// The GUI's view of the injected pointer, kept across the frames of the sequence.
struct InjectedPointer {
  std::optional<ScreenPoint> at;
  bool down = false;
  void take(const InjectEvent& e);
};

struct InjectState {
  uint8_t step = 0;  // only grows: one sequence per run
  uint64_t triangles = 0;
  double distance = 0;
  InjectedPointer pointer;
};

inline constexpr float kInjectMinViewWidth = 8;

// This frame's events; also prints the scenario's result line at its last step.
std::vector<InjectEvent> raw_input_hook(AppState& app, InjectState& state, const UpdateServices& services);

}  // namespace zelphar
