/*
 * Checks how drawing lines are thinned for display. Positions and line spans go through
 * build_display_lines into chunks, display_tolerance turns a camera into the deviation allowed for
 * a chunk, and copy_at_tolerance writes the vertex indices that are enough for it. The helpers
 * measure the deviation on their own, in doubles, so the results are not judged by the code that
 * made them. Indices stay in line order throughout, which the measuring relies on.
 */
#include "overlays/display_levels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

namespace zelphar {
namespace {

// Projects p onto the line through a and b and clamps the result to the segment. For a = (0,0,0),
// b = (4,0,0) and p = (6,3,0), t = 24/16 = 1.5 becomes 1 and the distance is that to b, about 3.6.
// `len` is the squared length; when it is zero, t stays 0 and the distance to a is returned
// without a division by zero.
double distance_to_segment(const Vec3f& p, const Vec3f& a, const Vec3f& b) {
  const double ab[3] = {double{b.x} - a.x, double{b.y} - a.y, double{b.z} - a.z};
  const double ap[3] = {double{p.x} - a.x, double{p.y} - a.y, double{p.z} - a.z};
  const double len = ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2];
  double t = len > 0 ? (ap[0] * ab[0] + ap[1] * ab[1] + ap[2] * ab[2]) / len : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(ap[0] - t * ab[0], ap[1] - t * ab[1], ap[2] - t * ab[2]);
}

// The worst distance of a vertex of `full` from the segment of `kept` around it; both
// list vertex indices in the order of the line.
double worst_stray(const std::vector<Vec3f>& pos, const std::vector<uint32_t>& full,
                   const std::vector<uint32_t>& kept) {
  // Needs a non-empty `kept`, since its size minus one is used below, and both lists ascending,
  // since k moves forward only.
  double worst = 0;
  size_t k = 0;
  for (const uint32_t v : full) {
    while (k + 1 < kept.size() && kept[k + 1] < v) ++k;
    // A kept vertex is measured against the segment ending at it: with kept {0, 4} and v = 4, k
    // stays 0 and the distance is 0. The min holds the index inside the list when a single vertex
    // is kept.
    const size_t next = std::min(k + 1, kept.size() - 1);
    worst = std::max(worst, distance_to_segment(pos[v], pos[kept[k]], pos[kept[next]]));
  }
  return worst;
}

// A zigzag of `n` vertices a metre apart, swinging `swing` metres across, rising slowly.
std::vector<Vec3f> zigzag(size_t n, float swing, float x0 = 0) {
  // Odd vertices carry the swing. The sine bends the whole line by up to 30 m over a period of
  // about 628 vertices, so a long zigzag cannot be replaced by its two ends at a small tolerance.
  std::vector<Vec3f> p;
  for (size_t i = 0; i < n; ++i)
    p.push_back({x0 + static_cast<float>(i), (i % 2 ? swing : 0.0f) + std::sin(i * 0.01f) * 30, i * 0.001f});
  return p;
}

TEST(DisplayLevels, ASimplifiedRunKeepsItsEndsAndStraysNoFurtherThanItsTolerance) {
  const struct {
    const char* what;
    std::vector<Vec3f> line;
    double tolerance;
    size_t at_most;  // vertices kept
  } cases[] = {
      {"straight: only the ends", {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {7, 7, 7}}, 0.001, 2},
      {"swing under the tolerance", zigzag(500, 0.05f), 0.1, 250},
      {"swing over the tolerance: every vertex", zigzag(50, 0.5f), 0.1, 50},
      {"a tolerance of zero", zigzag(60, 0.01f), 0, 60},
      {"two vertices", {{0, 0, 0}, {5, 0, 0}}, 10, 2},
      {"a loop back to its start", {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {0, 0, 0}}, 1, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The run is a list of indices into the positions, here simply 0 to n - 1, so index and place
    // in the line agree.
    std::vector<uint32_t> run(c.line.size());
    std::iota(run.begin(), run.end(), 0u);
    std::vector<uint32_t> kept;
    simplify_run(c.line.data(), run, c.tolerance, kept);
    // Stops the test here, because front(), back() and worst_stray need a non-empty list. For the
    // straight line this bound and the limit of 2 together demand exactly the two ends.
    ASSERT_GE(kept.size(), 2u);
    EXPECT_EQ(kept.front(), 0u);
    EXPECT_EQ(kept.back(), run.back());
    EXPECT_LE(kept.size(), c.at_most);
    EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end()));
    // The small margin covers rounding in the measurement itself, which matters most at a
    // tolerance of zero.
    EXPECT_LE(worst_stray(c.line, run, kept), c.tolerance + 1e-9);
  }
}

