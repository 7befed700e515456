/*
 * Converts plan positions between the cloud's x/y and east/north, where one flag decides whether
 * the pair is exchanged or passed through unchanged.
 */
#include "overlays/cloud_axes.h"

namespace zelphar {

bool cloud_x_is_north(bool source_without_axes, bool x_is_east) {
  return !source_without_axes && !x_is_east;
}

PlanPoint cloud_plan_from_east_north(bool x_is_north, EastNorth p) {
  return x_is_north ? PlanPoint{p.north, p.east} : PlanPoint{p.east, p.north};
}

EastNorth east_north_from_cloud_plan(bool x_is_north, PlanPoint p) {
  return x_is_north ? EastNorth{p.y, p.x} : EastNorth{p.x, p.y};
}

}  // namespace zelphar
