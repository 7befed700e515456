// The georeference we read must put the image where GDAL puts it: TIFFs written here
// with libtiff (GeoTIFF tags or a world file) are described by `gdalinfo -json`, and
// its corner coordinates are compared with ours.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "os/spawn.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "support/tiff_fixture.h"
#include "zelphar/json.h"
#include "zelphar/tiff_georef.h"
#include "zelphar/tiff_io.h"

namespace zelphar {
namespace {

namespace fs = std::filesystem;
namespace tt = testing_tiff;

constexpr double kCornerTolerance = 1e-6;

// The four outer corners GDAL reports, in our order (top-left, top-right, bottom-left,
// bottom-right), or the reason there are none. Paths are our own temporary ones.
Result<std::array<PlanCorner, 4>> gdal_corners(const fs::path& image) {
  constexpr size_t kMaxReport = 1 << 20;
  const zos::ProgramRun run = zos::run_program("gdalinfo", {"-json", image.string()}, kMaxReport);
  if (!run.started) return Error{"gdalinfo is missing: install gdal-bin (scripts/install-deps.sh lists it)"};
  if (run.exit_code != 0) return Error{"gdalinfo failed with status " + std::to_string(run.exit_code)};
  Result<JsonValue> doc = parse_json_document(run.output);
  if (!doc) return Error{"gdalinfo wrote no JSON: " + doc.err().text};
  const JsonValue* corners = doc->member("cornerCoordinates");
  if (!corners) return Error{"gdalinfo found no georeference: " + run.output};
  std::array<PlanCorner, 4> r;
  const char* const names[] = {"upperLeft", "upperRight", "lowerLeft", "lowerRight"};
  for (size_t i = 0; i < 4; ++i) {
    const JsonValue* v = corners->member(names[i]);
    if (!v || !v->is_array() || v->items.size() < 2) return Error{std::string("no corner ") + names[i]};
    r[i] = {v->items[0].number, v->items[1].number};
  }
  return r;
}

// An 8-bit RGB picture of w × h.
tt::Image picture(uint32_t w, uint32_t h) {
  tt::Image s;
  s.width = w;
  s.height = h;
  s.spp = 3;
  s.photometric = PHOTOMETRIC_RGB;
  s.rows_per_strip = 2;
  s.data.assign(size_t{w} * h * 3, 90);
  return s;
}

// A projected model (JGD2011 zone 7), pixel is area unless `point`.
std::vector<uint16_t> projected_keys(bool point) {
  return tt::geokeys(
      {{kGeoKeyModelType, 1}, {kGeoKeyRasterType, uint16_t(point ? 2 : 1)}, {kGeoKeyProjectedCs, 6675}});
}

TEST(TiffGdal, CornersAgreeWithGdalinfo) {
  const test::TempDir tmp("gdal");
  const fs::path& dir = tmp.path();
  struct Case {
    const char* name;
    std::vector<double> scale, tie, matrix;
    bool point;
    const char* world_file;  // beside a TIFF without GeoTIFF tags
    bool tiled = false, big_endian = false, bigtiff = false;
  };
  const Case cases[] = {
      {"area", {0.25, 0.25, 0}, {0, 0, 0, -35012.5, 12020.75, 0}, {}, false, nullptr},
      {"point", {0.25, 0.25, 0}, {0, 0, 0, -35012.5, 12020.75, 0}, {}, true, nullptr},
      {"tie_inside", {0.1, 0.3, 0}, {2.5, 3, 0, 80000.125, -150000.5, 0}, {}, false, nullptr},
      {"tie_inside_point", {0.1, 0.3, 0}, {2.5, 3, 0, 80000.125, -150000.5, 0}, {}, true, nullptr},
      {"matrix",
       {},
       {},
       {0.5, 0.02, 0, -1000.25, 0.03, -0.5, 0, 2000.5, 0, 0, 0, 0, 0, 0, 0, 1},
       false,
       nullptr},
      {"matrix_point",
       {},
       {},
       {0.5, 0.02, 0, -1000.25, 0.03, -0.5, 0, 2000.5, 0, 0, 0, 0, 0, 0, 0, 1},
       true,
       nullptr},
      {"tiled_bigtiff_be", {2, 2, 0}, {0, 0, 0, 500000, 60000, 0}, {}, false, nullptr, true, true, true},
      {"world_file", {}, {}, {}, false, "0.2\n0\n0\n-0.2\n-22000.1\n33000.1\n"},
      {"world_file_rotated", {}, {}, {}, false, "0.2\n0.01\n-0.02\n-0.2\n-22000.1\n33000.1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tt::Image s = picture(13, 9);
    s.pixel_scale = c.scale;
    s.tie_point = c.tie;
    s.matrix = c.matrix;
    if (!c.world_file) s.geokeys = projected_keys(c.point);
    if (c.tiled) {
      s.tile_width = s.tile_height = 16;
    }
    s.big_endian = c.big_endian;
    s.bigtiff = c.bigtiff;
    const fs::path p = dir / (std::string(c.name) + ".tif");
    ASSERT_TRUE(tt::write(p, s));
    if (c.world_file) std::ofstream(dir / (std::string(c.name) + ".tfw"), std::ios::binary) << c.world_file;

    Result<std::array<PlanCorner, 4>> gdal = gdal_corners(p);
    ASSERT_TRUE(gdal) << gdal.err().text;
    LoadResult<UnderlayRaster> ours = read_underlay_image(p, 4096, no_progress());
    ASSERT_TRUE(ours) << load_error_text(ours.err());
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_NEAR(ours->corners[i].x, (*gdal)[i].x, kCornerTolerance) << "corner " << i;
      EXPECT_NEAR(ours->corners[i].y, (*gdal)[i].y, kCornerTolerance) << "corner " << i;
    }
  }
}

// An elevation grid's points are the pixel centres: half a pixel inside GDAL's corners.
TEST(TiffGdal, HeightGridPointsSitAtGdalPixelCentres) {
  const test::TempDir tmp("gdal");
  const fs::path& dir = tmp.path();
  for (bool point : {false, true}) {
    SCOPED_TRACE(point ? "pixel is point" : "pixel is area");
    tt::Image s;
    s.width = 4;
    s.height = 3;
    s.bits = 32;
    s.format = SAMPLEFORMAT_IEEEFP;
    s.data = tt::bytes_of(std::vector<float>(12, 41.5f));
    s.pixel_scale = {0.5, 1.5, 0};
    s.tie_point = {0, 0, 0, -7000.25, 3000.75, 0};
    s.geokeys = projected_keys(point);
    s.no_data = "-9999";
    const fs::path p = dir / (point ? "point.tif" : "area.tif");
    ASSERT_TRUE(tt::write(p, s));

    Result<std::array<PlanCorner, 4>> gdal = gdal_corners(p);
    ASSERT_TRUE(gdal) << gdal.err().text;
    LoadResult<PointCloud> cloud = load_height_tiff(p, load_limits(), no_progress());
    ASSERT_TRUE(cloud) << load_error_text(cloud.err());
    ASSERT_EQ(cloud->size(), 12u);
    const Vec3d first = to_world(cloud->origin, cloud->positions.front());
    const Vec3d last = to_world(cloud->origin, cloud->positions.back());
    const PlanCorner tl = (*gdal)[0], br = (*gdal)[3];
    // Positions are 32-bit local floats; a few metres from the origin they hold 1e-6.
    EXPECT_NEAR(first.x, tl.x + 0.25, kCornerTolerance);
    EXPECT_NEAR(first.y, tl.y - 0.75, kCornerTolerance);
    EXPECT_NEAR(last.x, br.x - 0.25, kCornerTolerance);
    EXPECT_NEAR(last.y, br.y + 0.75, kCornerTolerance);
  }
}

}  // namespace
}  // namespace zelphar
