#include "zelphar/camera.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace zelphar {
namespace {

constexpr double kDegToRad = 0.017453292519943295;

double effective_distance(const Camera& cam) {
  return cam.distance > kMinCameraDistance ? cam.distance : kMinCameraDistance;
}

// Exchanges X and Y for survey-ordered clouds: the way in and out of the display frame.
Vec3f to_display(const Camera& cam, const Vec3f& v) {
  return cam.survey_axes ? Vec3f{v.y, v.x, v.z} : v;
}
Vec3d to_display(const Camera& cam, const Vec3d& v) {
  return cam.survey_axes ? Vec3d{v.y, v.x, v.z} : v;
}

Vec3f normalised_or_zero(const Vec3f& v) {
  const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  const float inv = 1.0f / len;
  if (!std::isnormal(inv) || inv <= 0) return {};
  return {v.x * inv, v.y * inv, v.z * inv};
}

Vec3f normalise(const Vec3f& v) {
  const float inv = 1.0f / std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return {v.x * inv, v.y * inv, v.z * inv};
}

Vec3f cross(const Vec3f& a, const Vec3f& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float dot(const Vec3f& a, const Vec3f& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vec3f to_float(const Vec3d& v) {
  return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
}

bool finite(const Vec3d& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

double clamp_pitch(double p) {
  return std::clamp(p, -kPitchLimit, kPitchLimit);
}

// Turns yaw and pitch by a pixel drag; the callers have checked that dx and dy are finite.
void turn(Camera& cam, double dx, double dy) {
  double yaw = std::fmod(cam.yaw + kDegreesPerPixel * dx, 360.0);
  if (yaw < 0) yaw += 360.0;
  if (yaw >= 360.0) yaw -= 360.0;  // a tiny negative remainder plus 360 rounds to 360
  cam.yaw = yaw;
  cam.pitch = clamp_pitch(cam.pitch + kDegreesPerPixel * dy);
}

double zoom_factor(double steps) {
  return std::pow(kZoomBase, std::clamp(steps, -kMaxWheelSteps, kMaxWheelSteps));
}

double zoomed_distance(double old_distance, double steps) {
  return std::clamp(old_distance / zoom_factor(steps), kMinCameraDistance, kMaxCameraDistance);
}

float usable_side(float v) {
  return std::isfinite(v) && v > 1.0f ? v : 1.0f;
}

}  // namespace

Vec3d point_along_direction(const Vec3d& base, const Vec3f& direction, double factor) {
  return {base.x + static_cast<double>(direction.x) * factor,
          base.y + static_cast<double>(direction.y) * factor,
          base.z + static_cast<double>(direction.z) * factor};
}

Vec3d box_center(const Vec3d& a, const Vec3d& b) {
  return {0.5 * a.x + 0.5 * b.x, 0.5 * a.y + 0.5 * b.y, 0.5 * a.z + 0.5 * b.z};
}

CameraBasis camera_basis(const Camera& cam) {
  const double p = clamp_pitch(cam.pitch) * kDegToRad;
  const double y = cam.yaw * kDegToRad;
  const double sp = std::sin(p), cp = std::cos(p), sy = std::sin(y), cy = std::cos(y);
  const Vec3f back{static_cast<float>(sy * cp), static_cast<float>(-cy * cp), static_cast<float>(sp)};
  const Vec3f right{static_cast<float>(cy), static_cast<float>(sy), 0.0f};
  const Vec3f up{static_cast<float>(-sp * sy), static_cast<float>(sp * cy), static_cast<float>(cp)};
  return {to_display(cam, normalised_or_zero(back)), to_display(cam, normalised_or_zero(right)),
          to_display(cam, normalised_or_zero(up))};
}

Vec3d camera_eye(const Camera& cam) {
  return point_along_direction(cam.target, camera_basis(cam).back, effective_distance(cam));
}

Mat4 view_matrix(const Camera& cam) {
  const CameraBasis basis = camera_basis(cam);
  const Vec3f e = to_float(to_display(cam, camera_eye(cam)));
  const Vec3f t = to_float(to_display(cam, cam.target));
  const Vec3f up = to_display(cam, basis.up);
  const Vec3f f = normalise({t.x - e.x, t.y - e.y, t.z - e.z});
  const Vec3f s = normalise(cross(f, up));
  const Vec3f u = cross(s, f);
  Mat4 m{s.x, u.x, -f.x, 0, s.y, u.y, -f.y, 0, s.z, u.z, -f.z, 0, -dot(s, e), -dot(u, e), dot(f, e), 1};
  if (cam.survey_axes) {
    for (int r = 0; r < 4; ++r) std::swap(m[r], m[4 + r]);
  }
  return m;
}

float camera_far_plane(const Camera& cam) {
  const double d = cam.distance > 1.0 ? cam.distance : 1.0;
  const float far = static_cast<float>(std::min(d * 1000.0, static_cast<double>(FLT_MAX)));
  return far >= 1.0f ? far : 1.0f;
}

Mat4 projection_matrix(const Camera& cam, float width, float height) {
  const float aspect = usable_side(width) / usable_side(height);
  const float far = camera_far_plane(cam);
  const float near = kNearPlane;
  Mat4 m{};
  if (cam.ortho) {
    const float h = static_cast<float>(effective_distance(cam));
    const float w = aspect * h;
    m[0] = 2.0f / w;
    m[5] = 2.0f / h;
    m[10] = 1.0f / (near - far);
    m[14] = near / (near - far);
    m[15] = 1.0f;
  } else {
    m[0] = kCot22_5 / aspect;
    m[5] = kCot22_5;
    m[10] = far / (near - far);
    m[11] = -1.0f;
    m[14] = near * far / (near - far);
  }
  return m;
}

Mat4 multiply(const Mat4& a, const Mat4& b) {
  Mat4 m{};
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a[k * 4 + r] * b[c * 4 + k];
      m[c * 4 + r] = s;
    }
  return m;
}

Mat4 view_projection(const Camera& cam, float width, float height) {
  return multiply(projection_matrix(cam, width, height), view_matrix(cam));
}

void orbit_camera(Camera& cam, double dx, double dy) {
  if (!std::isfinite(dx) || !std::isfinite(dy)) return;
  turn(cam, dx, dy);
}

void orbit_about_pivot(Camera& cam, double dx, double dy, const Vec3d& pivot) {
  if (!std::isfinite(dx) || !std::isfinite(dy) || !finite(pivot)) return;
  const Vec3d eye = camera_eye(cam);
  const CameraBasis before = camera_basis(cam);
  const Vec3f d = to_float({pivot.x - eye.x, pivot.y - eye.y, pivot.z - eye.z});
  const float a = dot(d, before.right), b = dot(d, before.up), c = dot(d, before.back);
  if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c)) return;
  turn(cam, dx, dy);
  const CameraBasis after = camera_basis(cam);
  Vec3d new_eye = point_along_direction(pivot, after.right, -a);
  new_eye = point_along_direction(new_eye, after.up, -b);
  new_eye = point_along_direction(new_eye, after.back, -c);
  if (!finite(new_eye)) return;
  cam.target = point_along_direction(new_eye, after.back, -effective_distance(cam));
}

