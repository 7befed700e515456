#pragma once
// Small gathering helpers of the per-tile callbacks. Each keeps the order of its list.

#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "zelphar/point_cloud.h"

namespace zelphar {

// The box of the listed positions; a NaN coordinate is passed over. Empty: lo +inf, hi -inf.
struct PositionBox {
  Vec3f lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
};
PositionBox box_of(std::span<const Vec3f> positions, std::span<const uint32_t> ids);

std::vector<Vec3f> gather_positions(std::span<const Vec3f> positions, std::span<const uint32_t> ids);
std::vector<uint8_t> gather_classes(std::span<const uint8_t> classes, std::span<const uint32_t> ids);

enum class ClassTest { IsNonGround, IsGround, BelowGround };  // class 1, class 2, class < 2
std::vector<uint8_t> class_flags(std::span<const uint8_t> classes, std::span<const uint32_t> ids,
                                 ClassTest test);

// The listed indices whose class is 2.
std::vector<uint32_t> ground_ids(std::span<const uint8_t> classes, std::span<const uint32_t> ids);

// The indices whose parallel byte is 1 (up to the shorter length).
std::vector<uint32_t> ids_with_flag(std::span<const uint32_t> ids, std::span<const uint8_t> flags);

// Removes from `ids` every index found in the ascending `sorted` whose parallel flag is set.
void remove_flagged_ids(std::vector<uint32_t>& ids, std::span<const uint32_t> sorted,
                        std::span<const uint8_t> flags);

// The indices of `ids` absent from the ascending `sorted`.
std::vector<uint32_t> ids_not_in_sorted(std::span<const uint32_t> ids, std::span<const uint32_t> sorted);

// Candidates whose class is on in the table; every point of the cloud whose class is on.
std::vector<uint32_t> ids_of_classes(std::span<const uint8_t> classes, std::span<const uint32_t> ids,
                                     std::span<const uint8_t, 256> table);
std::vector<uint32_t> all_ids_of_classes(std::span<const uint8_t> classes,
                                         std::span<const uint8_t, 256> table);

}  // namespace zelphar
