#pragma once
// Which of the cloud's plan axes is north. A LAS or LAZ file in the survey order keeps its
// X, the north coordinate, in the cloud's x; every other cloud (the mathematical order,
// text files, elevation TIFFs) has x east. Everything that meets plane coordinates of
// another source (parcel boundaries, flight routes) goes through these.

#include "zelphar/region.h"

namespace zelphar {

struct EastNorth {
  double east = 0, north = 0;
};

// From the view's flags: the source carries no axis order (text, TIFF), the cloud's X is east.
bool cloud_x_is_north(bool source_without_axes, bool x_is_east);
PlanPoint cloud_plan_from_east_north(bool x_is_north, EastNorth p);
EastNorth east_north_from_cloud_plan(bool x_is_north, PlanPoint p);

}  // namespace zelphar
