#include "filters/cell_index.h"

#include <tbb/parallel_reduce.h>
#include <tbb/parallel_sort.h>

#include <algorithm>
#include <atomic>

#include "base/parallel.h"
#include "filters/filter_loop.h"

namespace zelphar {

namespace {

struct Box {
  int64_t min[3] = {INT64_MAX, INT64_MAX, INT64_MAX};
  int64_t max[3] = {INT64_MIN, INT64_MIN, INT64_MIN};
  void add(const CellKey& k) {
    const int64_t v[3] = {k.x, k.y, k.z};
    for (int a = 0; a < 3; ++a) {
      min[a] = std::min(min[a], v[a]);
      max[a] = std::max(max[a], v[a]);
    }
  }
  void join(const Box& o) {
    for (int a = 0; a < 3; ++a) {
      min[a] = std::min(min[a], o.min[a]);
      max[a] = std::max(max[a], o.max[a]);
    }
  }
};

Box cell_box(const VoxelIndex& index, std::span<const Vec3f> positions,
             std::span<const uint32_t> candidates) {
  return tbb::parallel_reduce(
      tbb::blocked_range<size_t>(0, candidates.size(), 4096), Box{},
      [&](const tbb::blocked_range<size_t>& r, Box b) {
        for (size_t j = r.begin(); j != r.end(); ++j) b.add(index.cell_of(positions[candidates[j]]));
        return b;
      },
      [](Box a, const Box& b) {
        a.join(b);
        return a;
      });
}

// Number of box cells, or none when it overflows 64 bits.
bool box_cell_count(const uint64_t extent[3], uint64_t& count) {
  UInt128 c = 1;
  for (int a = 0; a < 3; ++a) {
    if (extent[a] == 0) return false;
    c *= extent[a];
    if (c > UINT64_MAX) return false;
  }
  count = static_cast<uint64_t>(c);
  return true;
}

void build_dense(VoxelIndex& index, std::span<const Vec3f> positions, std::span<const uint32_t> candidates,
                 uint64_t box_cells) {
  const uint64_t dy = index.extent[1], dz = index.extent[2];
  auto box_of = [&](const CellKey& k) {
    return (static_cast<uint64_t>(k.x - index.min[0]) * dy + static_cast<uint64_t>(k.y - index.min[1])) * dz +
           static_cast<uint64_t>(k.z - index.min[2]);
  };
  IndexList box(candidates.size());
  tbb::parallel_for(tbb::blocked_range<size_t>(0, candidates.size(), 4096),
                    [&](const tbb::blocked_range<size_t>& r) {
                      for (size_t j = r.begin(); j != r.end(); ++j)
                        box[j] = static_cast<uint32_t>(box_of(index.cell_of(positions[candidates[j]])));
                    });
  // Counted and placed on all cores; each cell's slice is then put back in candidate order.
  IndexList count(box_cells);
  parallel_for_each_index(count.size(), [&](size_t b) { count[b] = 0; });
  parallel_for_each_index(box.size(), [&](size_t j) {
    std::atomic_ref<uint32_t>(count[box[j]]).fetch_add(1, std::memory_order_relaxed);
  });
  const IndexList occupied =
      parallel_collect_indices<IndexList>(box_cells, [&](size_t b) { return count[b] != 0; });
  index.cells.resize(occupied.size());
  index.dense_cell.assign(box_cells, 0);
  uint32_t start = 0;
  for (size_t k = 0; k < occupied.size(); ++k) {
    index.cells[k].start = start;
    start += count[occupied[k]];
  }
  parallel_for_each_index(occupied.size(), [&](size_t k) {
    const uint64_t b = occupied[k];
    const uint64_t ix = b / (dy * dz), iy = b / dz % dy, iz = b % dz;
    OccupiedCell& c = index.cells[k];
    c = {index.min[0] + static_cast<int64_t>(ix), index.min[1] + static_cast<int64_t>(iy),
         index.min[2] + static_cast<int64_t>(iz), c.start, count[b]};
    index.dense_cell[b] = static_cast<uint32_t>(k + 1);
    count[b] = c.start;  // becomes the next free slot
  });
  index.points.resize(candidates.size());
  index.slots.resize(candidates.size());
  parallel_for_each_index(box.size(), [&](size_t j) {
    index.slots[std::atomic_ref<uint32_t>(count[box[j]]).fetch_add(1, std::memory_order_relaxed)] =
        static_cast<uint32_t>(j);
  });
  tbb::parallel_for(tbb::blocked_range<size_t>(0, index.cells.size(), 1024),
                    [&](const tbb::blocked_range<size_t>& r) {
                      for (size_t k = r.begin(); k != r.end(); ++k) {
                        const auto first = index.slots.begin() + index.cells[k].start;
                        std::sort(first, first + index.cells[k].count);
                      }
                    });
  parallel_for_each_index(index.points.size(),
                          [&](size_t g) { index.points[g] = candidates[index.slots[g]]; });
}

// Per (x, y) column the first occupied cell; false when the plan box is too large.
bool build_columns(VoxelIndex& index) {
  const UInt128 columns = UInt128{index.extent[0]} * index.extent[1];
  if (!index.extent[0] || !index.extent[1] || columns > kMaxVoxelColumns) return false;
  const uint64_t dy = index.extent[1];
  index.column_start.assign(static_cast<size_t>(columns) + 1, 0);
  for (const OccupiedCell& c : index.cells) {
    ++index.column_start[static_cast<uint64_t>(c.ix - index.min[0]) * dy +
                         static_cast<uint64_t>(c.iy - index.min[1]) + 1];
  }
  for (size_t k = 1; k < index.column_start.size(); ++k) index.column_start[k] += index.column_start[k - 1];
  return true;
}

// The sparse layout when the plan box has few enough columns: candidates counted into their
// columns by fixed blocks (candidate order kept), then each column ordered by height. The
// same layout as sorting by (cell, id), without sorting the whole set.
bool build_by_columns(VoxelIndex& index, std::span<const Vec3f> positions,
                      std::span<const uint32_t> candidates) {
  const UInt128 columns128 = UInt128{index.extent[0]} * index.extent[1];
  if (!index.extent[0] || !index.extent[1] || columns128 > kMaxVoxelColumns) return false;
  const size_t columns = static_cast<size_t>(columns128), n = candidates.size();
  const uint64_t ey = index.extent[1];
  IndexList column(n);
  FreshVector<int64_t> iz(n);
  tbb::parallel_for(tbb::blocked_range<size_t>(0, n, 4096), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t j = r.begin(); j != r.end(); ++j) {
      const CellKey k = index.cell_of(positions[candidates[j]]);
      column[j] = static_cast<uint32_t>(static_cast<uint64_t>(k.x - index.min[0]) * ey +
                                        static_cast<uint64_t>(k.y - index.min[1]));
      iz[j] = k.z;
    }
  });
  std::vector<uint32_t> column_begin;
  IndexList order;
  bucket_in_order(std::span<const uint32_t>(column), columns, column_begin, order);
  // Per column: heights ascending, candidate order within a height; then its cells.
  std::vector<uint32_t> cell_count(columns + 1, 0);
  tbb::parallel_for(tbb::blocked_range<size_t>(0, columns, 256), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t c = r.begin(); c != r.end(); ++c) {
      const auto first = order.begin() + column_begin[c], last = order.begin() + column_begin[c + 1];
      std::stable_sort(first, last, [&](uint32_t a, uint32_t b) { return iz[a] < iz[b]; });
      uint32_t cells = 0;
      for (auto it = first; it != last; ++it) cells += it == first || iz[*it] != iz[*(it - 1)];
      cell_count[c + 1] = cells;
    }
  });
  for (size_t c = 0; c < columns; ++c) cell_count[c + 1] += cell_count[c];
  index.cells.resize(cell_count[columns]);
  index.points.resize(n);
  index.slots.resize(n);
  tbb::parallel_for(tbb::blocked_range<size_t>(0, columns, 256), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t c = r.begin(); c != r.end(); ++c) {
      const int64_t cx = index.min[0] + static_cast<int64_t>(c / ey),
                    cy = index.min[1] + static_cast<int64_t>(c % ey);
      size_t cell = cell_count[c];
      for (uint32_t g = column_begin[c]; g < column_begin[c + 1]; ++g) {
        const uint32_t j = order[g];
        if (g == column_begin[c] || iz[j] != iz[order[g - 1]]) {
          if (g != column_begin[c]) ++cell;
          index.cells[cell] = {cx, cy, iz[j], g, 0};
        }
        ++index.cells[cell].count;
        index.points[g] = candidates[j];
        index.slots[g] = j;
      }
    }
  });
  // The running cell counts are the columns' first cells.
  index.column_start = std::move(cell_count);
  return true;
}