void orbit_about_pivot_horizontal(Camera& cam, double dx, const Vec3d& pivot) {
  orbit_about_pivot(cam, dx, 0.0, pivot);
}

void look_around(Camera& cam, double dx, double dy) {
  if (!std::isfinite(dx) || !std::isfinite(dy)) return;
  const Vec3d eye = camera_eye(cam);
  turn(cam, dx, dy);
  cam.target = point_along_direction(eye, camera_basis(cam).back, -effective_distance(cam));
}

void pan_camera(Camera& cam, double dx, double dy, double viewport_height) {
  if (!std::isfinite(dx) || !std::isfinite(dy) || !std::isfinite(viewport_height) || viewport_height <= 0)
    return;
  const double d = effective_distance(cam);
  const double scale = (cam.ortho ? d : 2.0 * d * kTan22_5) / viewport_height;
  const CameraBasis basis = camera_basis(cam);
  cam.target = point_along_direction(cam.target, basis.up, scale * dy);
  cam.target = point_along_direction(cam.target, basis.right, -scale * dx);
}

void zoom_camera_toward_point(Camera& cam, double steps, const Vec3d& point) {
  if (!std::isfinite(steps) || !finite(point)) return;
  const double old_distance = effective_distance(cam);
  const double new_distance = zoomed_distance(old_distance, steps);
  const double k = new_distance / old_distance;
  cam.target = {point.x + (cam.target.x - point.x) * k, point.y + (cam.target.y - point.y) * k,
                point.z + (cam.target.z - point.z) * k};
  cam.distance = new_distance;
}

