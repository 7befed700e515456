/*
 * Checks the plain values prepared for drawing: packed uniforms, render target and chunk sizes,
 * the surface upload plan, underlay meshes and overlay records. Each test passes in ordinary
 * numbers and inspects the returned struct, so the tests share no state and can run in any order.
 * Much of the input is out of range on purpose: NaN, short or overlong lists and huge counts must
 * be clamped, zeroed or refused, not passed on.
 */
#include "view/render_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zelphar {
namespace {

TEST(UniformPacking, PaletteSpreadToFloats) {
  std::vector<uint32_t> words(600, 0);
  words[0] = 0x4B'10'80'FF;  // size code 75, blue 0x10, green 0x80, red 0xFF
  words[511] = 0x19'00'00'01;
  words[599] = 0xFFFFFFFF;  // beyond 512: ignored
  Uniforms u = build_uniforms({}, words, std::nullopt);
  // The lowest byte comes first: 0x4B1080FF unpacks to 255, 128, 16 and 75, each divided by 255,
  // with the size code in the fourth float.
  EXPECT_FLOAT_EQ(u.palette[0][0], 1.0f);
  EXPECT_FLOAT_EQ(u.palette[0][1], 128 / 255.0f);
  EXPECT_FLOAT_EQ(u.palette[0][2], 16 / 255.0f);
  EXPECT_FLOAT_EQ(u.palette[0][3], 75 / 255.0f);
  EXPECT_FLOAT_EQ(u.palette[511][3], 25 / 255.0f);

  const std::vector<uint32_t> three = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
  // Three words fill entries 0 to 2. The later entries must come out as zero, because the fourth
  // float is what hides a class.
  u = build_uniforms({}, three, std::nullopt);
  EXPECT_FLOAT_EQ(u.palette[2][3], 1.0f);
  for (size_t i = 3; i < kPaletteEntries; ++i) EXPECT_EQ(u.palette[i][3], 0.0f) << i;  // hidden
}

TEST(UniformPacking, FrameFieldsAndColourMode) {
  FrameInputs in;
  in.view_proj[0] = 2;
  in.view_proj[15] = 3;
  in.width = 640;
  in.height = 480;
  in.point_px = 4.5f;
  in.zrange = {-1, 7};
  in.eye = {1, 2, 3, 0};
  Uniforms u = build_uniforms(in, {}, std::nullopt);
  EXPECT_EQ(u.view_proj[0], 2);
  EXPECT_EQ(u.view_proj[15], 3);
  EXPECT_EQ(u.screen[0], 640);
  EXPECT_EQ(u.screen[1], 480);
  EXPECT_EQ(u.point_px, 4.5f);
  EXPECT_EQ(u.use_rgb, 0);
  EXPECT_EQ(u.zrange[0], -1);
  EXPECT_EQ(u.zrange[1], 7);
  EXPECT_EQ(u.eye[2], 3);
  // use_rgb is a three-way mode and not a flag: 0 with neither option set, 2 for elevation, 1 for
  // RGB.
  in.elevation_mode = true;
  EXPECT_EQ(build_uniforms(in, {}, std::nullopt).use_rgb, 2);
  in.rgb_mode = true;  // RGB wins over the ramp
  EXPECT_EQ(build_uniforms(in, {}, std::nullopt).use_rgb, 1);
}

TEST(UniformPacking, ClipShapes) {
  Region rect;
  // The corners are given with the larger values first. They are sorted while packing, so clip_b
  // holds the minima -1, 2 and then the maxima 5, 8.
  rect.shape = RectangleShape{5, 8, -1, 2};
  rect.z_max = 10;
  Uniforms u = build_uniforms({}, {}, rect);
  EXPECT_EQ(u.clip_a[0], 1);
  EXPECT_EQ(u.clip_a[1], 1);
  // An absent height bound is packed as -1e30 or 1e30, so the z comparison needs no separate case
  // for it.
  EXPECT_EQ(u.clip_a[2], -1e30f);
  EXPECT_EQ(u.clip_a[3], 10);
  EXPECT_EQ(u.clip_b[0], -1);
  EXPECT_EQ(u.clip_b[1], 2);
  EXPECT_EQ(u.clip_b[2], 5);
  EXPECT_EQ(u.clip_b[3], 8);

  Region circle;
  // The radius is the first field here but the third in clip_b: {3, 1, 2} packs as centre 1, 2 and
  // then radius 3.
  circle.shape = CircleShape{3, 1, 2};
  circle.select_inside = false;
  circle.z_min = -2;
  u = build_uniforms({}, {}, circle);
  EXPECT_EQ(u.clip_a[0], 2);
  EXPECT_EQ(u.clip_a[1], 0);
  EXPECT_EQ(u.clip_a[2], -2);
  EXPECT_EQ(u.clip_a[3], 1e30f);
  EXPECT_EQ(u.clip_b[0], 1);
  EXPECT_EQ(u.clip_b[1], 2);
  EXPECT_EQ(u.clip_b[2], 3);

  Region none;  // a region the validator rejects draws unclipped
  // The rejected region ends with the same kind, 0, as no region at all.
  none.shape = CircleShape{-1, 0, 0};
  EXPECT_EQ(build_uniforms({}, {}, none).clip_a[0], 0);
  EXPECT_EQ(build_uniforms({}, {}, std::nullopt).clip_a[0], 0);
}

TEST(UniformPacking, PolygonVertices) {
  PolygonShape poly;
  // 63 x 0.098 is 6.174, just under a full turn of about 6.283, so the ring of 64 vertices does
  // not overlap itself.
  for (int i = 0; i < 64; ++i) poly.vertices.push_back({std::cos(i * 0.098) * 10, std::sin(i * 0.098) * 10});
  Region r;
  r.shape = poly;
  Uniforms u = build_uniforms({}, {}, r);
  EXPECT_EQ(u.clip_a[0], 3);
  EXPECT_EQ(u.clip_b[0], 64);
  EXPECT_FLOAT_EQ(u.poly[63][0], static_cast<float>(std::cos(63 * 0.098) * 10));
  EXPECT_EQ(u.poly[63][2], 0);
  // The region validator refuses more than 64 vertices, so such a region draws unclipped.
  poly.vertices.resize(100, PlanPoint{1, 1});
  r.shape = poly;
  EXPECT_EQ(build_uniforms({}, {}, r).clip_a[0], 0);
  // Shrinking keeps the first five ring vertices. Entry 5 must then read 0, with nothing carried
  // over from the 64-vertex case.
  poly.vertices.resize(5);
  r.shape = poly;
  u = build_uniforms({}, {}, r);
  EXPECT_EQ(u.clip_b[0], 5);
  EXPECT_EQ(u.poly[5][0], 0);
}

TEST(RendererLimits, TargetsEdlAndChunks) {
  // Each side is clamped by itself: 5 rises to the minimum of 16, 10000 drops to the given limit
  // of 8192, and 760 stays.
  EXPECT_EQ(target_size(5, 5, 8192), (std::array<uint32_t, 2>{16, 16}));
  EXPECT_EQ(target_size(10000, 760, 8192), (std::array<uint32_t, 2>{8192, 760}));
  // Strength is held to 0 to 10, and NaN becomes 0, which an ordinary clamp would not ensure.
  EXPECT_EQ(make_edl_params(NAN, 0.01f, 1000, true).strength, 0);
  EXPECT_EQ(make_edl_params(12, 0.01f, 1000, false).strength, 10);
  EXPECT_EQ(make_edl_params(-3, 0.01f, 1000, false).strength, 0);
  EXPECT_EQ(make_edl_params(1, 0.01f, 1000, true).ortho, 1.0f);

  EXPECT_TRUE(chunk_sizes(0).empty());
  // An exact multiple must not leave an empty last chunk; one element more opens a chunk of 1.
  EXPECT_EQ(chunk_sizes(4'000'000), (std::vector<uint32_t>{4'000'000}));
  EXPECT_EQ(chunk_sizes(4'000'001), (std::vector<uint32_t>{4'000'000, 1}));
  EXPECT_EQ(chunk_sizes(9'000'000), (std::vector<uint32_t>{4'000'000, 4'000'000, 1'000'000}));
}

TEST(SurfaceBudget, PlaceholdersPastTheLimits) {
  // At 12 bytes a vertex this count takes about 700 MB. One such surface fits the budget, but two
  // come to about 1.4 GB, so the second gets a placeholder.
  const uint64_t mb700 = 700'000'000 / 12;
  const std::vector<SurfaceSizes> two_big = {{mb700, 3, 0}, {mb700, 3, 0}};
  SurfacePlan plan = plan_surfaces(two_big, UINT64_MAX);
  EXPECT_EQ(plan.built, (std::vector<uint8_t>{1, 0}));
  EXPECT_FALSE(plan.all_uploaded);

  // No faces: a placeholder but no failure; a huge count must not wrap the budget.
  const std::vector<SurfaceSizes> odd = {{3, 0, 0}, {UINT64_MAX / 2, 3, 0}, {3, 3, 3}};
  plan = plan_surfaces(odd, UINT64_MAX);
  // The refused surface uses up no budget, so the small one after it is still built.
  EXPECT_EQ(plan.built, (std::vector<uint8_t>{0, 0, 1}));
  EXPECT_FALSE(plan.all_uploaded);

  // 100 vertices at 12 bytes are 1200 bytes, over the buffer limit of 1000 passed below.
  const std::vector<SurfaceSizes> over_buffer = {{100, 3, 0}};
  EXPECT_FALSE(plan_surfaces(over_buffer, 1000).all_uploaded);
  const std::vector<SurfaceSizes> fine = {{100, 300, 50}, {4, 6, 0}};
  plan = plan_surfaces(fine, UINT64_MAX);
  EXPECT_TRUE(plan.all_uploaded);
  EXPECT_EQ(plan.built, (std::vector<uint8_t>{1, 1}));
}

TEST(UnderlayMeshes, GridAndHeights) {
  // With n cells a side there are (n + 1)² vertices, row by row, and 6n² indices: n = 1 gives 4
  // and 6, n = 2 gives 9 and 24.
  const UnderlayMesh flat = build_underlay_mesh(1, {});
  EXPECT_EQ(flat.vertices, (std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}));
  EXPECT_EQ(flat.indices, (std::vector<uint32_t>{0, 1, 2, 1, 3, 2}));