void build_sparse(VoxelIndex& index, std::span<const Vec3f> positions, std::span<const uint32_t> candidates) {
  struct Entry {
    CellKey key;
    uint32_t id, slot;
  };
  std::vector<Entry> entries(candidates.size());
  tbb::parallel_for(
      tbb::blocked_range<size_t>(0, candidates.size(), 4096), [&](const tbb::blocked_range<size_t>& r) {
        for (size_t j = r.begin(); j != r.end(); ++j)
          entries[j] = {index.cell_of(positions[candidates[j]]), candidates[j], static_cast<uint32_t>(j)};
      });
  // Ids are unique, so the full-key order equals a stable sort by cell.
  tbb::parallel_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.key != b.key) return a.key < b.key;
    return a.id < b.id;
  });
  index.points.resize(entries.size());
  index.slots.resize(entries.size());
  for (size_t j = 0; j < entries.size(); ++j) {
    index.points[j] = entries[j].id;
    index.slots[j] = entries[j].slot;
    if (index.cells.empty() || entries[j - 1].key != entries[j].key) {
      index.cells.push_back(
          {entries[j].key.x, entries[j].key.y, entries[j].key.z, static_cast<uint32_t>(j), 0});
    }
    ++index.cells.back().count;
  }
  if (build_columns(index)) return;
  index.sparse_cell.reserve(index.cells.size());
  for (size_t c = 0; c < index.cells.size(); ++c) {
    index.sparse_cell.emplace(CellKey{index.cells[c].ix, index.cells[c].iy, index.cells[c].iz},
                              static_cast<uint32_t>(c));
  }
}

}  // namespace

