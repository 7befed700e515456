#include "filters/filter_memory.h"

#include "base/memory.h"
#include "zelphar/text_format.h"

namespace zelphar {

namespace {

// Peak per point of one ground tile: the noise step's search, the opening, the lowest
// points' triangulation and its lookup, the bridge strips. About 90 bytes on one thread;
// up to about 270 on many, where every strip's triangulation is held at once and small
// tiles leave freed memory with the allocator's threads.
constexpr uint64_t kGroundBytesPerPoint = 280;
// The other tiled detectors gather the tile and build grids of their own.
constexpr uint64_t kDetectorBytesPerPoint = 200;
// Neighbour searches (cell index, distances) and the thinning and duplicate grids.
constexpr uint64_t kSearchBytesPerPoint = 96;
constexpr uint64_t kGridBytesPerPoint = 48;
// Spacing thinning: the sorted cubes, each cube's block of 27 and the kept lists.
constexpr uint64_t kSpacingBytesPerPoint = 200;
// A list of marks at most.
constexpr uint64_t kListBytesPerPoint = 8;

}  // namespace

uint64_t filter_bytes_per_point(FilterKind kind) {
  switch (kind) {
    case FilterKind::Ground:
    case FilterKind::AutoGround:
      return kGroundBytesPerPoint;
    case FilterKind::Review:
    case FilterKind::Wall:
    case FilterKind::FloatingGround:
    case FilterKind::HeightBand:
    case FilterKind::Building:
    case FilterKind::Wire:
      return kDetectorBytesPerPoint;
    case FilterKind::RadiusNoise:
    case FilterKind::SorNoise:
    case FilterKind::StructureFaces:
      return kSearchBytesPerPoint;
    case FilterKind::LowNoise:
    case FilterKind::SpacingThin:
      return kSpacingBytesPerPoint;
    case FilterKind::GridThin:
    case FilterKind::Duplicates:
      return kGridBytesPerPoint;
    default:
      return kListBytesPerPoint;
  }
}

std::string filter_memory_error_text(uint64_t bytes) {
  return format_text(
      "メモリが足りないため、この処理を始められません（約{} "
      "GB必要です）。ほかのアプリを閉じるか、範囲を絞ってから、"
      "もう一度お試しください",
      fixed(static_cast<double>(bytes) / 1e9, 1));
}

Status check_filter_memory(uint64_t bytes, std::optional<uint64_t> available) {
  if (!fits_in_memory(bytes, available)) return Error{filter_memory_error_text(bytes)};
  return {};
}

uint64_t bytes_for(uint64_t n, uint64_t per_point) {
  return per_point && n > UINT64_MAX / per_point ? UINT64_MAX : n * per_point;
}

}  // namespace zelphar
