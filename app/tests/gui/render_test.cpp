#include "view/render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "gl_context.h"

namespace zelphar {
namespace {

constexpr uint32_t kSide = 100;  // target pixels; the camera shows 10 m, so 0.1 m a pixel

struct Colour {
  int r, g, b;
};

// Every case runs on both depth paths: clip z over [0, w] (glClipControl) and the
// fragment-written depth of drivers without it.
class RenderTest : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    gl_.require();
    std::string error;
    renderer_ = Renderer::create(&error, GetParam());
    ASSERT_TRUE(renderer_) << error;
    camera_.target = {0, 0, 0};
    camera_.yaw = 0;
    camera_.pitch = 89.9;  // looking down, north up
    camera_.distance = 10;
    camera_.ortho = 1;
    table_ = default_class_table();
  }

  ClassPalette palette(float size_px = 3) const { return build_class_palette(table_, styles_, size_px); }

  void draw(float edl_strength = 0) {
    renderer_->set_edl_params(edl_strength, kNearPlane, camera_far_plane(camera_), camera_.ortho != 0);
    const Vec3d eye = camera_eye(camera_);
    const Vec3d towards_eye{eye.x - camera_.target.x, eye.y - camera_.target.y, eye.z - camera_.target.z};
    renderer_->set_surface_colors(colours_,
                                  {static_cast<float>(towards_eye.x), static_cast<float>(towards_eye.y),
                                   static_cast<float>(towards_eye.z), 0.0f},
                                  show_points_, show_edges_);
    const ClassPalette p = palette();
    renderer_->draw_frame(kSide, kSide, view_projection(camera_, kSide, kSide), 3, p);
    pixels_ = renderer_->read_post_pixels();
  }

  // The pixel of plane position (x, y) in metres.
  Colour at(double x, double y) const {
    const int px = static_cast<int>(std::lround(kSide / 2.0 + x * 10));
    const int py = static_cast<int>(std::lround(kSide / 2.0 - y * 10));
    const uint8_t* p = &pixels_[(static_cast<size_t>(py) * kSide + static_cast<size_t>(px)) * 4];
    return {p[0], p[1], p[2]};
  }

  // The darkest pixel within one pixel of a position.
  Colour darkest_near(double x, double y) const {
    Colour best = at(x, y);
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const Colour c = at(x + dx * 0.1, y + dy * 0.1);
        if (c.r + c.g + c.b < best.r + best.g + best.b) best = c;
      }
    return best;
  }

  static void expect_colour(const Colour& c, int r, int g, int b, int tol = 2) {
    EXPECT_NEAR(c.r, r, tol);
    EXPECT_NEAR(c.g, g, tol);
    EXPECT_NEAR(c.b, b, tol);
  }

  // Background of the scene pass: (0.06, 0.07, 0.09).
  static void expect_background(const Colour& c) { expect_colour(c, 15, 18, 23, 1); }

  // A square patch of points, 0.1 m apart.
  static void add_patch(std::vector<PointVertex>& v, double x0, double y0, double side, float z, uint32_t cls,
                        uint32_t rgb = kNoColourRgb) {
    const int n = static_cast<int>(std::lround(side / 0.1));
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i)
        v.push_back({{static_cast<float>(x0 + i * 0.1), static_cast<float>(y0 + j * 0.1), z}, cls, rgb});
  }

  zelphar_test::GlContext gl_;
  std::unique_ptr<Renderer> renderer_;
  Camera camera_;
  ClassTable table_;
  ClassStyles styles_{};
  std::vector<Rgb> colours_;
  bool show_points_ = true, show_edges_ = false;
  std::vector<uint8_t> pixels_;
};

