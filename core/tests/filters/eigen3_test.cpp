#include "filters/eigen3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace zelphar {
namespace {

TEST(JacobiEigen3, DiagonalisesSymmetricMatrices) {
  const Eigen3 d = jacobi_eigen3({2, 0, 0, 0, 5, 0, 0, 0, 1});
  EXPECT_EQ(d.values, (std::array<double, 3>{2, 5, 1}));
  const Eigen3 e = jacobi_eigen3({2, 1, 0, 1, 2, 0, 0, 0, 3});
  std::array<double, 3> v = e.values;
  std::sort(v.begin(), v.end());
  EXPECT_NEAR(v[0], 1, 1e-12);
  EXPECT_NEAR(v[1], 3, 1e-12);
  EXPECT_NEAR(v[2], 3, 1e-12);
  const size_t s = smallest_eigen_index(e.values);
  // The eigenvector of 1 is (1, −1, 0)/√2 up to sign.
  EXPECT_NEAR(std::abs(e.vectors[0 + s]), std::sqrt(0.5), 1e-12);
  EXPECT_NEAR(e.vectors[0 + s], -e.vectors[3 + s], 1e-12);
  EXPECT_EQ(smallest_eigen_index({-0.0, 0.0, 1.0}), 0u);
  EXPECT_EQ(smallest_eigen_index({0.0, -0.0, 1.0}), 1u);  // total order: −0 below +0
}

}  // namespace
}  // namespace zelphar
