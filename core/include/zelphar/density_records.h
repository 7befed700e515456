#pragma once
// The point-density grid and its summary as plain records; the density module computes
// them, the work file stores the grid.

#include <cstdint>
#include <vector>

namespace zelphar {

// Cells row by row (row 0 has the smallest y); cell (c, r) is element r * ncols + c.
struct DensityGrid {
  std::vector<uint32_t> counts;       // saturating
  std::vector<float> mean_z;          // cloud-local; 0 for an empty cell
  double origin_x = 0, origin_y = 0;  // lower-left corner of cell (0, 0), cloud-local
  double cell = 1.0;
  uint32_t ncols = 0, nrows = 0;  // ncols * nrows <= 4,000,000
};

inline constexpr uint64_t kMaxDensityCells = 4'000'000;

struct DensityStats {
  uint64_t cells = 0;
  uint64_t filled = 0;
  uint64_t points = 0;
  uint64_t below = 0;
  double min_density = 0;
  double max_density = 0;
  double mean_density = 0;
};

}  // namespace zelphar