TEST_P(RenderTest, PointsTakeTheirClassColourAndHiddenClassesVanish) {
  std::vector<PointVertex> points;
  add_patch(points, -4, -1, 2, 0, 2);        // ground, left
  add_patch(points, 1, -1, 2, 0, 6);         // building, right
  add_patch(points, -1, 2.5, 2, 0, 7);       // low noise, top: hidden below
  add_patch(points, -1, -4, 2, 0, 2 + 256);  // selected ground, bottom
  table_[7].visible = false;
  EXPECT_EQ(renderer_->set_point_chunks(points), 1u);
  EXPECT_EQ(renderer_->total_chunk_points(), points.size());
  draw();
  const Rgb ground = table_[2].colour, building = table_[6].colour, selected = styles_[2].selected_colour;
  expect_colour(at(-3, 0), ground.r, ground.g, ground.b);
  expect_colour(at(2, 0), building.r, building.g, building.b);
  expect_colour(at(0, -3), selected.r, selected.g, selected.b);
  expect_background(at(0, 3.5));  // the hidden class
  expect_background(at(0, 0));    // between the patches
}

TEST_P(RenderTest, PointsHandedOverInPiecesLandWhereTheyBelong) {
  std::vector<PointVertex> ground, building;
  add_patch(ground, -4, -1, 2, 0, 2);
  add_patch(building, 1, -1, 2, 0, 6);
  // The ground patch, repeated, fills the first piece; the building comes in the second.
  const size_t count = kPointFillBatch + building.size();
  renderer_->set_point_chunks(count, [&](size_t first, std::span<PointVertex> out) {
    for (size_t k = 0; k < out.size(); ++k) {
      const size_t i = first + k;
      out[k] = i < kPointFillBatch ? ground[i % ground.size()] : building[i - kPointFillBatch];
    }
  });
  EXPECT_EQ(renderer_->total_chunk_points(), count);
  draw();
  const Rgb g = table_[2].colour, b = table_[6].colour;
  expect_colour(at(-3, 0), g.r, g.g, g.b);
  expect_colour(at(2, 0), b.r, b.g, b.b);
  expect_background(at(0, 0));
}

TEST_P(RenderTest, ColourModesAndClass255) {
  std::vector<PointVertex> points;
  add_patch(points, -4, -1, 2, 0, 2, 0x10C020);
  add_patch(points, 1, -1, 2, 0, 255, 0x10C020);
  renderer_->set_point_chunks(points);
  renderer_->set_rgb_mode(true);
  draw();
  expect_colour(at(-3, 0), 0x10, 0xC0, 0x20);
  const Rgb c255 = table_[255].colour;
  expect_colour(at(2, 0), c255.r, c255.g, c255.b);  // class 255 keeps its palette colour

  renderer_->set_rgb_mode(false);
  renderer_->set_elevation_mode(true);
  renderer_->set_zrange(0, 0);  // equal ends: points at that height are the ramp's start
  draw();
  expect_colour(at(-3, 0), 0, 0, 128);
}

TEST_P(RenderTest, ClipRegionAndClippedSubset) {
  std::vector<PointVertex> points;
  add_patch(points, -4, -1, 2, 0, 2);
  add_patch(points, 1, -1, 2, 0, 2);
  renderer_->set_point_chunks(points);
  Region keep_left;
  keep_left.shape = RectangleShape{-5, -5, 0, 5};
  renderer_->set_renderer_region(keep_left);
  draw();
  const Rgb ground = table_[2].colour;
  expect_colour(at(-3, 0), ground.r, ground.g, ground.b);
  expect_background(at(2, 0));

  keep_left.select_inside = false;  // now the inside is hidden
  renderer_->set_renderer_region(keep_left);
  draw();
  expect_background(at(-3, 0));
  expect_colour(at(2, 0), ground.r, ground.g, ground.b);

  renderer_->set_renderer_region(std::nullopt);
  const PointVertexList none;
  renderer_->set_clipped_subset_chunks(&none);  // an empty subset draws nothing
  draw();
  expect_background(at(-3, 0));
  renderer_->set_clipped_subset_chunks(nullptr);
  draw();
  expect_colour(at(-3, 0), ground.r, ground.g, ground.b);
}

