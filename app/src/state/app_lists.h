#pragma once
// The small lists the commands, panels and dialogs derive from the application's data.
// Plain functions over borrowed data; each returns a new list in input order.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "view/render_data.h"
#include "zelphar/point_cloud.h"

namespace zelphar {

using ClassCount = std::pair<uint8_t, uint64_t>;

// (code, count) for every code in [first, last] with points, ascending.
std::vector<ClassCount> nonzero_class_counts(const ClassHistogram& histogram, uint8_t first = 0,
                                             uint8_t last = 255);
// The codes of the rows, then the further codes; 255 left out of both.
std::vector<uint8_t> class_codes_listed(std::span<const ClassCount> rows, std::span<const uint8_t> further);
// The codes, in list order, without a row or with a row of count 0.
std::vector<uint8_t> empty_class_codes(std::span<const uint8_t> codes, std::span<const ClassCount> rows);
// The codes of the rows whose check byte is 1.
std::vector<uint8_t> checked_class_codes(std::span<const ClassCount> rows,
                                         const std::array<uint8_t, 256>& checks);
std::vector<std::string> class_code_strings(std::span<const uint8_t> codes);

// Indices (counted from `first_index`) whose byte is exactly 1.
std::vector<uint32_t> marked_indices(std::span<const uint8_t> mask, uint32_t first_index = 0);
std::vector<uint32_t> indices_of_class(std::span<const uint8_t> classes, uint8_t code);
// The candidates whose mask byte is 0 (a candidate beyond the mask counts as unmarked).
std::vector<uint32_t> unmarked_positions(std::span<const uint32_t> candidates, std::span<const uint8_t> mask);
// Indices of [start, end) whose class has flag 1.
std::vector<uint32_t> indices_in_shown_classes(uint32_t start, uint32_t end, std::span<const uint8_t> classes,
                                               const std::array<uint8_t, 256>& shown);

// One GPU record per id: class + 256 when selected, colour 0xRRGGBB or grey without
// colours; ids outside the cloud are skipped.
bool all_inside_cloud(std::span<const uint32_t> ids, const PointCloud& cloud);
// The records of `ids` (all inside the cloud) into `out` (as long), on all cores.
void fill_point_vertices(std::span<const uint32_t> ids, const PointCloud& cloud,
                         std::span<const uint8_t> selection_mask, std::span<PointVertex> out);
PointVertexList build_point_vertices(std::span<const uint32_t> ids, const PointCloud& cloud,
                                     std::span<const uint8_t> selection_mask);
std::vector<Vec3f> gather_positions(std::span<const uint32_t> ids, const PointCloud& cloud);

// "(a b h)" per point, three decimals; with `exchange` the first two are y then x.
std::vector<std::string> measurement_rows(std::span<const Vec3d> points, bool exchange);

}  // namespace zelphar