// The strips of `chunk` kept at `tolerance`, as vertex index lists.
std::vector<std::vector<uint32_t>> strips(const DisplayLines& d, const DisplayChunk& chunk, float tolerance) {
  // The buffer gets room for chunk.count indices before the call; the returned number then cuts it
  // to what was written.
  std::vector<uint32_t> copy(chunk.count);
  copy.resize(copy_at_tolerance(d, chunk, tolerance, copy.data()));
  // One list is open from the start and a restart opens the next. So 0 5 R 7 9 R gives {0,5},
  // {7,9} and an empty list, which is checked and removed at the end.
  std::vector<std::vector<uint32_t>> out(1);
  for (const uint32_t v : copy) {
    if (v == kLineRestart) {
      out.emplace_back();
      continue;
    }
    out.back().push_back(v);
  }
  EXPECT_TRUE(out.back().empty());  // every strip ends with a restart
  out.pop_back();
  return out;
}

TEST(DisplayLevels, EveryCopyKeepsTheEndsAndStaysWithinItsTolerance) {
  // Layer 0: one long zigzag and a line broken by a point that cannot be placed;
  // layer 1: short lines far away.
  std::vector<Vec3f> pos = zigzag(3000, 0.02f);
  std::vector<std::vector<LineSpan>> layers(2);
  layers[0].push_back({0, 3000});
  // Taken before the vertices are appended, so it is the index of the second line's first vertex,
  // 3000.
  const uint32_t broken = static_cast<uint32_t>(pos.size());
  for (const Vec3f& p : zigzag(40, 0.3f, 5000)) pos.push_back(p);
  // Vertex 3020 splits the second line into 3000 to 3019 and 3021 to 3039.
  pos[broken + 20].x = std::numeric_limits<float>::quiet_NaN();
  layers[0].push_back({broken, 40});
  for (int l = 0; l < 30; ++l) {
    layers[1].push_back({static_cast<uint32_t>(pos.size()), 3});
    for (const Vec3f& p : zigzag(3, 0.1f, 9000 + 10.0f * l)) pos.push_back(p);
  }
  const DisplayLines d = build_display_lines(pos, layers);
  ASSERT_EQ(d.layers.size(), 2u);

  for (size_t l = 0; l < 2; ++l) {
    std::vector<uint32_t> ends;  // every strip's ends at full detail
    size_t full_count = 0, coarse_count = 0;
    for (const DisplayChunk& chunk : d.layers[l]) {
      // Tolerance 0 gives the full detail that the coarser copies are compared with, strip by
      // strip.
      const std::vector<std::vector<uint32_t>> full = strips(d, chunk, 0);
      for (const std::vector<uint32_t>& s : full) {
        ASSERT_GE(s.size(), 2u);
        ends.push_back(s.front());
        ends.push_back(s.back());
        full_count += s.size();
        for (const uint32_t v : s) EXPECT_TRUE(std::isfinite(pos[v].x)) << v;
      }
      // The running total is at least this chunk's own count, so it is a valid first bound. From
      // then on a larger tolerance may not keep more than the one before it.
      size_t last = full_count;
      for (const float tolerance : {0.001f, 0.01f, 0.05f, 0.5f, 5.0f, 1e4f}) {
        SCOPED_TRACE(testing::Message() << "layer " << l << " tolerance " << tolerance);
        const std::vector<std::vector<uint32_t>> coarse = strips(d, chunk, tolerance);
        ASSERT_EQ(coarse.size(), full.size());
        size_t count = 0;
        for (size_t s = 0; s < full.size(); ++s) {
          EXPECT_EQ(coarse[s].front(), full[s].front());
          EXPECT_EQ(coarse[s].back(), full[s].back());
          EXPECT_LE(worst_stray(pos, full[s], coarse[s]), tolerance);
          count += coarse[s].size();
        }
        EXPECT_LE(count, last);
        last = count;
        if (tolerance == 1e4f) {
          EXPECT_EQ(count, 2 * full.size());  // only the ends
          coarse_count += count;
        }
      }
    }
    // binary_search needs sorted input, and the ends were collected chunk by chunk.
    std::sort(ends.begin(), ends.end());
    // Every line's first and last vertex, and those beside the break.
    for (const LineSpan& line : layers[l])
      for (const uint32_t v : {line.first, line.first + line.count - 1})
        EXPECT_TRUE(std::binary_search(ends.begin(), ends.end(), v)) << v;
    if (l == 0) {
      EXPECT_TRUE(std::binary_search(ends.begin(), ends.end(), broken + 19));
      EXPECT_TRUE(std::binary_search(ends.begin(), ends.end(), broken + 21));
      // 3000 + 39 + 11 = 3050: one of the 40 vertices cannot be placed, and the long line is cut
      // into twelve pieces whose eleven joints are counted twice.
      EXPECT_EQ(full_count, 3000 + 39 + 3000 / 255);  // pieces share their ends
      // Twelve pieces and the two halves of the broken line make 14 strips, so 28 vertices are
      // left, and 28 * 50 = 1400 is well below 3050.
      EXPECT_LT(coarse_count * 50, full_count);
    }
  }
}

