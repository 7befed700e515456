/*
 * Drapes parcel boundary rings over small synthetic flat clouds and checks where the resulting
 * lines lie. The first tests hand rings straight to the draping step over a ground grid; the
 * fixture tests go through the whole overlay, from a cell file on disk to a finished drawing
 * layer. Ground is at local height 5 and the scene adds 100, so a height of 105 shows that a point
 * found the ground. Most checks run in both axis orders, because the same parcel must land on the
 * same ground whether x holds east or north.
 */
#include "overlays/parcels.h"

#include <gtest/gtest.h>

#include <fstream>

#include "overlays/cloud_axes.h"
#include "support/temp_dir.h"
#include "zelphar/plane_zone.h"
#include "zelphar/text_format.h"
#include "zelphar/tpk_ext.h"

namespace zelphar {
namespace {

namespace fs = std::filesystem;

constexpr PlaneZone kZone = 9;
constexpr double kLon = 139.7599, kLat = 35.6899;  // in cell 13975_3568

// A flat ground at local height 5 over a square of `half` metres around the origin,
// with the cloud's header bounds in its own axis order.
PointCloud flat_cloud(PlanPoint origin, double half) {
  // Both ends are included, so a `half` of 20 gives 41 x 41 = 1,681 points, one metre apart.
  PointCloud c;
  for (double x = -half; x <= half; x += 1)
    for (double y = -half; y <= half; y += 1) {
      // Positions are relative to `origin`, while the bounds below are absolute. The origin's
      // height is 0, so local height 5 is also the absolute ground height.
      c.positions.push_back({static_cast<float>(x), static_cast<float>(y), 5});
      c.classes.push_back(2);
    }
  c.origin = {origin.x, origin.y, 0};
  c.bounds_min = {origin.x - half, origin.y - half, 0};
  c.bounds_max = {origin.x + half, origin.y + half, 10};
  return c;
}

// The scene keeps a pointer to the cloud, so the cloud must outlive it. `data_dir` stays unset
// here; tests that read cell files set it themselves.
ParcelScene scene_over(const PointCloud& cloud, bool x_is_north) {
  ParcelScene s;
  s.cloud = &cloud;
  s.origin_x = cloud.origin.x;
  s.origin_y = cloud.origin.y;
  s.z_offset = 100;
  s.x_is_north = x_is_north;
  s.zone = kZone;
  return s;
}

// The ring becomes the parcel's only one, so each parcel built here gives at most one line.
ParcelBoundary parcel_of(std::vector<PlanPoint> ring) {
  return {"", {std::move(ring)}};
}

TEST(ParcelDrape, PiecesOfAtMost2MetresOnTheGroundInTheCloudsAxisOrder) {
  for (bool x_is_north : {false, true}) {
    const PlanPoint origin = cloud_plan_from_east_north(x_is_north, {1000, 2000});
    const PointCloud cloud = flat_cloud(origin, 20);
    const ParcelScene scene = scene_over(cloud, x_is_north);
    // The grid's corners are local offsets from the cloud's origin, so the same square serves both
    // axis orders.
    const auto grid = drape_grid(cloud.positions, cloud.classes, {-20, -20}, {20, 20});
    ASSERT_TRUE(grid);
    // 5 m east gets two points between (n = 3); 2 m north none.
    const std::vector<ParcelBoundary> parcels{parcel_of({{1000, 2000}, {1005, 2000}, {1005, 2002}})};
    const DrapedParcels d = drape_parcel_rings(parcels, *grid, scene, 1000, 1000);
    ASSERT_EQ(d.lines.size(), 1u);
    const Polyline3d& line = d.lines[0];
    ASSERT_EQ(line.size(), 5u) << x_is_north;
    // Pieces may be at most 2 m: 5 m needs three pieces of 5/3 m, which adds two points, and the 2
    // m side stays one piece. With the three given vertices that makes five points.
    const double east[] = {1000, 1000 + 5.0 / 3, 1000 + 10.0 / 3, 1005, 1005};
    for (size_t i = 0; i < 5; ++i) {
      const EastNorth p = east_north_from_cloud_plan(x_is_north, {line[i].x, line[i].y});
      EXPECT_NEAR(p.east, east[i], 1e-9);
      EXPECT_NEAR(line[i].z, 105, 1e-4) << "ground plus the z offset";
    }
    // The last vertex comes from the ring itself and is not interpolated, so an exact comparison
    // holds.
    EXPECT_EQ(line[4].x, x_is_north ? 2002 : 1005) << "survey order keeps north in x";
  }
}

TEST(ParcelDrape, TheDensificationLimitHoldsInsideARingAndTheLayerFitsTheWorkFile) {
  const PointCloud cloud = flat_cloud({0, 0}, 2);
  const ParcelScene scene = scene_over(cloud, false);
  const auto grid = drape_grid(cloud.positions, cloud.classes, {-2, -2}, {2, 2});
  ASSERT_TRUE(grid);
  // One segment of 6,000 km would take 3,000,000 pieces; inserting stops at the limit.
  const std::vector<ParcelBoundary> long_ring{parcel_of({{0, 0}, {6'000'000, 0}})};
  const DrapedParcels d =
      drape_parcel_rings(long_ring, *grid, scene, kMaxDrawingPoints, kMaxDrawingPolylines);
  ASSERT_EQ(d.lines.size(), 1u);
  // Inserted points stop at the limit, but the segment's end vertex is still added, hence one more
  // than the limit.
  EXPECT_EQ(d.lines[0].size(), kParcelDensifyPoints + 1);
  EXPECT_EQ(d.lines[0].back().x, 6'000'000) << "the ring's own points stay";

  // Room for ten points: two five-point parcels fit, the third ends the list.
  const ParcelBoundary five = parcel_of({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}});
  const std::vector<ParcelBoundary> three{five, five, five};
  // The sides are 1 m long, so nothing is inserted and each parcel costs five points. Two fill the
  // ten exactly; a third would need fifteen and is left out whole rather than cut in the middle.
  const DrapedParcels fitted = drape_parcel_rings(three, *grid, scene, 10, 100);
  EXPECT_EQ(fitted.parcels, 2u);
  EXPECT_EQ(fitted.lines.size(), 2u);
  EXPECT_TRUE(fitted.cut_short);
  EXPECT_EQ(drape_parcel_rings(three, *grid, scene, 100, 1).parcels, 1u) << "lines are bounded too";
}

// Gives each test its own data folder with an empty `cells` directory, and the plane position of
// the test longitude and latitude. Tests write the cell file themselves, so they can also check
// what happens before one exists.
class ParcelOverlayTest : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(fs::path(dir_.path()) / "cells");
    // Longitude goes in before latitude, whatever order the function's name suggests.
    const auto c = latlon_to_plane(kZone, kLon, kLat);
    centre_ = {c->y_east, c->x_north};
  }
  // Replaces any earlier cell file. The stream is a temporary, closed at the end of the statement,
  // so the text is on disk before the overlay reads it.
  void write_cell(const std::string& text) {
    std::ofstream(fs::path(dir_.path()) / "cells" / "13975_3568.json", std::ios::binary) << text;
  }
  // One square parcel of 0.0001 degrees at the centre.
  std::string one_parcel() const {
    // About 9 m east and 11 m north at this latitude, well inside the 60 m square clouds used
    // below.
    const double s = 0.0001;
    // The ring starts at the centre and ends by repeating it, so a line's first point can be
    // compared with `centre_`.
    return format_text(R"([{"g":[[[{},{}],[{},{}],[{},{}],[{},{}],[{},{}]]],"p":{"地番":"1"}}])", kLon, kLat,
                       kLon + s, kLat, kLon + s, kLat + s, kLon, kLat + s, kLon, kLat);
  }

  zelphar_test::TempDir dir_;
  EastNorth centre_;
};

