#pragma once
// Underlay images: what a load makes of a decoded image (refused when the work file could
// not hold it), the defaults of a new underlay, and the drape settings the overlay panel
// changes and the view reads. GUI-free.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "zelphar/overlay_records.h"
#include "zelphar/progress.h"
#include "zelphar/result.h"
#include "zelphar/tiff_underlay.h"

namespace zelphar {

inline constexpr const char* kUnderlayTooLargeText = "画像が大きすぎて、貼れませんでした";
inline constexpr const char* kStoredUnderlayTooLargeText = "下敷きの画像が大きすぎて、貼れませんでした";
inline constexpr const char* kUnderlayNeedsCloudText = "先に点群を開いてから、GeoTIFFを重ねてください";
inline constexpr const char* kUnderlayLoadingText = "画像を読み込んでいます…";
inline constexpr const char* kUnderlayJobStoppedText = "画像の読み込みが途中で止まりました";
inline constexpr const char* kNoGroundForDrapeText =
    "この範囲には点群の点が無いので、起伏に沿わせられません。平らに貼ります";
inline constexpr const char* kDefaultUnderlayName = "GeoTIFF";

// The file name without its folder, or "GeoTIFF" when the path has none.
std::string underlay_name(const std::filesystem::path& path);

// Refuses an image the work file would not read back: a side beyond 8192 pixels or a
// corner beyond the stored-coordinate limit. A refused image is never added, so a later
// save cannot make the whole work file unreadable.
Status check_underlay_fits_work_file(uint32_t width, uint32_t height,
                                     const std::array<PlanCorner, 4>& corners);

// A new underlay from a decoded image: its pixels compressed once (zlib, fastest level),
// laid flat at the cloud's lowest height until the first drape, fully opaque and shown.
Result<UnderlayImage> underlay_from_raster(const UnderlayRaster& raster, std::string name, double lowest_z);

// The load job's work: the underlay and the RGBA pixels for the GPU upload.
struct LoadedUnderlay {
  UnderlayImage image;
  std::vector<uint8_t> rgba;
};
Result<LoadedUnderlay> load_underlay(const std::filesystem::path& path, uint32_t max_texture_side,
                                     double lowest_z, const ProgressSink& progress);

// What the view draws with: the height (offset when draped, flat height otherwise; 0 for
// a value that is no number), the opacity within 0..1 (1 for NaN), the corners as placed.
double underlay_draw_height(const UnderlayImage& u);
float underlay_draw_opacity(const UnderlayImage& u);
std::array<PlanCorner, 4> underlay_placed_corners(const UnderlayImage& u);

// Panel choices. True when the underlay must be draped again (the caller then runs the
// drape and stores its result with drape_result).
bool choose_draped(UnderlayImage& u);
void choose_flat(UnderlayImage& u);
bool set_swap_east_north(UnderlayImage& u, bool swap);
// After a drape: draped when the ground was found; otherwise the notice to show.
std::optional<std::string> drape_result(UnderlayImage& u, bool drape_built);

// Removes entry `index` (the GPU list's entry at the same index goes with it).
void remove_underlay(std::vector<UnderlayImage>& list, size_t index);

}  // namespace zelphar
