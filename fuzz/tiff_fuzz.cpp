// Any bytes given to the TIFF readers end in a value or an error text, never a crash;
// the decoder's buffers are held to the smallest limit so that a damaged size cannot
// take the fuzzer's memory.
#include <cstddef>
#include <cstdint>

#include "fuzz_file.h"
#include "fuzz_threads.h"
#include "zelphar/tiff_georef.h"
#include "zelphar/tiff_io.h"

using namespace zelphar;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const auto threads = zelphar::fuzzing::limit_threads(1);
  const std::filesystem::path p = fuzzing::input_file("input.tif", data, size);
  {
    LoadResult<TiffFile> f = open_tiff(p, 0);
    if (!f) return 0;
    (void)tiff_is_height_grid(*f);
    (void)geokey_value(*f, kGeoKeyProjectedCs);
    (void)tiff_georeference(*f, p);
  }
  (void)tiff_plane_zone(p);
  LoadLimits limits;
  // A grid past this is refused at the first chunk beyond it: larger grids would only
  // repeat the same pixels' work.
  limits.max_points = 1u << 12;
  limits.memory_budget = 16u << 20;
  (void)load_height_tiff(p, limits, no_progress());
  (void)read_underlay_image(p, 64, no_progress(), 0);
  return 0;
}
