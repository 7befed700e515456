#pragma once
// The GPU-side records of the 3-D view and the pure steps that fill them: the uniform
// blocks of the three shader programs (std140, byte for byte), the per-point record,
// chunking, surface budgets and underlay meshes. Nothing here touches OpenGL.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "zelphar/camera.h"
#include "zelphar/class_table.h"
#include "zelphar/index_list.h"
#include "zelphar/region.h"

namespace zelphar {

struct PointVertex {
  float center[3];    // relative to the cloud origin
  uint32_t class_id;  // class code, plus 256 when selected
  uint32_t rgb;       // 0x00RRGGBB
};
static_assert(sizeof(PointVertex) == 20);
// Built afresh for every display refresh and filled on all cores: not zeroed first.
using PointVertexList = std::vector<PointVertex, UninitialisedAllocator<PointVertex>>;
// Fills `out` with the drawn points from `first` on. The drawn list goes to the GPU in
// pieces of at most kPointFillBatch: never held whole beside the cloud, and its buffer is
// reused instead of being mapped, faulted in and unmapped at every refresh.
using PointVertexFill = std::function<void(size_t first, std::span<PointVertex> out)>;
inline constexpr size_t kPointFillBatch = 262'144;

inline constexpr uint32_t kNoColourRgb = 0x808080;
inline constexpr size_t kMaxChunkPoints = 4'000'000;
inline constexpr size_t kPaletteEntries = 512;
inline constexpr size_t kClipPolygonVertices = 64;

struct Uniforms {
  float view_proj[16];
  float screen[2];
  float point_px;
  float use_rgb;  // 0 class colours, 1 RGB, 2 elevation ramp
  float palette[kPaletteEntries][4];
  float clip_a[4];  // shape, keep inside, lower, upper
  float clip_b[4];
  float poly[kClipPolygonVertices][4];
  float zrange[4];
  float eye[4];
};
static_assert(sizeof(Uniforms) == 9360);
static_assert(offsetof(Uniforms, palette) == 80);
static_assert(offsetof(Uniforms, clip_a) == 8272);
static_assert(offsetof(Uniforms, poly) == 8304);
static_assert(offsetof(Uniforms, zrange) == 9328);
static_assert(offsetof(Uniforms, eye) == 9344);

struct Overlay {
  float view_proj[16];
  float corners[4][4];  // (x, y, 0, 0) relative to the origin: top-left, top-right, bottom-left, bottom-right
  float params[4];      // height base, opacity, terrain-height weight, 0
};
static_assert(sizeof(Overlay) == 144);

struct Edl {
  float p[4];  // near, far, orthographic, strength
  float q[4];  // target width, height
};
static_assert(sizeof(Edl) == 32);

struct EdlParams {
  float strength = 0, near = 0.01f, far = 1000, ortho = 0;
};
EdlParams make_edl_params(float strength, float near, float far, bool ortho);

// The clip part of the uniforms: shape, band and vertices of a region, unclipped for
// none or a region the validator rejects.
void write_clip(Uniforms& u, const std::optional<Region>& clip);
void write_palette(Uniforms& u, std::span<const uint32_t> palette);

struct FrameInputs {
  Mat4 view_proj{};
  uint32_t width = 16, height = 16;  // target size
  float point_px = 1;
  bool rgb_mode = false, elevation_mode = false;
  std::array<float, 2> zrange{0, 1};
  std::array<float, 4> eye{0, 0, 1, 0};
};
Uniforms build_uniforms(const FrameInputs& in, std::span<const uint32_t> palette,
                        const std::optional<Region>& clip);

// Each side clamped into [16, max texture size].
std::array<uint32_t, 2> target_size(uint32_t width, uint32_t height, uint32_t max_texture);

// Point counts of the chunks the records are cut into, in order.
std::vector<uint32_t> chunk_sizes(size_t points);

struct SurfaceSizes {
  uint64_t vertices = 0, face_indices = 0, edges = 0;
};
struct SurfacePlan {
  std::vector<uint8_t> built;  // 1 when the surface gets its own mesh, 0 for a placeholder
  bool all_uploaded = true;
};
inline constexpr uint64_t kSurfaceBudgetBytes = 1'073'741'824;
SurfacePlan plan_surfaces(std::span<const SurfaceSizes> surfaces, uint64_t buffer_limit);

struct UnderlayMesh {
  std::vector<float> vertices;  // (u, v, terrain height) per vertex
  std::vector<uint32_t> indices;
};
inline constexpr uint32_t kMaxUnderlayCells = 1024;
UnderlayMesh build_underlay_mesh(uint32_t cells, std::span<const float> heights);

struct UnderlayParams {
  bool visible = true;
  double height = 0;
  float opacity = 1;
  bool exchange = false, drape = false;
};
UnderlayParams sanitise_underlay_params(bool visible, double height, float opacity, bool exchange,
                                        bool drape);

using UnderlayCorners = std::array<PlanPoint, 4>;
Overlay build_overlay(const Mat4& view_proj, const UnderlayCorners& corners, const Vec3d& origin,
                      const UnderlayParams& params);

bool underlay_size_ok(uint32_t width, uint32_t height, size_t bytes, uint32_t max_texture);

// A software rasteriser (Mesa's llvmpipe and friends) stands where a CPU adapter would.
bool is_software_renderer(const char* renderer_name);

}  // namespace zelphar
