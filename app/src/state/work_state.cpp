#include "state/work_state.h"

namespace zelphar {

WorkState fresh_work(WorkState&& previous) {
  WorkState next;
  next.flight_routes = std::move(previous.flight_routes);
  next.class_table = std::move(previous.class_table);
  next.class_styles = previous.class_styles;
  next.drawing_axes_swapped = previous.drawing_axes_swapped;
  return next;
}

}  // namespace zelphar