  const std::vector<float> heights = {1, 2, NAN, 4, 5};  // shorter than 9; a NaN
  const UnderlayMesh grid = build_underlay_mesh(2, heights);
  ASSERT_EQ(grid.vertices.size(), 9u * 3);
  EXPECT_EQ(grid.indices.size(), 24u);
  // Vertices are packed as three floats, so i * 3 + 2 is the height of vertex i.
  EXPECT_EQ(grid.vertices[1 * 3 + 2], 2);
  EXPECT_EQ(grid.vertices[2 * 3 + 2], 0);     // NaN
  EXPECT_EQ(grid.vertices[8 * 3 + 2], 0);     // missing
  EXPECT_EQ(grid.vertices[5 * 3 + 0], 1.0f);  // row 1, column 2: u = 1, v = 0.5
  EXPECT_EQ(grid.vertices[5 * 3 + 1], 0.5f);
  // Cell (1, 1): k = 4 gives (4, 5, 7) and (5, 8, 7).
  EXPECT_EQ(std::vector<uint32_t>(grid.indices.end() - 6, grid.indices.end()),
            (std::vector<uint32_t>{4, 5, 7, 5, 8, 7}));
}

TEST(UnderlayRecords, ParamsSizesAndOverlayBlock) {
  EXPECT_EQ(sanitise_underlay_params(true, 1, 1.5f, false, false).opacity, 1.0f);
  EXPECT_EQ(sanitise_underlay_params(true, 1, -0.2f, false, false).opacity, 0.0f);
  // NaN falls back to full opacity, not to 0, so a bad value leaves the underlay visible.
  EXPECT_EQ(sanitise_underlay_params(true, 1, NAN, false, false).opacity, 1.0f);
  EXPECT_EQ(sanitise_underlay_params(true, NAN, 1, false, false).height, 0.0);

  struct SizeCase {
    uint32_t w, h;
    size_t bytes;
    bool ok;
  };
  // The byte count must be exactly w x h x 4: 2 x 3 needs 24, and 25 is refused. A zero side or
  // one past 8192 fails even when the bytes agree.
  const SizeCase sizes[] = {{1, 1, 4, true},  {1, 1, 3, false}, {0, 1, 0, false}, {8193, 1, 8193 * 4, false},
                            {2, 3, 24, true}, {2, 3, 25, false}};
  for (const SizeCase& c : sizes)
    EXPECT_EQ(underlay_size_ok(c.w, c.h, c.bytes, 8192), c.ok) << c.w << "x" << c.h;

  const UnderlayCorners corners = {PlanPoint{10, 20}, PlanPoint{30, 20}, PlanPoint{10, 0}, PlanPoint{30, 0}};
  const Vec3d origin{5, 6, 100};
  Overlay flat = build_overlay({}, corners, origin, sanitise_underlay_params(true, 102, 0.5f, false, false));
  EXPECT_EQ(flat.corners[0][0], 5);
  EXPECT_EQ(flat.corners[0][1], 14);
  EXPECT_EQ(flat.params[0], 2);  // height minus origin z
  EXPECT_EQ(flat.params[1], 0.5f);
  EXPECT_EQ(flat.params[2], 0);
  // Corner 1 is (30, 20), which becomes (20, 30) and then (15, 24) once the origin is off. The
  // height 0.3 keeps its value here; taking off the origin's z of 100 would give -99.7.
  Overlay draped = build_overlay({}, corners, origin, sanitise_underlay_params(true, 0.3, 1, true, true));
  EXPECT_EQ(draped.corners[1][0], 20 - 5);  // x and y exchanged before the shift
  EXPECT_EQ(draped.corners[1][1], 30 - 6);
  EXPECT_FLOAT_EQ(draped.params[0], 0.3f);  // an offset over the terrain
  EXPECT_EQ(draped.params[2], 1);
}

TEST(Adapters, SoftwareRenderersAreCpuDevices) {
  EXPECT_TRUE(is_software_renderer("llvmpipe (LLVM 15.0.6, 256 bits)"));
  EXPECT_TRUE(is_software_renderer("softpipe"));
  // This hardware driver's name also contains "LLVM", so that word alone must not mark a renderer
  // as software.
  EXPECT_FALSE(is_software_renderer("AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)"));
  EXPECT_FALSE(is_software_renderer(nullptr));
}

}  // namespace
}  // namespace zelphar