VoxelIndex build_voxel_index(std::span<const Vec3f> positions, std::span<const uint32_t> candidates,
                             double a) {
  VoxelIndex index;
  index.edge = a;
  if (candidates.empty()) return index;
  const Box b = cell_box(index, positions, candidates);
  for (int k = 0; k < 3; ++k) {
    index.min[k] = b.min[k];
    index.max[k] = b.max[k];
    index.extent[k] = static_cast<uint64_t>(b.max[k]) - static_cast<uint64_t>(b.min[k]) + 1;
  }
  uint64_t box_cells = 0;
  if (box_cell_count(index.extent, box_cells) && box_cells <= kMaxDenseVoxelCells) {
    index.dense = true;
    build_dense(index, positions, candidates, box_cells);
    build_columns(index);
  } else if (!build_by_columns(index, positions, candidates)) {
    build_sparse(index, positions, candidates);
  }
  index.grouped.resize(index.points.size());
  tbb::parallel_for(tbb::blocked_range<size_t>(0, index.points.size(), 4096),
                    [&](const tbb::blocked_range<size_t>& r) {
                      for (size_t j = r.begin(); j != r.end(); ++j)
                        index.grouped[j] = positions[index.points[j]];
                    });
  return index;
}

std::span<const uint32_t> voxel_cell_points(const VoxelIndex& index, const CellKey& cell) {
  const OccupiedCell* c = voxel_cell(index, cell);
  if (!c) return {};
  return std::span<const uint32_t>(index.points).subspan(c->start, c->count);
}

