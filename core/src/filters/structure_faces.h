#pragma once
// Steep thin faces (walls, steep slopes), and the small eigen solver the wire
// detector shares.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "zelphar/filter_types.h"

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

// Candidates whose neighbourhood within r (at least min_count points, the point itself
// included) fits a plane at least face_angle degrees steep and at most thickness thick.
MarkResult find_structure_surfaces(std::span<const Vec3f> positions, std::span<const uint32_t> candidates,
                                   double r, uint64_t min_count, double face_angle, double thickness,
                                   const ProgressSink& sink);

}  // namespace zelphar
