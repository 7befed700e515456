/*
 * Diagonalises a symmetric 3x3 matrix by repeated plane rotations and picks the smallest of three
 * doubles by their bit patterns. The diagonal is returned unsorted with its matching vector
 * columns, so the index from smallest_eigen_index also selects the column.
 */
#include "filters/eigen3.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace zelphar {

namespace {

constexpr int kMaxJacobiSweeps = 24;
constexpr double kJacobiPivotFloor = 1e-12;

int64_t total_order_key(double v) {
  int64_t b;
  std::memcpy(&b, &v, sizeof b);
  // Negative doubles have larger bits for larger magnitudes, so the other 63 bits are flipped:
  // -2.0 then sorts before -1.0, and -0.0 becomes -1, just below +0.0.
  return b < 0 ? b ^ INT64_MAX : b;
}

}  // namespace

size_t smallest_eigen_index(const std::array<double, 3>& v) {
  size_t best = 0;
  for (size_t i = 1; i < 3; ++i) {
    if (total_order_key(v[i]) < total_order_key(v[best])) best = i;
  }
  return best;
}

Eigen3 jacobi_eigen3(const Matrix3& input) {
  Matrix3 a = input;
  Matrix3 v = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  auto at = [](Matrix3& m, size_t r, size_t c) -> double& { return m[r * 3 + c]; };
  for (int sweep = 0; sweep < kMaxJacobiSweeps; ++sweep) {
    size_t p = 0, q = 1;
    if (std::abs(at(a, 0, 2)) > std::abs(at(a, p, q))) p = 0, q = 2;
    if (std::abs(at(a, 1, 2)) > std::abs(at(a, p, q))) p = 1, q = 2;
    if (std::abs(at(a, p, q)) < kJacobiPivotFloor) break;
    // This angle zeroes entry (p, q): a block of 2, 1, 1, 2 gives pi/4 and the diagonal 1, 3.
    const double theta = 0.5 * std::atan2(2 * at(a, p, q), at(a, q, q) - at(a, p, p));
    const double c = std::cos(theta), s = std::sin(theta);
    for (size_t k = 0; k < 3; ++k) {
      const double kp = at(a, k, p), kq = at(a, k, q);
      at(a, k, p) = c * kp - s * kq;
      at(a, k, q) = s * kp + c * kq;
    }
    for (size_t k = 0; k < 3; ++k) {
      const double pk = at(a, p, k), qk = at(a, q, k);
      at(a, p, k) = c * pk - s * qk;
      at(a, q, k) = s * pk + c * qk;
    }
    for (size_t k = 0; k < 3; ++k) {
      const double kp = at(v, k, p), kq = at(v, k, q);
      at(v, k, p) = c * kp - s * kq;
      at(v, k, q) = s * kp + c * kq;
    }
  }
  return {{a[0], a[4], a[8]}, v};
}

}  // namespace zelphar