// Each step supplies what the step before lacked, so the order of the calls also fixes the order
// of the checks: cloud, data folder, cell file, parcels in the cell, and last the ground.
TEST_F(ParcelOverlayTest, ErrorsLeaveEverythingAsItWas) {
  ParcelScene none;
  EXPECT_EQ(overlay_parcel_boundaries(none, {}, false).err().text, kParcelNeedsCloudText);
  const PointCloud cloud = flat_cloud(cloud_plan_from_east_north(false, centre_), 30);
  ParcelScene scene = scene_over(cloud, false);
  EXPECT_EQ(overlay_parcel_boundaries(scene, {}, false).err().text, kNoBorvaneDataText);
  scene.data_dir = dir_.path();
  EXPECT_EQ(overlay_parcel_boundaries(scene, {}, false).err().text, kNoParcelCellsText);
  write_cell("[]");
  EXPECT_EQ(overlay_parcel_boundaries(scene, {}, false).err().text, kNoParcelsHereText);
  write_cell(one_parcel());
  // The copy keeps its origin and bounds, so the parcel is still found and only the ground is
  // missing.
  PointCloud bare = cloud;
  bare.positions.clear();
  bare.classes.clear();
  scene.cloud = &bare;
  EXPECT_EQ(overlay_parcel_boundaries(scene, {}, false).err().text, kNoGroundForParcelsText);
}

