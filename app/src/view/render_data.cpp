/*
 * Turns view settings and geometry sizes into the plain records and plans that the renderer sends
 * to the GPU, without calling OpenGL. Each frame, build_uniforms fills one block, handing the
 * palette to write_palette and the region to write_clip, which picks the shape's layout through a
 * visitor. The other functions stand alone: they cut point counts into chunks, budget surfaces,
 * and build the meshes and records of underlays. No state is kept between calls, so they can run
 * in any order.
 */
#include "view/render_data.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

namespace zelphar {

EdlParams make_edl_params(float strength, float near, float far, bool ortho) {
  EdlParams p;
  // clamp would let a NaN through, so non-finite strengths become 0 first.
  p.strength = std::isfinite(strength) ? std::clamp(strength, 0.0f, 10.0f) : 0.0f;
  p.near = near;
  p.far = far;
  p.ortho = ortho ? 1.0f : 0.0f;
  return p;
}

void write_palette(Uniforms& u, std::span<const uint32_t> palette) {
  std::memset(u.palette, 0, sizeof(u.palette));
  const size_t n = std::min(palette.size(), kPaletteEntries);
  // The lowest byte goes to component 0: 0xFF0000FF becomes (1, 0, 0, 1). Entries past the given
  // palette stay zero.
  for (size_t i = 0; i < n; ++i)
    for (int b = 0; b < 4; ++b) u.palette[i][b] = static_cast<float>((palette[i] >> (8 * b)) & 0xFF) / 255.0f;
}

namespace {

struct ClipVisitor {
  Uniforms& u;
  void operator()(const RectangleShape& r) const {
    u.clip_a[0] = 1;
    // The corners may come in either order; the block holds minimum x, y, then maximum x, y.
    u.clip_b[0] = static_cast<float>(std::min(r.x1, r.x2));
    u.clip_b[1] = static_cast<float>(std::min(r.y1, r.y2));
    u.clip_b[2] = static_cast<float>(std::max(r.x1, r.x2));
    u.clip_b[3] = static_cast<float>(std::max(r.y1, r.y2));
  }
  void operator()(const CircleShape& c) const {
    u.clip_a[0] = 2;
    u.clip_b[0] = static_cast<float>(c.centre_x);
    u.clip_b[1] = static_cast<float>(c.centre_y);
    u.clip_b[2] = static_cast<float>(c.radius);
  }
  void operator()(const PolygonShape& p) const {
    u.clip_a[0] = 3;
    const size_t n = std::min(p.vertices.size(), kClipPolygonVertices);
    for (size_t i = 0; i < n; ++i) {
      u.poly[i][0] = static_cast<float>(p.vertices[i].x);
      u.poly[i][1] = static_cast<float>(p.vertices[i].y);
    }
    u.clip_b[0] = static_cast<float>(n);
  }
};

}  // namespace

void write_clip(Uniforms& u, const std::optional<Region>& clip) {
  // Shape code 0 means unclipped, so clearing first makes the early return below a valid result
  // and leaves no vertices of an earlier polygon.
  std::memset(u.clip_a, 0, sizeof(u.clip_a));
  std::memset(u.clip_b, 0, sizeof(u.clip_b));
  std::memset(u.poly, 0, sizeof(u.poly));
  if (!clip || !validate_region(*clip)) return;
  u.clip_a[1] = clip->select_inside ? 1.0f : 0.0f;
  // A missing bound becomes a huge finite one, so the band needs no separate flag.
  u.clip_a[2] = clip->z_min ? static_cast<float>(*clip->z_min) : -1e30f;
  u.clip_a[3] = clip->z_max ? static_cast<float>(*clip->z_max) : 1e30f;
  std::visit(ClipVisitor{u}, clip->shape);
}

Uniforms build_uniforms(const FrameInputs& in, std::span<const uint32_t> palette,
                        const std::optional<Region>& clip) {
  Uniforms u{};
  std::copy(in.view_proj.begin(), in.view_proj.end(), u.view_proj);
  u.screen[0] = static_cast<float>(in.width);
  u.screen[1] = static_cast<float>(in.height);
  u.point_px = in.point_px;
  // RGB wins when both modes are on.
  u.use_rgb = in.rgb_mode ? 1.0f : in.elevation_mode ? 2.0f : 0.0f;
  write_palette(u, palette);
  write_clip(u, clip);
  u.zrange[0] = in.zrange[0];
  u.zrange[1] = in.zrange[1];
  std::copy(in.eye.begin(), in.eye.end(), u.eye);
  return u;
}

std::array<uint32_t, 2> target_size(uint32_t width, uint32_t height, uint32_t max_texture) {
  // std::clamp is undefined when its upper bound is below the lower one, hence at least 16 here.
  const uint32_t hi = std::max<uint32_t>(max_texture, 16);
  return {std::clamp<uint32_t>(width, 16, hi), std::clamp<uint32_t>(height, 16, hi)};
}

std::vector<uint32_t> chunk_sizes(size_t points) {
  std::vector<uint32_t> sizes;
  // 9,000,000 points give 4,000,000, 4,000,000 and 1,000,000; zero points give an empty list.
  for (size_t done = 0; done < points; done += kMaxChunkPoints)
    sizes.push_back(static_cast<uint32_t>(std::min(points - done, kMaxChunkPoints)));
  return sizes;
}

namespace {

// Sizes in bytes, saturating: a hostile count must not wrap around the budget.
uint64_t times(uint64_t count, uint64_t bytes) {
  return count > UINT64_MAX / bytes ? UINT64_MAX : count * bytes;
}
uint64_t plus(uint64_t a, uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

}  // namespace

SurfacePlan plan_surfaces(std::span<const SurfaceSizes> surfaces, uint64_t buffer_limit) {
  SurfacePlan plan;
  uint64_t total = 0;
  for (const SurfaceSizes& s : surfaces) {
    // 1,000 vertices, 6,000 face indices and 3,000 edges take 12,000 + 24,000 + 24,000 = 60,000
    // bytes. Each buffer must fit the limit by itself.
    const uint64_t pos = times(s.vertices, 12), faces = times(s.face_indices, 4), edges = times(s.edges, 8);
    if (pos > buffer_limit || faces > buffer_limit || edges > buffer_limit) {
      plan.all_uploaded = false;
      // Every surface pushes exactly one entry, so built keeps the indices of the input.
      plan.built.push_back(0);
      continue;
    }
    const uint64_t next = plus(plus(plus(total, pos), faces), edges);
    // A surface over the budget leaves total unchanged, so a smaller one later can still fit.
    if (next > kSurfaceBudgetBytes) {
      plan.all_uploaded = false;
      plan.built.push_back(0);
      continue;
    }
    total = next;
    // An empty surface gets a placeholder too, but does not clear all_uploaded.
    plan.built.push_back(s.vertices > 0 && s.face_indices > 0 ? 1 : 0);
  }
  return plan;
}

UnderlayMesh build_underlay_mesh(uint32_t cells, std::span<const float> heights) {
  const uint32_t n = std::max<uint32_t>(cells, 1);
  UnderlayMesh mesh;
  mesh.vertices.reserve(static_cast<size_t>(n + 1) * (n + 1) * 3);
  for (uint32_t j = 0; j <= n; ++j)
    for (uint32_t i = 0; i <= n; ++i) {
      const size_t k = static_cast<size_t>(j) * (n + 1) + i;
      // Missing or non-finite heights count as 0, so a short list still gives a full grid.
      const float h = k < heights.size() && std::isfinite(heights[k]) ? heights[k] : 0.0f;
      mesh.vertices.insert(mesh.vertices.end(), {static_cast<float>(i) / static_cast<float>(n),
                                                 static_cast<float>(j) / static_cast<float>(n), h});
    }
  mesh.indices.reserve(static_cast<size_t>(n) * n * 6);
  for (uint32_t j = 0; j < n; ++j)
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t k = j * (n + 1) + i;
      // Two triangles per cell share the diagonal from k + 1 to k + n + 1; a single cell gives 0,
      // 1, 2 and 1, 3, 2.
      mesh.indices.insert(mesh.indices.end(), {k, k + 1, k + n + 1, k + 1, k + n + 2, k + n + 1});
    }
  return mesh;
}

UnderlayParams sanitise_underlay_params(bool visible, double height, float opacity, bool exchange,
                                        bool drape) {
  UnderlayParams p;
  p.visible = visible;
  p.height = std::isfinite(height) ? height : 0.0;
  p.opacity = std::isfinite(opacity) ? std::clamp(opacity, 0.0f, 1.0f) : 1.0f;
  p.exchange = exchange;
  p.drape = drape;
  return p;
}

Overlay build_overlay(const Mat4& view_proj, const UnderlayCorners& corners, const Vec3d& origin,
                      const UnderlayParams& params) {
  Overlay o{};
  std::copy(view_proj.begin(), view_proj.end(), o.view_proj);
  for (size_t i = 0; i < 4; ++i) {
    double x = corners[i].x, y = corners[i].y;
    // The swap comes before the subtraction, so origin is taken in the exchanged axes.
    if (params.exchange) std::swap(x, y);
    // Subtracting in double keeps the detail: near 4,500,000 a float steps by 0.5, while the small
    // difference keeps its fraction.
    o.corners[i][0] = static_cast<float>(x - origin.x);
    o.corners[i][1] = static_cast<float>(y - origin.y);
  }
  // A draped image takes its heights from the mesh and the stored height as an offset;
  // a flat one lies at the stored height.
  o.params[0] = static_cast<float>(params.drape ? params.height : params.height - origin.z);
  o.params[1] = params.opacity;
  o.params[2] = params.drape ? 1.0f : 0.0f;
  return o;
}

bool underlay_size_ok(uint32_t width, uint32_t height, size_t bytes, uint32_t max_texture) {
  // The division cannot overflow and runs only once width is known to be non-zero. The product
  // then rejects leftover bytes: 2 by 2 with 17 bytes passes the division but is not 16.
  return width > 0 && height > 0 && width <= max_texture && height <= max_texture &&
         bytes / 4 / width == height && bytes == static_cast<size_t>(width) * height * 4;
}

bool is_software_renderer(const char* renderer_name) {
  if (renderer_name == nullptr) return false;
  // A substring match, as driver names often carry version details around the rasteriser's name.
  const std::string_view name(renderer_name);
  for (std::string_view soft : {"llvmpipe", "softpipe", "swrast", "SwiftShader"})
    if (name.find(soft) != std::string_view::npos) return true;
  return false;
}

}  // namespace zelphar