TEST(DisplayLevels, TheViewTakesCoarserCopiesFurtherAwayAndNoneOutsideIt) {
  std::vector<Vec3f> pos = zigzag(1000, 0.01f);
  const DisplayLines d = build_display_lines(pos, {{{0, 1000}}});
  ASSERT_EQ(d.layers[0].size(), 1u);
  const DisplayChunk& chunk = d.layers[0][0];
  const auto camera = [](double distance, uint8_t ortho) {
    Camera cam;
    cam.target = {128, 0, 0};
    cam.distance = distance;
    cam.yaw = 30;
    cam.pitch = 60;
    cam.ortho = ortho;
    return cam;
  };
  const auto tolerance_seen_from = [&](const Camera& cam) {
    return display_tolerance(chunk, view_projection(cam, 1200, 760), {1200, 760}, 2);
  };
  for (const uint8_t ortho : {uint8_t{0}, uint8_t{1}}) {
    SCOPED_TRACE(ortho ? "orthographic" : "perspective");
    const Camera far_camera = camera(5000, ortho);
    // Up close in perspective the chunk reaches behind the eye: every vertex. An
    // orthographic view 2 m high has pixels of 2 m / 760.
    const float near = tolerance_seen_from(camera(2, ortho));
    // A pixel is 2 m / 760 here, so these bounds are half a pixel and a quarter of one, the same
    // range as for the far camera below.
    if (ortho) {
      EXPECT_LE(near, 1.0 / 760);
      EXPECT_GT(near, 0.5 / 760);
    } else {
      EXPECT_EQ(near, 0.0f);
    }
    // Half a pixel where the line comes nearest: 45 degrees (or the camera distance)
    // over 760 pixels.
    const Vec3d eye = camera_eye(far_camera);
    const Vec3f back = camera_basis(far_camera).back;
    double nearest = 1e300;
    // The negated product with the back vector is the depth in front of the eye, not the straight
    // distance; perspective scales by depth.
    for (const Vec3f& p : pos)
      nearest =
          std::min(nearest, -((p.x - eye.x) * back.x + (p.y - eye.y) * back.y + (p.z - eye.z) * back.z));
    // 0.41421356 is tan(22.5 degrees), half the 45 degree angle. At a depth of 4900 m the view is
    // about 4059 m high and a pixel about 5.3 m; the orthographic pixel is 5000 / 760, about 6.6
    // m, at any depth.
    const double pixel = ortho ? 5000.0 / 760 : nearest * 2 * 0.41421356 / 760;
    const float far = tolerance_seen_from(far_camera);
    EXPECT_LE(far, pixel / 2);
    EXPECT_GT(far, pixel / 4);
  }
  Camera away;
  away.target = {-5000, 0, 0};
  away.distance = 10;
  away.pitch = 89;
  // A negative result means the chunk is out of view, as opposed to 0, which asks for full detail.
  // The camera looks at x = -5000 from 10 m away, while the line starts at x = 0.
  EXPECT_LT(display_tolerance(chunk, view_projection(away, 1200, 760), {1200, 760}, 2), 0);
}

}  // namespace
}  // namespace zelphar
