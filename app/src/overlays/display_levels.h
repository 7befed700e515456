#pragma once
// A drawing-only copy of the layers' lines at the detail the view can show. In a view of
// the whole drawing most segments are shorter than a pixel, and a software rasteriser
// pays for every segment, not for every pixel. So the lines are cut into pieces, the
// pieces grouped into small chunks that lie close together, and the vertices ranked
// once by the tolerance up to which they must stay. Each time the view is drawn, every
// chunk is copied at half a pixel where it comes nearest the eye (each dropped vertex
// within that world tolerance of the kept line, the ends of every piece always kept),
// and chunks outside the view are skipped. The lines themselves, which editing,
// snapping, saving and the breaklines read, are never touched.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "zelphar/camera.h"
#include "zelphar/geometry.h"

namespace zelphar {

inline constexpr uint32_t kLineRestart = 0xFFFFFFFFu;

// Which of `run`'s vertices (indices into `positions`) to keep so that every vertex of the
// run lies within `tolerance` of the segment of kept vertices around it. The first and
// the last are always kept; `kept` is replaced.
void simplify_run(const Vec3f* positions, std::span<const uint32_t> run, double tolerance,
                  std::vector<uint32_t>& kept);

// A group of pieces of lines lying close together, shown at one tolerance.
struct DisplayChunk {
  Vec3f low{}, high{};
  uint32_t first = 0, count = 0;  // in `DisplayLines::indices`, restarts included
};

// Where a line's vertices lie in the vertex buffer.
struct LineSpan {
  uint32_t first = 0, count = 0;
};

struct DisplayLines {
  std::vector<uint32_t> indices;  // line strips separated by kLineRestart, every vertex
  // Beside each index, the largest tolerance at which the vertex still has to be drawn:
  // infinite for the ends of a strip and for the restarts.
  std::vector<float> ranks;
  std::vector<std::vector<DisplayChunk>> layers;
};

// `positions` holds every line's vertices; a vertex that is not finite breaks its line.
// `layers` lists each layer's lines.
DisplayLines build_display_lines(std::span<const Vec3f> positions,
                                 const std::vector<std::vector<LineSpan>>& layers);

// Writes the strips of `chunk` that keep within `tolerance` of its lines to `out`, which
// has room for `chunk.count` indices; returns how many it wrote.
uint32_t copy_at_tolerance(const DisplayLines& lines, const DisplayChunk& chunk, float tolerance,
                           uint32_t* out);

// The tolerance to draw `chunk` at with `view_proj` into `pixels`, half a pixel where the
// chunk comes nearest the eye, the lines being up to `margin` pixels from their centre
// line: 0 for every vertex, below 0 when the chunk lies wholly outside the view.
float display_tolerance(const DisplayChunk& chunk, const Mat4& view_proj, std::array<uint32_t, 2> pixels,
                        float margin);

}  // namespace zelphar
