/*
 * Derives figures from a finished TIN: height range and areas, the list of distinct edges, and the
 * volumes above and below a base height. The triangle list holds three vertex indices per face.
 * tin_stats and tin_cut_fill test each face with face_in_range before reading its corners, while
 * tin_edges works on the indices alone.
 */
#include "zelphar/tin.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zelphar {

namespace {

// A face whose index lies beyond the vertex list is skipped by every computation here;
// the producers of a TIN never make one.
bool face_in_range(const Tin& tin, size_t k) {
  // Only the vertex indices are tested; k itself must be below the face count.
  const size_t n = tin.vertices.size();
  return tin.triangles[3 * k] < n && tin.triangles[3 * k + 1] < n && tin.triangles[3 * k + 2] < n;
}

// Volume of the part of a vertical prism over plan area `area` with corner heights h that
// lies above height 0.
double volume_above_zero(double area, double h0, double h1, double h2) {
  double v[3] = {h0, h1, h2};
  // Sorting leaves the case to depend only on how many corners lie below 0.
  std::sort(v, v + 3);
  const double p = v[0], q = v[1], r = v[2];
  if (p >= 0) return area * (p + q + r) / 3.0;
  if (r <= 0) return 0.0;
  // One corner is below. With area 1 and heights -1, 1, 1 the signed prism is 1/3 and the corner
  // piece 1/12, so 5/12 lies above. The lower bound on the divisor guards against a q - p close to
  // 0.
  if (q >= 0) {
    // The whole prism minus the negative corner tetrahedron at p.
    return area * (p + q + r) / 3.0 - p * (p / (r - p)) * area * (p / std::max(q - p, 1e-12)) / 3.0;
  }
  // Only r is above 0, so what remains is the tetrahedron at r. Heights -1, -1, 1 over area 1 give
  // 1/2 * 1/2 * 1/3 = 1/12.
  return area * (r / (r - p)) * (r / (r - q)) * r / 3.0;
}

}  // namespace

TinStats tin_stats(const Tin& tin) {
  TinStats s;
  s.triangles = tin.face_count();
  // With no usable height these stay infinite, with z_min above z_max.
  s.z_min = std::numeric_limits<double>::infinity();
  s.z_max = -std::numeric_limits<double>::infinity();
  for (const Vec3f& v : tin.vertices) {
    const double z = v.z;
    if (std::isnan(z)) continue;
    s.z_min = std::min(s.z_min, z);
    s.z_max = std::max(s.z_max, z);
  }
  for (size_t k = 0; k < s.triangles; ++k) {
    if (!face_in_range(tin, k)) continue;
    const Vec3f& a = tin.vertices[tin.triangles[3 * k]];
    const Vec3f& b = tin.vertices[tin.triangles[3 * k + 1]];
    const Vec3f& c = tin.vertices[tin.triangles[3 * k + 2]];
    const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
    const double wx = c.x - a.x, wy = c.y - a.y, wz = c.z - a.z;
    const double nx = uy * wz - uz * wy, ny = uz * wx - ux * wz, nz = ux * wy - uy * wx;
    // Half the vertical part of the normal is the signed plan area; the absolute value makes the
    // turning sense of the face irrelevant.
    s.plan_area += std::abs(nz) / 2.0;
    s.surface_area += std::sqrt(nx * nx + ny * ny + nz * nz) / 2.0;
  }
  return s;
}

std::vector<TinEdge> tin_edges(const Tin& tin) {
  const size_t faces = tin.face_count();
  std::vector<uint64_t> keys;
  keys.reserve(faces * 3);
  auto key = [](uint32_t a, uint32_t b) {
    // The smaller index goes in the high half, so edges 5-2 and 2-5 share one key and sorting
    // orders by smaller index, then larger.
    return (static_cast<uint64_t>(std::min(a, b)) << 32) | std::max(a, b);
  };
  for (size_t k = 0; k < faces; ++k) {
    const uint32_t a = tin.triangles[3 * k], b = tin.triangles[3 * k + 1], c = tin.triangles[3 * k + 2];
    keys.push_back(key(a, b));
    keys.push_back(key(b, c));
    keys.push_back(key(c, a));
  }
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  std::vector<TinEdge> edges;
  edges.reserve(keys.size());
  for (uint64_t k : keys) edges.emplace_back(static_cast<uint32_t>(k >> 32), static_cast<uint32_t>(k));
  return edges;
}

CutFill tin_cut_fill(const Tin& tin, double base) {
  CutFill out;
  const size_t faces = tin.face_count();
  for (size_t k = 0; k < faces; ++k) {
    if (!face_in_range(tin, k)) continue;
    const Vec3f& a = tin.vertices[tin.triangles[3 * k]];
    const Vec3f& b = tin.vertices[tin.triangles[3 * k + 1]];
    const Vec3f& c = tin.vertices[tin.triangles[3 * k + 2]];
    const float bx = b.x - a.x, by = b.y - a.y, cx = c.x - a.x, cy = c.y - a.y;
    const double area = std::abs(static_cast<double>(bx) * cy - static_cast<double>(cx) * by) / 2.0;
    const double ha = a.z - base, hb = b.z - base, hc = c.z - base;
    if (ha >= 0 && hb >= 0 && hc >= 0) {
      out.above += area * (ha + hb + hc) / 3.0;
    } else if (ha <= 0 && hb <= 0 && hc <= 0) {
      // Dividing by -3 makes below a positive volume, so above minus below is the net volume.
      out.below += area * (ha + hb + hc) / -3.0;
    } else {
      out.above += volume_above_zero(area, ha, hb, hc);
      // Negating the heights mirrors the prism about the base, so the same function measures the
      // part below.
      out.below += volume_above_zero(area, -ha, -hb, -hc);
    }
  }
  return out;
}

}  // namespace zelphar
