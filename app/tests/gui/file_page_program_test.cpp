// The File page's route and picture buttons as a user meets them: each asks for its file
// through the file dialog (answered by the fake zenity) and lays it over the open cloud.

#include <gtest/gtest.h>
#include <tiffio.h>

#include <string>
#include <vector>

#include "gui/program_steps.h"
#include "zelphar/tiff_io.h"

namespace zelphar {
namespace {

// The cloud, the route and the picture are all placed from these two numbers, so they overlap. The
// test writes both overlay files first, then runs the program once and loads one after the other,
// changing the dialog's answer between the clicks. Counts and names are copied from the state
// during the run and checked after it.
constexpr double kNorth = -100'000, kEast = 20'000;
constexpr int kSide = 40;

// An 8 x 8 RGB picture, one metre a pixel, over the cloud's south-west corner.
bool write_colour_geotiff(const std::string& path) {
  // The two GeoTIFF tags set below are not built into libtiff, so they must be registered before
  // the file is opened.
  register_geotiff_tags();
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (!tif) return false;
  constexpr uint32_t kPixels = 8;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kPixels);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kPixels);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  // All eight rows go in one strip, so the single write to strip 0 holds the whole picture.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, kPixels);
  const double scale[3] = {1, 1, 0};
  // Pixel (0, 0) is the top left corner, so it is tied to the north edge: kNorth + 8 = -99,992.
  // The rows then run south to -100,000, the cloud's own edge.
  const double tie[6] = {0, 0, 0, kEast, kNorth + kPixels, 0};
  TIFFSetField(tif, 33550, 3, scale);  // ModelPixelScale
  TIFFSetField(tif, 33922, 6, tie);    // ModelTiepoint
  std::vector<uint8_t> rgb(kPixels * kPixels * 3, 0);
  // Every third byte is set, starting at the first, which gives a plain red picture.
  for (size_t i = 0; i < rgb.size(); i += 3) rgb[i] = 200;
  const bool written = TIFFWriteEncodedStrip(tif, 0, rgb.data(), static_cast<tmsize_t>(rgb.size())) >= 0;
  TIFFClose(tif);
  return written;
}

class FilePageProgram : public ProgramRun {
 protected:
  void SetUp() override {
    ProgramRun::SetUp();
    // The LAS origin takes east before north.
    ASSERT_TRUE(write_slope_las(las, kSide, {kEast, kNorth, 30}));
  }
};

TEST_F(FilePageProgram, RouteAndPictureButtonsLayTheirFilesOverTheCloud) {
  const std::string kml = home.file("route.kml"), tif = home.file("photo.tif");
  write_route_kml(kml, kEast, kNorth);
  ASSERT_TRUE(write_colour_geotiff(tif));
  size_t routes = 0, underlays = 0;
  std::string underlay_name;
  run(ToolTab::File, {as_a_user(), then([&] { answer_dialog_with(kml); }),
                      click_tool("飛行ルート（KML）…", "ファイル"), until([&](const AppState& s) {
                        routes = s.work.flight_routes.size();
                        // The message is awaited as well as the route, because the next step
                        // closes its window.
                        return routes > 0 && s.messages.pending_message;
                      }),
                      click("###message_window", "閉じる"), then([&] { answer_dialog_with(tif); }),
                      click_tool("GeoTIFF…", "ファイル"), until([&](const AppState& s) {
                        underlays = s.work.underlays.size();
                        // The layer and the end of its job are both required before the name is
                        // read.
                        if (underlays == 0 || s.jobs.underlay) return false;
                        underlay_name = s.work.underlays[0].name;
                        return true;
                      })});
  EXPECT_EQ(routes, 1u);
  EXPECT_EQ(underlays, 1u);
  EXPECT_EQ(underlay_name, "photo.tif");
}

}  // namespace
}  // namespace zelphar