const OccupiedCell* voxel_cell(const VoxelIndex& index, const CellKey& cell) {
  if (index.cells.empty()) return nullptr;
  const int64_t v[3] = {cell.x, cell.y, cell.z};
  for (int a = 0; a < 3; ++a) {
    if (v[a] < index.min[a] || v[a] > index.max[a]) return nullptr;
  }
  uint32_t number = 0;
  if (index.dense) {
    const uint64_t b = (static_cast<uint64_t>(cell.x - index.min[0]) * index.extent[1] +
                        static_cast<uint64_t>(cell.y - index.min[1])) *
                           index.extent[2] +
                       static_cast<uint64_t>(cell.z - index.min[2]);
    number = index.dense_cell[b];
    if (number == 0) return nullptr;
    --number;
  } else if (!index.column_start.empty()) {
    const uint64_t col = static_cast<uint64_t>(cell.x - index.min[0]) * index.extent[1] +
                         static_cast<uint64_t>(cell.y - index.min[1]);
    const auto first = index.cells.begin() + index.column_start[col];
    const auto last = index.cells.begin() + index.column_start[col + 1];
    const auto it =
        std::lower_bound(first, last, cell.z, [](const OccupiedCell& c, int64_t z) { return c.iz < z; });
    if (it == last || it->iz != cell.z) return nullptr;
    number = static_cast<uint32_t>(it - index.cells.begin());
  } else {
    const auto it = index.sparse_cell.find(cell);
    if (it == index.sparse_cell.end()) return nullptr;
    number = it->second;
  }
  return &index.cells[number];
}

std::span<const OccupiedCell> voxel_column(const VoxelIndex& index, int64_t ix, int64_t iy) {
  if (index.column_start.empty() || ix < index.min[0] || ix > index.max[0] || iy < index.min[1] ||
      iy > index.max[1]) {
    return {};
  }
  const uint64_t col =
      static_cast<uint64_t>(ix - index.min[0]) * index.extent[1] + static_cast<uint64_t>(iy - index.min[1]);
  return std::span<const OccupiedCell>(index.cells)
      .subspan(index.column_start[col], index.column_start[col + 1] - index.column_start[col]);
}

Status check_candidates(std::span<const Vec3f> positions, std::span<const uint32_t> candidates,
                        const ProgressSink& sink) {
  const bool ascending = tbb::parallel_reduce(
      tbb::blocked_range<size_t>(1, std::max<size_t>(candidates.size(), 1), 1 << 15), true,
      [&](const tbb::blocked_range<size_t>& r, bool ok) {
        for (size_t j = r.begin(); ok && j != r.end(); ++j) ok = candidates[j - 1] < candidates[j];
        return ok;
      },
      [](bool a, bool b) { return a && b; });
  if (!ascending) return Error{kCandidatesOrderText};
  if (!candidates.empty() && candidates.back() >= positions.size()) return Error{kIndexRangeText};
  const bool all_finite = tbb::parallel_reduce(
      tbb::blocked_range<size_t>(0, positions.size(), 1 << 15), true,
      [&](const tbb::blocked_range<size_t>& r, bool ok) {
        for (size_t i = r.begin(); ok && i != r.end(); ++i) ok = is_finite(positions[i]);
        return ok;
      },
      [](bool a, bool b) { return a && b; });
  if (!all_finite) return Error{kNonFiniteText};
  if (!sink(0, 0)) return Error{kCancelledText};
  return {};
}

}  // namespace zelphar
