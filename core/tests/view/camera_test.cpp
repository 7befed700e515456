#include "zelphar/camera.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

namespace zelphar {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Pixel {
  double x, y, depth;
};

// The pixel a cloud position lands on, as the renderer would draw it.
Pixel project(const Camera& cam, const Vec3d& p, double w, double h) {
  const Mat4 m = view_projection(cam, static_cast<float>(w), static_cast<float>(h));
  double c[4];
  for (int r = 0; r < 4; ++r) c[r] = m[r] * p.x + m[4 + r] * p.y + m[8 + r] * p.z + m[12 + r];
  return {(c[0] / c[3] + 1) / 2 * w, (1 - c[1] / c[3]) / 2 * h, c[2] / c[3]};
}

void expect_near(const Vec3f& v, float x, float y, float z, float tol = 1e-6f) {
  EXPECT_NEAR(v.x, x, tol);
  EXPECT_NEAR(v.y, y, tol);
  EXPECT_NEAR(v.z, z, tol);
}

Camera camera(double yaw, double pitch, double distance, Vec3d target = {}) {
  Camera c;
  c.yaw = yaw;
  c.pitch = pitch;
  c.distance = distance;
  c.target = target;
  return c;
}

TEST(CameraBasis, HeadingsPitchAndAxisOrder) {
  const CameraBasis south = camera_basis(camera(0, 0, 10));
  expect_near(south.back, 0, -1, 0);  // eye south of the target, looking north
  expect_near(south.right, 1, 0, 0);  // east to the right
  expect_near(south.up, 0, 0, 1);

  expect_near(camera_basis(camera(90, 0, 10)).back, 1, 0, 0);  // eye east of the target

  const CameraBasis down = camera_basis(camera(0, 89.9, 10));
  EXPECT_NEAR(down.back.z, 1, 1e-5);
  EXPECT_NEAR(down.up.y, 1, 1e-5);  // north at the top of the view
  EXPECT_EQ(down.right.z, 0);

  // A stored pitch beyond the limit still gives the clamped basis.
  const CameraBasis beyond = camera_basis(camera(30, 500, 10));
  const CameraBasis clamped = camera_basis(camera(30, 89.9, 10));
  EXPECT_EQ(beyond.back, clamped.back);
  EXPECT_EQ(beyond.up, clamped.up);

  Camera survey = camera(0, 0, 10);
  survey.survey_axes = 1;
  const CameraBasis s = camera_basis(survey);
  expect_near(s.back, -1, 0, 0);  // north is the cloud's X
  expect_near(s.right, 0, 1, 0);
}

TEST(CameraEye, ZeroDistanceActsAsMinimum) {
  Camera zero = camera(0, 0, 0, {1, 2, 3});
  Camera minimum = camera(0, 0, 0.005, {1, 2, 3});
  EXPECT_EQ(camera_eye(zero), camera_eye(minimum));
  EXPECT_NEAR(camera_eye(zero).y, 2 - 0.005, 1e-12);
  EXPECT_EQ(view_matrix(zero), view_matrix(minimum));
  zero.ortho = minimum.ortho = 1;
  EXPECT_EQ(projection_matrix(zero, 800, 600), projection_matrix(minimum, 800, 600));

  Camera a = zero, b = minimum;
  pan_camera(a, 10, 5, 600);
  pan_camera(b, 10, 5, 600);
  EXPECT_EQ(a.target, b.target);
  zoom_camera_toward_point(a, -3, {0, 0, 0});
  zoom_camera_toward_point(b, -3, {0, 0, 0});
  EXPECT_EQ(a.distance, b.distance);
  EXPECT_EQ(a.target, b.target);
}

TEST(CameraMatrices, PerspectiveAndOrthographicEntries) {
  Camera c = camera(45, 35.264, 50);
  const Mat4 p = projection_matrix(c, 1200, 600);
  const float far = 50000.0f, near = 0.001f;
  EXPECT_FLOAT_EQ(p[0], 2.4142134f / 2.0f);
  EXPECT_FLOAT_EQ(p[5], 2.4142134f);
  EXPECT_FLOAT_EQ(p[10], far / (near - far));
  EXPECT_FLOAT_EQ(p[11], -1.0f);
  EXPECT_FLOAT_EQ(p[14], near * far / (near - far));
  EXPECT_EQ(p[15], 0.0f);

  // Sizes that are not finite or not above 1 count as 1; a tiny distance still gives far 1000.
  Camera tiny = camera(0, 0, 0.01);
  const Mat4 q = projection_matrix(tiny, NAN, 0.5f);
  EXPECT_FLOAT_EQ(q[0], 2.4142134f);
  EXPECT_FLOAT_EQ(q[10], 1000.0f / (near - 1000.0f));
  // A huge distance caps far at the largest float.
  EXPECT_FLOAT_EQ(camera_far_plane(camera(0, 0, 1e300)), FLT_MAX);

  c.ortho = 1;
  const Mat4 o = projection_matrix(c, 1200, 600);
  EXPECT_FLOAT_EQ(o[0], 2.0f / 100.0f);
  EXPECT_FLOAT_EQ(o[5], 2.0f / 50.0f);
  EXPECT_FLOAT_EQ(o[10], 1.0f / (near - far));
  EXPECT_FLOAT_EQ(o[14], near / (near - far));
  EXPECT_EQ(o[15], 1.0f);
}

TEST(CameraMatrices, TargetAtCentreAndDepthRange) {
  for (uint8_t ortho : {0, 1}) {
    Camera c = camera(30, 20, 40, {5, -3, 2});
    c.ortho = ortho;
    const Pixel t = project(c, c.target, 1200, 760);
    EXPECT_NEAR(t.x, 600, 1e-3);
    EXPECT_NEAR(t.y, 380, 1e-3);
    EXPECT_GT(t.depth, 0);
    EXPECT_LT(t.depth, 1);
    const Mat4 v = view_matrix(c);
    const Vec3d e = camera_eye(c);
    // The eye is the view's origin; the target lies at -distance on its z axis.
    EXPECT_NEAR(v[0] * e.x + v[4] * e.y + v[8] * e.z + v[12], 0, 1e-4);
    EXPECT_NEAR(v[2] * c.target.x + v[6] * c.target.y + v[10] * c.target.z + v[14], -40, 1e-4);
  }
  // Perspective depth is 0 at the near plane and 1 at the far plane.
  Camera c = camera(0, 0, 10);
  const Mat4 p = projection_matrix(c, 100, 100);
  auto depth = [&](float z) { return (p[10] * -z + p[14]) / (p[11] * -z); };
  EXPECT_NEAR(depth(0.001f), 0, 1e-6);
  EXPECT_NEAR(depth(10000.0f), 1, 1e-6);
}

TEST(CameraMatrices, SurveyOrderGivesTheSamePicture) {
  const Vec3d scene[] = {{10, 20, 3}, {-4, 7, 0}, {0.5, -8, 12}};  // (east, north, up)
  Camera east = camera(120, 30, 60, {1, 2, 3});
  Camera survey = east;
  survey.survey_axes = 1;
  survey.target = {2, 1, 3};
  for (const Vec3d& p : scene) {
    const Pixel a = project(east, p, 1200, 760);
    const Pixel b = project(survey, {p.y, p.x, p.z}, 1200, 760);
    EXPECT_NEAR(a.x, b.x, 1e-3);
    EXPECT_NEAR(a.y, b.y, 1e-3);
    EXPECT_NEAR(a.depth, b.depth, 1e-6);
  }
}

TEST(CameraOrbit, WrapsYawClampsPitchIgnoresNaN) {
  Camera c = camera(0, 0, 10);
  orbit_camera(c, -1, 0);
  EXPECT_NEAR(c.yaw, 359.6, 1e-12);
  orbit_camera(c, 1, 0);
  EXPECT_GE(c.yaw, 0);
  EXPECT_LT(c.yaw, 360);
  EXPECT_NEAR(std::fmod(c.yaw, 360.0), 0, 1e-9);
  orbit_camera(c, 2000, 1e6);
  EXPECT_EQ(c.pitch, 89.9);
  orbit_camera(c, 0, -1e9);
  EXPECT_EQ(c.pitch, -89.9);
  EXPECT_NEAR(c.yaw, std::fmod(0.4 * 2000, 360.0), 1e-9);

  const Camera before = c;
  orbit_camera(c, kNaN, 1);
  orbit_camera(c, 1, INFINITY);
  orbit_about_pivot(c, kNaN, 0, {1, 1, 1});
  orbit_about_pivot(c, 1, 1, {kNaN, 1, 1});
  look_around(c, kNaN, 0);
  pan_camera(c, kNaN, 0, 600);
  pan_camera(c, 1, 1, 0);
  zoom_camera_toward_point(c, kNaN, {0, 0, 0});
  zoom_camera_toward_point(c, 1, {0, kNaN, 0});
  zoom_camera_at_cursor(c, 1, kNaN, 0, 100, 100);
  zoom_camera_at_cursor(c, 1, 0, 0, 0, 100);
  fit_camera_to_box(c, {0, 0, 0}, {1, kNaN, 1}, 100, 100);
  EXPECT_EQ(c.target, before.target);
  EXPECT_EQ(c.yaw, before.yaw);
  EXPECT_EQ(c.pitch, before.pitch);
  EXPECT_EQ(c.distance, before.distance);
}

TEST(CameraOrbit, PivotKeepsItsScreenPlace) {
  Camera c = camera(45, 30, 80, {0, 0, 0});
  const Vec3d pivot{12, -5, 3};
  const Pixel before = project(c, pivot, 1200, 760);
  orbit_about_pivot(c, 25, -10, pivot);
  const Pixel after = project(c, pivot, 1200, 760);
  EXPECT_NEAR(after.x, before.x, 1e-2);
  EXPECT_NEAR(after.y, before.y, 1e-2);
  EXPECT_EQ(c.distance, 80);
  EXPECT_NEAR(c.yaw, 55, 1e-12);
  EXPECT_NEAR(c.pitch, 26, 1e-12);

  Camera h = camera(45, 30, 80);
  orbit_about_pivot_horizontal(h, 25, pivot);
  EXPECT_NEAR(h.pitch, 30, 1e-12);
  const Pixel ph = project(h, pivot, 1200, 760);
  EXPECT_NEAR(ph.x, before.x, 1e-2);
  EXPECT_NEAR(ph.y, before.y, 1e-2);
}

TEST(CameraOrbit, LookAroundKeepsTheEye) {
  Camera c = camera(10, 20, 30, {4, 5, 6});
  const Vec3d eye = camera_eye(c);
  look_around(c, 40, -15);
  const Vec3d after = camera_eye(c);
  EXPECT_NEAR(after.x, eye.x, 1e-5);
  EXPECT_NEAR(after.y, eye.y, 1e-5);
  EXPECT_NEAR(after.z, eye.z, 1e-5);
  EXPECT_NEAR(c.yaw, 26, 1e-12);
}

TEST(CameraPan, SceneFollowsTheCursor) {
  for (uint8_t ortho : {0, 1}) {
    Camera c = camera(60, 40, 25, {1, 1, 1});
    c.ortho = ortho;
    const Vec3d p = c.target;
    const Pixel before = project(c, p, 1200, 760);
    pan_camera(c, 30, -20, 760);
    const Pixel after = project(c, p, 1200, 760);
    EXPECT_NEAR(after.x - before.x, 30, 1e-2);
    EXPECT_NEAR(after.y - before.y, -20, 1e-2);
  }
}

TEST(CameraZoom, TowardPointClampsStepsAndDistance) {
  Camera c = camera(0, 0, 100, {10, 0, 0});
  zoom_camera_toward_point(c, 1, {0, 0, 0});
  EXPECT_NEAR(c.distance, 100 / 1.15, 1e-9);
  EXPECT_NEAR(c.target.x, 10 / 1.15, 1e-9);

  Camera a = camera(0, 0, 1e6), b = a;
  zoom_camera_toward_point(a, 1000, {0, 0, 0});
  zoom_camera_toward_point(b, 100, {0, 0, 0});
  EXPECT_EQ(a.distance, b.distance);

  Camera in = camera(0, 0, 1);
  for (int i = 0; i < 5; ++i) zoom_camera_toward_point(in, 100, {0, 0, 0});
  EXPECT_EQ(in.distance, 0.005);
  Camera out = camera(0, 0, 1e11);
  zoom_camera_at_cursor(out, -100, 10, 10, 100, 100);
  EXPECT_EQ(out.distance, 1e12);
}

TEST(CameraZoom, CursorPointStaysUnderTheCursor) {
  for (uint8_t ortho : {0, 1}) {
    Camera c = camera(30, 45, 50, {0, 0, 0});
    c.ortho = ortho;
    const double w = 1200, h = 760, x = 900, y = 200;
    // The world point under the cursor at the depth of the target.
    const CameraBasis basis = camera_basis(c);
    const double view_height = ortho ? 50 : 2 * 50 * kTan22_5;
    const double px = view_height / h;
    const Vec3d under = point_along_direction(point_along_direction(c.target, basis.right, (x - w / 2) * px),
                                              basis.up, (h / 2 - y) * px);
    const Pixel before = project(c, under, w, h);
    ASSERT_NEAR(before.x, x, 1e-2);
    ASSERT_NEAR(before.y, y, 1e-2);
    zoom_camera_at_cursor(c, 3, x, y, w, h);
    const Pixel after = project(c, under, w, h);
    EXPECT_NEAR(after.x, x, 1e-2);
    EXPECT_NEAR(after.y, y, 1e-2);
    EXPECT_NEAR(c.distance, 50 / std::pow(1.15, 3), 1e-9);
  }
}

TEST(CameraFit, DistanceFromBoxAndAspect) {
  Camera c = camera(45, 35.264, 10);
  c.ortho = 1;
  fit_camera_to_box(c, {2, 2, 2}, {2, 2, 2}, 1200, 760);
  EXPECT_EQ(c.ortho, 0);
  EXPECT_EQ(c.target, (Vec3d{2, 2, 2}));
  const double deg = 0.017453292519943295;
  EXPECT_NEAR(c.distance, 0.005 / (2 * std::sin(22.5 * deg)) * 1.05, 1e-15);
  EXPECT_EQ(c.yaw, 45);
  EXPECT_EQ(c.pitch, 35.264);

  // A tall view narrows the horizontal field of view.
  fit_camera_to_box(c, {0, 0, 0}, {3, 4, 0}, 380, 760);
  const double half = std::atan(0.5 * kTan22_5);
  EXPECT_NEAR(c.distance, 5 / (2 * std::sin(half)) * 1.05, 1e-9);
  EXPECT_EQ(c.target, (Vec3d{1.5, 2, 0}));
  // An unusable view size falls back to 45 degrees.
  fit_camera_to_box(c, {0, 0, 0}, {3, 4, 0}, 380, 0);
  EXPECT_NEAR(c.distance, 5 / (2 * std::sin(22.5 * deg)) * 1.05, 1e-9);
}

TEST(CameraScreenToPlane, HitsAndMisses) {
  Camera c = camera(20, 40, 30, {3, 4, 1});
  // The centre pixel follows the view axis onto the target's plane.
  auto centre = screen_to_plane(c, 600, 380, 1200, 760, 1);
  ASSERT_TRUE(centre);
  EXPECT_NEAR(centre->x, 3, 1e-4);
  EXPECT_NEAR(centre->y, 4, 1e-4);
  EXPECT_EQ(centre->z, 1);

  for (uint8_t ortho : {0, 1}) {
    c.ortho = ortho;
    auto hit = screen_to_plane(c, 250, 600, 1200, 760, -2);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->z, -2);
    const Pixel back = project(c, *hit, 1200, 760);
    EXPECT_NEAR(back.x, 250, 0.05);
    EXPECT_NEAR(back.y, 600, 0.05);
  }
  c.ortho = 0;
  EXPECT_FALSE(screen_to_plane(c, 600, 380, 1200, 760, 1000));  // plane behind the eye
  const Camera level = camera(0, 0, 10);
  EXPECT_FALSE(screen_to_plane(level, 50, 50, 100, 100, 3));  // view axis parallel to the plane
  EXPECT_FALSE(screen_to_plane(c, 10, 10, 0, 760, 0));
  EXPECT_FALSE(screen_to_plane(c, 10, 10, 1e300, 760, 0));
}

}  // namespace
}  // namespace zelphar
