/*
 * Turns a decoded raster into an underlay record and answers what the view and the panel ask of
 * it. load_underlay reads the image, underlay_from_raster checks and compresses it, and the
 * uncompressed pixels travel beside the record for the GPU. The drape state sits in the record: a
 * choice that needs a new drape returns true, the caller builds it, and drape_result stores the
 * outcome.
 */
#include "overlays/underlays.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "zelphar/load_limits.h"
#include "zelphar/tpk_ext.h"
#include "zelphar/tpk_format.h"
#include "zelphar/utf8.h"

namespace zelphar {

namespace {

bool coordinate_storable(double v) {
  return std::fabs(v) <= kMaxStoredCoordinate;  // false for NaN
}

// One zlib stream at the fastest level: loading should not wait on compression.
Result<std::vector<uint8_t>> compress_pixels(const std::vector<uint8_t>& rgba) {
  // compressBound gives the worst-case size, so compress2 has room for its output. It then
  // overwrites size with the bytes really written, which the resize below keeps.
  uLongf size = compressBound(static_cast<uLong>(rgba.size()));
  std::vector<uint8_t> packed(size);
  if (compress2(packed.data(), &size, rgba.data(), static_cast<uLong>(rgba.size()), Z_BEST_SPEED) != Z_OK)
    return Error{kUnderlayTooLargeText};
  packed.resize(size);
  // resize leaves the worst-case capacity in place; this asks for that slack back, since the
  // buffer is kept with the underlay.
  packed.shrink_to_fit();
  return packed;
}

}  // namespace

std::string underlay_name(const std::filesystem::path& path) {
  // A path that ends in a separator has an empty filename and so gets the default name.
  const std::string name = path_utf8(path.filename());
  return name.empty() ? kDefaultUnderlayName : name;
}

Status check_underlay_fits_work_file(uint32_t width, uint32_t height,
                                     const std::array<PlanCorner, 4>& corners) {
  if (width < 1 || width > kMaxUnderlaySide || height < 1 || height > kMaxUnderlaySide)
    return Error{kUnderlayTooLargeText};
  for (const PlanCorner& c : corners)
    if (!coordinate_storable(c.x) || !coordinate_storable(c.y)) return Error{kUnderlayTooLargeText};
  return {};
}

Result<UnderlayImage> underlay_from_raster(const UnderlayRaster& raster, std::string name, double lowest_z) {
  if (Status s = check_underlay_fits_work_file(raster.width, raster.height, raster.corners); !s)
    return s.err();
  // Four bytes a pixel: a 100 x 50 image must bring exactly 20,000. The first factor is 64-bit,
  // which makes the whole product 64-bit.
  if (raster.pixels.size() != uint64_t{raster.width} * raster.height * 4) return Error{kUnderlayTooLargeText};
  auto packed = compress_pixels(raster.pixels);
  if (!packed) return packed.err();
  UnderlayImage u;
  u.name = std::move(name);
  u.pixels = std::make_shared<const std::vector<uint8_t>>(std::move(*packed));
  // Unlike a bad corner, a NaN or out-of-range lowest height does not refuse the image; it is laid
  // at 0.
  u.flat_height = coordinate_storable(lowest_z) ? lowest_z : 0;
  u.corners = raster.corners;
  u.width = raster.width;
  u.height = raster.height;
  return u;
}

Result<LoadedUnderlay> load_underlay(const std::filesystem::path& path, uint32_t max_texture_side,
                                     double lowest_z, const ProgressSink& progress) {
  LoadResult<UnderlayRaster> raster = read_underlay_image(path, max_texture_side, progress);
  if (!raster) return Error{load_error_text(raster.err())};
  auto image = underlay_from_raster(*raster, underlay_name(path), lowest_z);
  if (!image) return image.err();
  return LoadedUnderlay{std::move(*image), std::move(raster->pixels)};
}

double underlay_draw_height(const UnderlayImage& u) {
  const double h = u.draped ? u.height_offset : u.flat_height;
  return std::isfinite(h) ? h : 0;
}

float underlay_draw_opacity(const UnderlayImage& u) {
  // NaN is tested first because std::clamp would hand it back: both its comparisons are false.
  return std::isnan(u.opacity) ? 1.0f : std::clamp(u.opacity, 0.0f, 1.0f);
}

std::array<PlanCorner, 4> underlay_placed_corners(const UnderlayImage& u) {
  std::array<PlanCorner, 4> out = u.corners;
  // The swap works on a copy, so the stored corners keep their order and switching the flag back
  // restores the first placement.
  if (u.swap_east_north)
    for (PlanCorner& c : out) std::swap(c.x, c.y);
  return out;
}

// Leaves the record untouched: draped turns true in drape_result, once the drape has been built.
bool choose_draped(UnderlayImage& u) {
  return !u.draped;
}

void choose_flat(UnderlayImage& u) {
  u.draped = false;
}

bool set_swap_east_north(UnderlayImage& u, bool swap) {
  if (u.swap_east_north == swap) return false;
  u.swap_east_north = swap;
  return u.draped;
}

std::optional<std::string> drape_result(UnderlayImage& u, bool drape_built) {
  // Overwrites the flag either way, so a draped underlay whose new drape finds no ground becomes
  // flat.
  u.draped = drape_built;
  if (drape_built) return std::nullopt;
  return std::string(kNoGroundForDrapeText);
}

void remove_underlay(std::vector<UnderlayImage>& list, size_t index) {
  if (index < list.size()) list.erase(list.begin() + static_cast<ptrdiff_t>(index));
}

}  // namespace zelphar