void zoom_camera_at_cursor(Camera& cam, double steps, double x, double y, double width, double height) {
  if (!std::isfinite(steps) || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(width) ||
      !std::isfinite(height) || width <= 0 || height <= 0)
    return;
  const double old_distance = effective_distance(cam);
  const double new_distance = zoomed_distance(old_distance, steps);
  const double ox = x - width / 2, oy = height / 2 - y;
  const double view_height = cam.ortho ? old_distance : 2.0 * old_distance * kTan22_5;
  const double k = view_height / height * (1.0 - new_distance / old_distance);
  const CameraBasis basis = camera_basis(cam);
  cam.target = point_along_direction(cam.target, basis.right, ox * k);
  cam.target = point_along_direction(cam.target, basis.up, oy * k);
  cam.distance = new_distance;
}

void fit_camera_to_box(Camera& cam, const Vec3d& a, const Vec3d& b, double width, double height) {
  if (!finite(a) || !finite(b)) return;
  double half = 22.5 * kDegToRad;
  if (std::isfinite(width) && std::isfinite(height) && height > 0)
    half = std::atan(std::max(width / height, 0.01) * kTan22_5);
  const double fov = std::min(2.0 * half, 45.0 * kDegToRad);
  const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
  const double diagonal = std::sqrt(dx * dx + dy * dy + dz * dz);
  double d = std::max(diagonal, kMinCameraDistance) / (2.0 * std::sin(fov / 2.0)) * 1.05;
  if (!(d > kMinCameraDistance)) d = kMinCameraDistance;
  cam.target = box_center(a, b);
  cam.distance = d;
  cam.ortho = 0;
}

std::optional<Vec3d> screen_to_plane(const Camera& cam, double x, double y, double width, double height,
                                     double h) {
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(width) || !std::isfinite(height) ||
      !std::isfinite(h) || width <= 0 || height <= 0 || !std::isfinite(static_cast<float>(width)) ||
      !std::isfinite(static_cast<float>(height)))
    return std::nullopt;
  const double ndc_x = 2.0 * x / width - 1.0;
  const double ndc_y = 1.0 - 2.0 * y / height;
  const CameraBasis basis = camera_basis(cam);
  const Vec3f eye = to_float(camera_eye(cam));
  const float hf = static_cast<float>(h);
  Vec3f origin = eye, dir;
  float t = 0;
  if (ndc_x == 0.0 && ndc_y == 0.0) {
    if (std::fabs(basis.back.z) < 1e-8f) return std::nullopt;
    dir = {-basis.back.x, -basis.back.y, -basis.back.z};
    t = (hf - eye.z) / dir.z;
  } else {
    const Mat4 p = projection_matrix(cam, static_cast<float>(width), static_cast<float>(height));
    const float sx = p[0], sy = p[5];
    if (!std::isfinite(sx) || !std::isfinite(sy) || sx == 0 || sy == 0) return std::nullopt;
    const float fx = static_cast<float>(ndc_x) / sx, fy = static_cast<float>(ndc_y) / sy;
    const Vec3f offset{basis.right.x * fx + basis.up.x * fy, basis.right.y * fx + basis.up.y * fy,
                       basis.right.z * fx + basis.up.z * fy};
    if (cam.ortho) {
      origin = {eye.x + offset.x, eye.y + offset.y, eye.z + offset.z};
      dir = {-basis.back.x, -basis.back.y, -basis.back.z};
    } else {
      dir = {offset.x - basis.back.x, offset.y - basis.back.y, offset.z - basis.back.z};
    }
    if (std::fabs(dir.z) < 1e-8f) return std::nullopt;
    t = (hf - origin.z) / dir.z;
  }
  const float hx = origin.x + dir.x * t, hy = origin.y + dir.y * t;
  if (!std::isfinite(t) || t < 0 || !std::isfinite(hx) || !std::isfinite(hy)) return std::nullopt;
  return Vec3d{hx, hy, h};
}

}  // namespace zelphar