// A list already whole in memory (the clipped subset, or a drawn list built whole) goes up
// straight from it, chunk by chunk: the building after the first chunk lands where it
// belongs, as the main list and as the clipped subset.
TEST_P(RenderTest, WholeListsSpanningChunksLandWhereTheyBelong) {
  std::vector<PointVertex> ground, building;
  add_patch(ground, -4, -1, 2, 0, 2);
  add_patch(building, 1, -1, 2, 0, 6);
  PointVertexList whole(kMaxChunkPoints + building.size());
  for (size_t i = 0; i < kMaxChunkPoints; ++i) whole[i] = ground[i % ground.size()];
  std::copy(building.begin(), building.end(), whole.begin() + kMaxChunkPoints);
  const Rgb g = table_[2].colour, b = table_[6].colour;
  EXPECT_EQ(renderer_->set_point_chunks(whole), 2u);
  EXPECT_EQ(renderer_->total_chunk_points(), whole.size());
  draw();
  expect_colour(at(-3, 0), g.r, g.g, g.b);
  expect_colour(at(2, 0), b.r, b.g, b.b);
  expect_background(at(0, 0));

  renderer_->set_point_chunks(ground);
  renderer_->set_clipped_subset_chunks(&whole);
  draw();
  expect_colour(at(-3, 0), g.r, g.g, g.b);
  expect_colour(at(2, 0), b.r, b.g, b.b);
}

// Every clip shape in every colour mode: the point program differs for each pair.
TEST_P(RenderTest, EveryClipShapeInEveryColourMode) {
  std::vector<PointVertex> points;
  add_patch(points, -4, -1, 2, 0, 2, 0x10C020);
  add_patch(points, 1, -1, 2, 0, 2, 0x10C020);
  renderer_->set_point_chunks(points);
  renderer_->set_zrange(-1, 1);
  const std::pair<const char*, RegionShape> shapes[] = {
      {"rectangle", RectangleShape{-5, -2, -1, 2}},
      {"circle", CircleShape{1.6, -3, 0}},
      {"polygon", PolygonShape{{{-5, -2}, {-1, -2}, {-1, 2}, {-5, 2}, {-3, 0.5}}}},
  };
  const Rgb ground = table_[2].colour;
  for (const auto& [name, shape] : shapes) {
    for (int mode = 0; mode < 3; ++mode) {
      SCOPED_TRACE(testing::Message() << name << ", colour mode " << mode);
      renderer_->set_rgb_mode(mode == 1);
      renderer_->set_elevation_mode(mode == 2);
      Region region;
      region.shape = shape;
      renderer_->set_renderer_region(region);
      draw();
      const Colour inside = at(-3, -0.5);
      if (mode == 0) expect_colour(inside, ground.r, ground.g, ground.b);
      if (mode == 1) expect_colour(inside, 0x10, 0xC0, 0x20);
      if (mode == 2) expect_colour(inside, 128, 255, 128);  // the ramp's middle: z 0 in [-1, 1]
      expect_background(at(2, 0));
      if (std::holds_alternative<PolygonShape>(shape)) expect_background(at(-3, 1.5));  // the notch

      region.z_max = -0.5;  // the band leaves the inside out too
      renderer_->set_renderer_region(region);
      draw();
      expect_background(at(-3, -0.5));
      expect_background(at(2, 0));
    }
  }
}

TEST_P(RenderTest, EyeDomeLightingDarkensOnlyBehindNearerEdges) {
  std::vector<PointVertex> points;
  add_patch(points, -4.5, -4.5, 9, 0, 2);  // far ground
  add_patch(points, -1, -1, 2, 5, 6);      // a block 5 m nearer the eye
  renderer_->set_point_chunks(points);
  draw(0);
  const std::vector<uint8_t> plain = pixels_;
  const Colour plain_edge = at(1.2, 0), plain_far = at(-3, -3), plain_top = at(0, 0);
  draw(1);
  const Colour edge = at(1.2, 0), far = at(-3, -3), top = at(0, 0);

  // Ground just outside the block has nearer neighbours: darkened.
  EXPECT_LT(edge.r + edge.g + edge.b, (plain_edge.r + plain_edge.g + plain_edge.b) / 2);
  // Open ground and the block's top (no nearer neighbour) keep their colour but for the
  // slight tilt of a camera that never looks exactly down; so does the background.
  expect_colour(far, plain_far.r, plain_far.g, plain_far.b, 6);
  expect_colour(top, plain_top.r, plain_top.g, plain_top.b, 6);
  expect_background(at(4.9, 4.9));
  // Strength 0 gives the colour target unchanged.
  draw(0);
  EXPECT_EQ(pixels_, plain);
}

