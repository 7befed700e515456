/*
 * Follows one press from button down to release and derives clicks, double clicks and drags from
 * it. Each sample is compared with the state kept from the previous one, so update has to run once
 * per frame, in time order.
 */
#include "view/view_response.h"

#include <cmath>

namespace zelphar {
namespace {

std::optional<MouseButton> newly_pressed(const std::array<bool, 3>& down, const std::array<bool, 3>& was) {
  // When several buttons go down in the same frame, the lowest index wins, primary first.
  for (uint8_t b = 0; b < 3; ++b)
    if (down[b] && !was[b]) return static_cast<MouseButton>(b);
  return std::nullopt;
}

}  // namespace

ViewResponse ViewResponseTracker::update(const PointerSample& s) {
  ViewResponse r;
  r.hovered = s.over_view && s.position.has_value();
  if (s.position && last_position_)
    r.delta = {s.position->x - last_position_->x, s.position->y - last_position_->y};
  if (r.hovered && std::isfinite(s.wheel_notches)) r.scroll = s.wheel_notches * kScrollPerNotch;

  // A press starts only over the view, but is then followed outside it too. Other buttons are
  // ignored until it ends.
  if (!press_ && r.hovered) {
    if (const std::optional<MouseButton> b = newly_pressed(s.down, was_down_))
      press_ = Press{*b, *s.position, s.time};
  }
  if (press_) {
    r.button = press_->button;
    r.interaction_position = press_->at;
    const bool held = s.down[static_cast<uint8_t>(press_->button)];
    if (held && !press_->dragging && s.position &&
        screen_distance(*s.position, press_->at) > static_cast<double>(kDragThreshold)) {
      // Stays set until release, so moving back within the threshold does not turn the drag into a
      // click.
      press_->dragging = true;
      r.drag_started = true;
    }
    r.dragged = held && press_->dragging;
    if (!held) {
      if (press_->dragging) {
        r.drag_stopped = true;
        // A drag between two clicks keeps them from forming a double click.
        last_click_.reset();
      } else {
        r.clicked = true;
        // Times and places are those of the presses: presses at 1.00 s and 1.25 s are 0.25 s apart
        // and pair up, however long the second is held.
        const bool second = last_click_ && last_click_->button == press_->button &&
                            press_->time - last_click_->time <= kDoubleClickSeconds &&
                            screen_distance(last_click_->at, press_->at) <= kDoubleClickDistance;
        r.double_clicked = second;
        // A third quick click starts a new pair rather than making a second double click.
        if (second)
          last_click_.reset();
        else
          last_click_ = LastClick{press_->button, press_->at, press_->time};
      }
      press_.reset();
    }
  }
  was_down_ = s.down;
  // Kept while the pointer is unknown, so the next delta spans the gap.
  if (s.position) last_position_ = s.position;
  return r;
}

}  // namespace zelphar
