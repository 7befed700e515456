#pragma once
// The view's one response over all three mouse buttons, from per-frame samples of the
// buttons, the pointer and the wheel. A click is a release that moved no further than the
// drag threshold; a double click is reported at the second release, so a shape's finishing
// double click is seen after the click before it, never before.

#include <array>
#include <cstdint>
#include <optional>

#include "view/view_coords.h"

namespace zelphar {

inline constexpr float kDragThreshold = 6;          // points from where the button went down
inline constexpr double kDoubleClickSeconds = 0.3;  // between the two presses
inline constexpr float kDoubleClickDistance = 6;
inline constexpr float kScrollPerNotch = 50;

enum class MouseButton : uint8_t { Primary = 0, Secondary = 1, Middle = 2 };

// What the GUI reports in one frame.
struct PointerSample {
  double time = 0;                      // seconds
  std::array<bool, 3> down{};           // primary, secondary, middle
  std::optional<ScreenPoint> position;  // none when the pointer is unknown
  bool over_view = false;               // the view is the hovered item
  float wheel_notches = 0;              // vertical, up positive
};

struct ViewResponse {
  bool hovered = false;
  bool clicked = false, double_clicked = false;  // by `button`, at its release
  bool drag_started = false, dragged = false, drag_stopped = false;
  MouseButton button = MouseButton::Primary;        // of the press being tracked or just ended
  std::optional<ScreenPoint> interaction_position;  // where that button went down
  ScreenPoint delta;                                // pointer movement since the last frame
  float scroll = 0;                                 // wheel units, while hovered
};

class ViewResponseTracker {
 public:
  ViewResponse update(const PointerSample& s);

 private:
  struct Press {
    MouseButton button;
    ScreenPoint at;
    double time;
    bool dragging = false;
  };
  struct LastClick {
    MouseButton button;
    ScreenPoint at;
    double time;  // of its press
  };
  std::optional<Press> press_;
  std::optional<LastClick> last_click_;
  std::optional<ScreenPoint> last_position_;
  std::array<bool, 3> was_down_{};
};

}  // namespace zelphar