// Points on the plane z = slope * y, `spacing` apart, over a strip along the view.
std::vector<PointVertex> plane_strip(double half_width, double y0, double y1, double spacing, double slope) {
  std::vector<PointVertex> v;
  const int nx = static_cast<int>(std::lround(2 * half_width / spacing));
  const int ny = static_cast<int>(std::lround((y1 - y0) / spacing));
  v.reserve(static_cast<size_t>(nx + 1) * static_cast<size_t>(ny + 1));
  for (int j = 0; j <= ny; ++j)
    for (int i = 0; i <= nx; ++i) {
      const double x = -half_width + i * spacing, y = y0 + j * spacing;
      v.push_back(
          {{static_cast<float>(x), static_cast<float>(y), static_cast<float>(slope * y)}, 2, kNoColourRgb});
    }
  return v;
}

// A plane has no depth edge, so eye-dome lighting may darken it only as evenly as its
// depth changes: no pixel row may come out darker than the rows a little above and below.
// Depth quantised into steps turned flat ground a few hundred metres away into bands.
TEST_P(RenderTest, EyeDomeLightingShadesAPlaneWithoutBands) {
  struct Case {
    const char* name;
    double pitch, distance, slope, y0, y1, spacing;
    uint8_t ortho;
  };
  const Case cases[] = {
      {"flat ground from a fitted distance", 60, 500, 0, -200, 320, 0.1, 0},
      {"tilted plane", 35, 150, 0.4, -70, 140, 0.03, 0},
      {"flat ground, orthographic", 60, 500, 0, -200, 200, 0.1, 1},
  };
  constexpr uint32_t kSize = 400;
  constexpr int kColumns = 9, kReach = 3;
  constexpr double kTolerance = 0.05;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    renderer_->set_point_chunks(plane_strip(12, c.y0, c.y1, c.spacing, c.slope));
    camera_.yaw = 0;
    camera_.pitch = c.pitch;
    camera_.distance = c.distance;
    camera_.ortho = c.ortho;
    const auto frame = [&](float strength) {
      renderer_->set_edl_params(strength, kNearPlane, camera_far_plane(camera_), camera_.ortho != 0);
      renderer_->draw_frame(kSize, kSize, view_projection(camera_, kSize, kSize), 3, palette());
      return renderer_->read_post_pixels();
    };
    const std::vector<uint8_t> plain = frame(0), shaded = frame(3);
    // Shade of each row over the middle columns: shaded brightness over plain brightness;
    // -1 where a column shows the background.
    std::vector<double> shade(kSize, -1);
    for (uint32_t y = 0; y < kSize; ++y) {
      int lit = 0, unlit = 0;
      bool background = false;
      for (int dx = -kColumns / 2; dx <= kColumns / 2; ++dx) {
        const size_t at = (static_cast<size_t>(y) * kSize + static_cast<size_t>(int{kSize / 2} + dx)) * 4;
        const int p = plain[at] + plain[at + 1] + plain[at + 2];
        background |= std::abs(p - (15 + 18 + 23)) <= 3;
        unlit += p;
        lit += shaded[at] + shaded[at + 1] + shaded[at + 2];
      }
      if (!background) shade[y] = static_cast<double>(lit) / unlit;
    }
    double brightest = 0;
    int rows = 0, banded = 0;
    for (uint32_t y = kReach; y + kReach < kSize; ++y) {
      const double above = shade[y - kReach], here = shade[y], below = shade[y + kReach];
      if (above < 0 || here < 0 || below < 0) continue;
      ++rows;
      brightest = std::max(brightest, here);
      if (here < std::min(above, below) - kTolerance) {
        if (banded++ < 5)
          ADD_FAILURE() << "row " << y << " shade " << here << " between " << above << " and " << below;
      }
    }
    EXPECT_GT(rows, static_cast<int>(kSize) / 2);  // the plane fills most of the column
    EXPECT_GT(brightest, 3 * kTolerance);          // and is not shaded too dark to show a band
    EXPECT_EQ(banded, 0);
  }
}

