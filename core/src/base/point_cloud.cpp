#include "zelphar/point_cloud.h"

namespace zelphar {

ClassHistogram count_classes(const std::vector<uint8_t>& classes) {
  ClassHistogram h{};
  for (uint8_t c : classes) histogram_add(h, c);
  return h;
}

}  // namespace zelphar
