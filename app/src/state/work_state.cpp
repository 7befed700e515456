#include "state/work_state.h"

#include <atomic>

namespace zelphar {

uint64_t new_density_display_key() {
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

WorkState fresh_work(WorkState&& previous) {
  WorkState next;
  next.flight_routes = std::move(previous.flight_routes);
  next.class_table = std::move(previous.class_table);
  next.class_styles = previous.class_styles;
  next.drawing_axes_swapped = previous.drawing_axes_swapped;
  return next;
}

}  // namespace zelphar
