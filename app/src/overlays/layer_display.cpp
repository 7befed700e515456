/*
 * Prepares layers for drawing: each line's vertices are converted to the view's frame in single
 * precision, boxed, and handed to the display-level builder as one layer. Layers run in parallel,
 * and so do the lines within a layer, each task writing only its own slots. A finished display can
 * later be matched against a layer and an origin to tell whether it still holds.
 */
#include "overlays/layer_display.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cstring>

namespace zelphar {
namespace {

// Starts inverted, so the first placed point sets both corners and merging the box of a line with
// no placed point changes nothing.
struct LineBox {
  Vec3f low{FLT_MAX, FLT_MAX, FLT_MAX}, high{-FLT_MAX, -FLT_MAX, -FLT_MAX};
  size_t placed = 0;
};

// Writes one output for every vertex, even one that is not finite, so the positions stay aligned
// with the line's span.
LineBox fill_line(const ViewOrigin& o, const Polyline3d& line, Vec3f* out) {
  LineBox b;
  for (const Vec3d& p : line) {
    const Vec3f q = to_single_triple(drawing_to_view(o, p));
    *out++ = q;
    // A point that cannot be placed breaks its line there, taking its two segments.
    if (!is_finite(q)) continue;
    ++b.placed;
    b.low = {std::min(b.low.x, q.x), std::min(b.low.y, q.y), std::min(b.low.z, q.z)};
    b.high = {std::max(b.high.x, q.x), std::max(b.high.y, q.y), std::max(b.high.z, q.z)};
  }
  return b;
}

// Needs `d.origin` set beforehand. Spans are running totals: lines of 3 and 5 vertices get {0, 3}
// and {3, 5} in 8 positions, which lets the tasks fill them without locking.
void make_layer_display(const std::vector<Polyline3d>& lines, LayerDisplay& d) {
  std::vector<std::vector<LineSpan>> spans(1);
  spans[0].reserve(lines.size());
  size_t count = 0;
  for (const Polyline3d& line : lines) {
    spans[0].push_back({static_cast<uint32_t>(count), static_cast<uint32_t>(line.size())});
    count += line.size();
  }
  d.positions.resize(count);
  std::vector<LineBox> boxes(lines.size());
  tbb::parallel_for(tbb::blocked_range<size_t>(0, lines.size(), 64),
                    [&](const tbb::blocked_range<size_t>& r) {
                      for (size_t k = r.begin(); k != r.end(); ++k)
                        boxes[k] = fill_line(d.origin, lines[k], d.positions.data() + spans[0][k].first);
                    });
  for (const LineBox& b : boxes) {
    d.placed += b.placed;
    d.low = {std::min(d.low.x, b.low.x), std::min(d.low.y, b.low.y), std::min(d.low.z, b.low.z)};
    d.high = {std::max(d.high.x, b.high.x), std::max(d.high.y, b.high.y), std::max(d.high.z, b.high.z)};
  }
  d.lines = build_display_lines(d.positions, spans);
}

}  // namespace

// The generation is left at 0 here; it has to be set from the installed layer before
// `display_fits` can match on it.
std::vector<LayerDisplay> make_layer_displays(std::span<const std::vector<Polyline3d>* const> layers,
                                              const ViewOrigin& origin) {
  std::vector<LayerDisplay> out(layers.size());
  // A layer at a time would leave most threads idle: a layer's pieces are few.
  tbb::parallel_for(size_t{0}, layers.size(), [&](size_t l) {
    out[l].origin = origin;
    out[l].line_count = layers[l]->size();
    make_layer_display(*layers[l], out[l]);
  });
  return out;
}

// Origins are compared bit by bit, so 0.0 and -0.0 count as different and a NaN matches itself.
bool display_fits(const LayerDisplay& d, const CadLayer& layer, const ViewOrigin& o) {
  const auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  return d.generation == layer.polylines_generation && d.line_count == layer.polylines.size() &&
         same(d.origin.x, o.x) && same(d.origin.y, o.y) && same(d.origin.z, o.z) &&
         d.origin.drawing_swapped == o.drawing_swapped;
}

}  // namespace zelphar
