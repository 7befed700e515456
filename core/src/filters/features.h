#pragma once
// Feature tools that look at the local shape of the cloud: steep thin faces, the height
// above the ground, roofs and wires.

#include "filters/buildings.h"
#include "filters/height_band.h"
#include "filters/power_lines.h"
#include "filters/structure_faces.h"