TEST_F(ParcelOverlayTest, BothAxisOrdersLayTheParcelOverTheSameGround) {
  write_cell(one_parcel());
  for (bool x_is_north : {false, true}) {
    const PointCloud cloud = flat_cloud(cloud_plan_from_east_north(x_is_north, centre_), 30);
    ParcelScene scene = scene_over(cloud, x_is_north);
    scene.data_dir = dir_.path();
    auto r = overlay_parcel_boundaries(scene, {}, false);
    ASSERT_TRUE(r.ok()) << r.err().text;
    EXPECT_EQ(r->message,
              "Borvaneの筆界を重ねました: 1筆（線 "
              "1本）。点群の座標系は9系です（筆界と座標系が違うと、重なりません）");
    EXPECT_EQ(r->layer.name, kParcelLayerName);
    EXPECT_EQ(r->layer.colour, kParcelLayerColour);
    ASSERT_EQ(r->layer.polylines.size(), 1u);
    const Vec3d first = r->layer.polylines[0].front();
    const EastNorth p = east_north_from_cloud_plan(x_is_north, {first.x, first.y});
    EXPECT_NEAR(p.east, centre_.east, 1e-6) << x_is_north;
    EXPECT_NEAR(p.north, centre_.north, 1e-6) << x_is_north;
    // North and east are kilometres apart here, so a lookup with the axes exchanged would miss the
    // 60 m cloud and its ground.
    EXPECT_NEAR(first.z, 105, 1e-4) << "on the cloud's ground: the cloud's own axis order was used";
  }
}

TEST_F(ParcelOverlayTest, TheLayerShowsInPlaceUnderTheDrawingsSwap) {
  write_cell(one_parcel());
  const PointCloud cloud = flat_cloud(cloud_plan_from_east_north(false, centre_), 30);
  ParcelScene scene = scene_over(cloud, false);
  scene.data_dir = dir_.path();
  scene.zone = kZone;
  std::vector<CadLayer> layers;
  DrawingEditState edit;
  EditHistory history;
  bool swap = true;
  auto alone = overlay_parcel_boundaries(scene, layers, swap);
  ASSERT_TRUE(alone.ok());
  const Vec3d plain = alone->layer.polylines[0][0];
  // The swap applies to all drawing layers together. With none loaded it can go off without moving
  // anything, so the first parcel layer is stored in the cloud's own order.
  add_parcel_layer({layers, edit, history}, swap, alone->layer);
  EXPECT_FALSE(swap) << "no drawing layers before it: the swap goes off";
  swap = true;
  auto second = overlay_parcel_boundaries(scene, layers, swap);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second->layer.name, "筆界（Borvane）（2）");
  // A layer now exists and the swap is on, so the new layer is stored with x and y exchanged in
  // advance. Drawing it exchanges them again, which the last check confirms by getting back the
  // unswapped local x.
  EXPECT_EQ(second->layer.polylines[0][0], (Vec3d{plain.y, plain.x, plain.z}));
  const DrawingFrame frame{cloud.origin.x, cloud.origin.y, 0, swap};
  EXPECT_NEAR(drawing_to_local(frame, second->layer.polylines[0][0]).x, plain.x - cloud.origin.x, 1e-9);
}

}  // namespace
}  // namespace zelphar
