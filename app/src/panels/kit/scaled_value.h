#pragma once
// A stored value shown in another unit (metres shown as centimetres), for drag fields.

#include <optional>

namespace zelphar {

// Without `shown`: value × scale. With it: stores clamp(shown / scale, min, max) and
// returns the stored value × scale; a shown value whose stored form is not finite (NaN,
// infinity) is refused and leaves the value as it was. Needs min <= max and scale != 0.
double scaled_value_accessor(double& value, double scale, double min, double max,
                             std::optional<double> shown);

}  // namespace zelphar
