// The accessor of length fields that store metres and show another unit.

#include "panels/kit/scaled_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zelphar {
namespace {

TEST(ScaledValue, ShowsScaledAndStoresClampedWithinTheBounds) {
  struct Case {
    double entered, stored, shown;
  };
  const Case cases[] = {{5, 0.05, 5}, {0, 0.01, 1}, {200000, 1000, 100000}, {-3, 0.01, 1}, {100, 1, 100}};
  for (const Case& c : cases) {
    double value = 0.3;
    EXPECT_DOUBLE_EQ(scaled_value_accessor(value, 100, 0.01, 1000, c.entered), c.shown) << c.entered;
    EXPECT_DOUBLE_EQ(value, c.stored) << c.entered;
  }
  double value = 0.25;
  EXPECT_DOUBLE_EQ(scaled_value_accessor(value, 100, 0.01, 1000, std::nullopt), 25);
  EXPECT_DOUBLE_EQ(scaled_value_accessor(value, 1, 0.01, 1000, std::nullopt), 0.25);
}

TEST(ScaledValue, ValuesThatAreNotFiniteAreRefused) {
  const double inf = std::numeric_limits<double>::infinity();
  for (double entered : {std::nan(""), inf, -inf}) {
    double value = 0.4;
    EXPECT_DOUBLE_EQ(scaled_value_accessor(value, 100, 0.01, 1000, entered), 40) << entered;
    EXPECT_DOUBLE_EQ(value, 0.4) << entered;
  }
  // Finite on entry but not once divided by the scale.
  double value = 0.4;
  EXPECT_DOUBLE_EQ(scaled_value_accessor(value, 1e-310, 0.01, 1000, 1e300), 0.4 * 1e-310);
  EXPECT_DOUBLE_EQ(value, 0.4);
}

}  // namespace
}  // namespace zelphar
