#include "panels/kit/scaled_value.h"

#include <algorithm>
#include <cmath>

namespace zelphar {

double scaled_value_accessor(double& value, double scale, double min, double max,
                             std::optional<double> shown) {
  if (shown) {
    // std::clamp keeps a NaN, which would then be stored.
    const double stored = *shown / scale;
    if (std::isfinite(stored)) value = std::clamp(stored, min, max);
  }
  return value * scale;
}

}  // namespace zelphar