TEST_P(RenderTest, TinFacesEdgesAndUnderside) {
  // Two triangles making a flat square, 8 m wide, at z = 0.
  const std::vector<Vec3f> positions = {{-4, -4, 0}, {4, -4, 0}, {4, 4, 0}, {-4, 4, 0}};
  const std::vector<uint32_t> faces = {0, 1, 2, 0, 2, 3};
  const std::vector<std::array<uint32_t, 2>> edges = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 2}};
  const SurfaceUpload surface{positions, faces, edges};
  ASSERT_TRUE(renderer_->upload_surfaces({&surface, 1}));
  colours_ = {Rgb{200, 100, 50}};
  show_points_ = false;
  draw();
  // Flat face seen from above: shade = 0.3 + 0.7 * 0.7 / |(-0.5, -0.5, 0.7)|.
  const double shade = 0.3 + 0.7 * 0.7 / std::sqrt(0.25 + 0.25 + 0.49);
  expect_colour(at(1, -2), static_cast<int>(200 * shade), static_cast<int>(100 * shade),
                static_cast<int>(50 * shade), 3);
  const Colour no_edge = at(0, 0);
  show_edges_ = true;
  draw();
  // The diagonal edge at (0, 0): a quarter of the layer colour, on top of its face.
  // The diagonal edge through (0, 0): a quarter of the layer colour, drawn over its face
  // (a one-pixel line lands on either side of the exact diagonal).
  const Colour edge = darkest_near(0, 0);
  expect_colour(edge, 50, 25, 12, 3);
  EXPECT_EQ(no_edge.r, static_cast<int>(200 * shade));
  expect_colour(at(1, -2), static_cast<int>(200 * shade), static_cast<int>(100 * shade),
                static_cast<int>(50 * shade), 3);

  // From below the face is red whatever its colour.
  show_edges_ = false;
  camera_.pitch = -89.9;
  draw();
  const Colour under = at(1, 2);  // the view from below mirrors north and south
  expect_colour(under, static_cast<int>(0.78 * 255 * shade), static_cast<int>(0.22 * 255 * shade),
                static_cast<int>(0.2 * 255 * shade), 3);
}

TEST_P(RenderTest, UnderlayImageLiesInPlace) {
  // 2 x 2 image: red, green on the top row; blue, white below.
  const std::vector<uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  const Vec3d origin{1000, 2000, 50};
  renderer_->set_origin(origin);
  // Corners in plane coordinates: top-left, top-right, bottom-left, bottom-right.
  const UnderlayCorners corners = {PlanPoint{996, 2004}, PlanPoint{1004, 2004}, PlanPoint{996, 1996},
                                   PlanPoint{1004, 1996}};
  ASSERT_TRUE(renderer_->add_underlay(2, 2, rgba, corners, 50));
  EXPECT_FALSE(renderer_->add_underlay(2, 2, std::span(rgba).first(15), corners, 50));
  EXPECT_EQ(renderer_->underlay_count(), 1u);
  draw();
  expect_colour(at(-2, 2), 255, 0, 0, 40);
  expect_colour(at(2, 2), 0, 255, 0, 40);
  expect_colour(at(-2, -2), 0, 0, 255, 40);
  expect_colour(at(2, -2), 255, 255, 255, 40);
  expect_background(at(4.6, 0));

  renderer_->set_underlay_params(0, true, 50, 0, false, false);  // opacity 0: not drawn
  draw();
  expect_background(at(-2, 2));
  renderer_->set_underlay_params(0, false, 50, 1, false, false);  // hidden
  draw();
  expect_background(at(-2, 2));
  renderer_->remove_underlay(0);
  EXPECT_EQ(renderer_->underlay_count(), 0u);
}

