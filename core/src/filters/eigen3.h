#pragma once
// The small symmetric eigen solver of the neighbourhood shapes: the face and wire tools
// fit planes and lines through the covariance of a point's neighbours.

#include <array>
#include <cstddef>

namespace zelphar {

using Matrix3 = std::array<double, 9>;  // row-major, rows and columns x, y, z

struct Eigen3 {
  std::array<double, 3> values;  // the diagonal after the rotations
  Matrix3 vectors;               // column i: unit eigenvector of values[i]
};

// Jacobi rotations of a symmetric matrix, at most 24.
Eigen3 jacobi_eigen3(const Matrix3& a);

// The index of the smallest of three values in IEEE total order (lower index on a tie).
size_t smallest_eigen_index(const std::array<double, 3>& v);

}  // namespace zelphar
