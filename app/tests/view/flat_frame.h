#pragma once
// A frame in which view (x, y, z) lands on screen point (x, y) of a 200 x 200 view:
// one view unit is one point, y downwards, w = 1 + z x w_per_z (0: every point projects).

#include "view/view_coords.h"

namespace zelphar_test {

inline zelphar::ViewFrame flat_frame(float w_per_z = 0) {
  zelphar::ViewFrame f;
  f.view_proj = {0.01f, 0, 0, 0, 0, -0.01f, 0, 0, 0, 0, 0.5f, w_per_z, -1, 1, 0.25f, 1};
  f.rect = {0, 0, 200, 200};
  return f;
}

}  // namespace zelphar_test