TEST_P(RenderTest, DrapedUnderlayFollowsItsTerrainHeights) {
  const std::vector<uint8_t> white(4 * 4, 255);
  const UnderlayCorners corners = {PlanPoint{-4, 4}, PlanPoint{4, 4}, PlanPoint{-4, -4}, PlanPoint{4, -4}};
  ASSERT_TRUE(renderer_->add_underlay(2, 2, white, corners, 0));
  std::vector<PointVertex> points;
  add_patch(points, -1, -1, 2, 1, 2);  // points 1 m up
  renderer_->set_point_chunks(points);
  const Rgb ground = table_[2].colour;
  // Terrain 2 m up under the image: it lies over the points.
  renderer_->set_underlay_params(0, true, 0, 1, false, true);
  const std::vector<float> high(9, 2.0f), low(9, 0.0f);
  renderer_->set_underlay_mesh(0, 2, high);
  draw();
  expect_colour(at(0, 0), 255, 255, 255, 2);
  // Terrain at 0 with an offset of 0.5: under the points again.
  renderer_->set_underlay_mesh(0, 2, low);
  renderer_->set_underlay_params(0, true, 0.5, 1, false, true);
  draw();
  expect_colour(at(0, 0), ground.r, ground.g, ground.b);
  expect_colour(at(-3, 3), 255, 255, 255, 2);
}

TEST_P(RenderTest, AFrameIsDrawnAgainOnlyWhenWhatItShowsChanged) {
  std::vector<PointVertex> points;
  add_patch(points, -1, -1, 2, 0, 2);
  renderer_->set_point_chunks(points);
  const std::vector<Vec3f> positions = {{2, 2, 0}, {4, 2, 0}, {4, 4, 0}};
  const std::vector<uint32_t> faces = {0, 1, 2};
  const SurfaceUpload surface{positions, faces, {}};
  ASSERT_TRUE(renderer_->upload_surfaces({&surface, 1}));
  colours_ = {Rgb{200, 100, 50}};
  draw();
  const uint64_t drawn = renderer_->drawn_frames();
  const std::vector<uint8_t> first = pixels_;
  draw();
  EXPECT_EQ(renderer_->drawn_frames(), drawn);
  EXPECT_EQ(pixels_, first);

  // Same number of points, other class: the new content shows.
  for (PointVertex& v : points) v.class_id = 6;
  renderer_->set_point_chunks(points);
  draw();
  const Rgb building = table_[6].colour;
  expect_colour(at(0, 0), building.r, building.g, building.b);
  // A surface's new colour, with nothing else changed.
  const Colour face = at(3.5, 2.5);
  colours_ = {Rgb{50, 200, 100}};
  draw();
  EXPECT_GT(at(3.5, 2.5).g, face.g);
  // A class hidden through the palette alone.
  table_[6].visible = false;
  draw();
  expect_background(at(0, 0));
  EXPECT_EQ(renderer_->drawn_frames(), drawn + 3);

  // The warm-up's throwaway points never show, whether or not a frame is drawn after it.
  const std::vector<uint8_t> before = pixels_;
  renderer_->warm_up(50'000);
  draw();
  EXPECT_EQ(pixels_, before);
  camera_.yaw = 0.5;  // a frame that is drawn again
  renderer_->warm_up(50'000);
  draw();
  expect_background(at(0, 0));
  EXPECT_EQ(renderer_->drawn_frames(), drawn + 4);
}

TEST_P(RenderTest, TargetsStayWithinLimits) {
  renderer_->draw_frame(5, 5, view_projection(camera_, 5, 5), 1, palette());
  EXPECT_EQ(renderer_->target_size(), (std::array<uint32_t, 2>{16, 16}));
  EXPECT_EQ(renderer_->read_post_pixels().size(), 16u * 16 * 4);
  const uint32_t max = renderer_->max_texture_size();
  EXPECT_GE(max, 16u);
  EXPECT_LE(max, 8192u);
  // A short palette hides the classes past its end.
  std::vector<PointVertex> points;
  add_patch(points, -1, -1, 2, 0, 5);
  renderer_->set_point_chunks(points);
  const ClassPalette p = palette();
  renderer_->draw_frame(kSide, kSide, view_projection(camera_, kSide, kSide), 3, std::span(p).first(3));
  pixels_ = renderer_->read_post_pixels();
  expect_background(at(0, 0));
}

INSTANTIATE_TEST_SUITE_P(DepthPaths, RenderTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "ClipControl" : "FragmentDepth";
                         });

}  // namespace
}  // namespace zelphar
