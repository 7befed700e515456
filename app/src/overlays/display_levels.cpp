#include "overlays/display_levels.h"

#include <tbb/parallel_for.h>
#include <tbb/parallel_sort.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#include "view/view_coords.h"

namespace zelphar {
namespace {

// A piece's length bounds the simplification's worst case and keeps the chunks' boxes
// tight where a long line crosses the drawing.
constexpr uint32_t kPieceVertices = 256;
constexpr uint32_t kChunkVertices = 1024;
constexpr uint32_t kLinesPerBlock = 1024;

// Squared distances from the segment a-b, with what every point shares worked out once.
struct SegmentDistance {
  double ax, ay, az, abx, aby, abz, inverse_length_sq;
  SegmentDistance(const Vec3f& a, const Vec3f& b)
      : ax(a.x), ay(a.y), az(a.z), abx(double{b.x} - a.x), aby(double{b.y} - a.y), abz(double{b.z} - a.z) {
    const double len = abx * abx + aby * aby + abz * abz;
    inverse_length_sq = len > 0 ? 1 / len : 0;
  }
  double operator()(const Vec3f& p) const {
    const double apx = p.x - ax, apy = p.y - ay, apz = p.z - az;
    const double t = std::clamp((apx * abx + apy * aby + apz * abz) * inverse_length_sq, 0.0, 1.0);
    const double dx = apx - t * abx, dy = apy - t * aby, dz = apz - t * abz;
    return dx * dx + dy * dy + dz * dz;
  }
};

struct Box {
  Vec3f low{FLT_MAX, FLT_MAX, FLT_MAX}, high{-FLT_MAX, -FLT_MAX, -FLT_MAX};
  void add(const Vec3f& p) {
    low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
    high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
  }
  void add(const Box& b) {
    add(b.low);
    add(b.high);
  }
};

// A run of at least two finite vertices, sharing its ends with the pieces beside it.
struct Piece {
  uint32_t first = 0, count = 0;
  Box box;
  uint32_t code = 0;  // place along a Z-order curve over the layer
};

void add_line_pieces(std::span<const Vec3f> positions, const LineSpan& line, std::vector<Piece>& out) {
  const uint32_t end = line.first + line.count;
  uint32_t v = line.first;
  while (v < end) {
    while (v < end && !is_finite(positions[v])) ++v;
    uint32_t run_end = v;
    while (run_end < end && is_finite(positions[run_end])) ++run_end;
    for (uint32_t start = v; run_end - start >= 2;) {
      Piece p;
      p.first = start;
      p.count = std::min(kPieceVertices, run_end - start);
      for (uint32_t k = 0; k < p.count; ++k) p.box.add(positions[start + k]);
      out.push_back(p);
      start += p.count - 1;
    }
    v = run_end;
  }
}

uint32_t spread_bits(uint32_t v) {
  v &= 0xFFFF;
  v = (v | (v << 8)) & 0x00FF00FF;
  v = (v | (v << 4)) & 0x0F0F0F0F;
  v = (v | (v << 2)) & 0x33333333;
  return (v | (v << 1)) & 0x55555555;
}

std::vector<Piece> layer_pieces(std::span<const Vec3f> positions, const std::vector<LineSpan>& lines) {
  const size_t blocks = (lines.size() + kLinesPerBlock - 1) / kLinesPerBlock;
  std::vector<std::vector<Piece>> parts(blocks);
  tbb::parallel_for(size_t{0}, blocks, [&](size_t b) {
    const size_t end = std::min(lines.size(), (b + 1) * kLinesPerBlock);
    for (size_t l = b * kLinesPerBlock; l < end; ++l) add_line_pieces(positions, lines[l], parts[b]);
  });
  std::vector<Piece> pieces;
  Box all;
  for (const std::vector<Piece>& part : parts) {
    pieces.insert(pieces.end(), part.begin(), part.end());
    for (const Piece& p : part) all.add(p.box);
  }
  const double sx = 65535.0 / std::max(1e-30, double{all.high.x} - all.low.x),
               sy = 65535.0 / std::max(1e-30, double{all.high.y} - all.low.y);
  tbb::parallel_for(size_t{0}, pieces.size(), [&](size_t k) {
    Piece& p = pieces[k];
    const double cx = (double{p.box.low.x} + p.box.high.x) / 2 - all.low.x,
                 cy = (double{p.box.low.y} + p.box.high.y) / 2 - all.low.y;
    const auto q = [](double v) { return static_cast<uint32_t>(std::clamp(v, 0.0, 65535.0)); };
    p.code = spread_bits(q(cx * sx)) | (spread_bits(q(cy * sy)) << 1);
  });
  tbb::parallel_sort(pieces.begin(), pieces.end(),
                     [](const Piece& a, const Piece& b) { return a.code < b.code; });
  return pieces;
}

// For every vertex of `run`, the largest tolerance at which a Douglas-Peucker
// simplification still keeps it: the recursion always splits a span at its farthest
// vertex whatever the tolerance, so one pass ranks the vertices for every tolerance,
// and the copy at tolerance t keeps exactly the vertices ranked above t.
void rank_run(const Vec3f* positions, std::span<const uint32_t> run, float* rank) {
  const size_t n = run.size();
  if (n == 0) return;
  rank[0] = rank[n - 1] = std::numeric_limits<float>::infinity();
  if (n < 3) return;  // a single segment has nothing to drop
  struct Span {
    size_t i, j;
    float bound;  // the rank of the vertex that opened the span
  };
  std::vector<Span> open = {{0, n - 1, std::numeric_limits<float>::infinity()}};
  while (!open.empty()) {
    const Span s = open.back();
    open.pop_back();
    if (s.j - s.i < 2) continue;
    const SegmentDistance from(positions[run[s.i]], positions[run[s.j]]);
    double worst = -1;
    size_t at = s.i + 1;
    for (size_t m = s.i + 1; m < s.j; ++m) {
      const double d = from(positions[run[m]]);
      // A distance that is not a number keeps its vertex at every tolerance.
      if (!(d <= worst)) {
        worst = std::isnan(d) ? std::numeric_limits<double>::infinity() : d;
        at = m;
      }
    }
    // Rounded up, so the kept line never strays beyond the tolerance it is shown for.
    const float distance = std::nextafter(static_cast<float>(std::sqrt(worst)), FLT_MAX);
    rank[at] = std::min(distance, s.bound);
    open.push_back({s.i, at, rank[at]});
    open.push_back({at, s.j, rank[at]});
  }
}

}  // namespace

void simplify_run(const Vec3f* positions, std::span<const uint32_t> run, double tolerance,
                  std::vector<uint32_t>& kept) {
  std::vector<float> rank(run.size());
  rank_run(positions, run, rank.data());
  kept.clear();
  for (size_t m = 0; m < run.size(); ++m)
    if (rank[m] > tolerance) kept.push_back(run[m]);
}

DisplayLines build_display_lines(std::span<const Vec3f> positions,
                                 const std::vector<std::vector<LineSpan>>& layers) {
  struct ChunkPlace {
    std::span<const Piece> pieces;
    size_t layer = 0, first = 0;
  };
  std::vector<std::vector<Piece>> pieces(layers.size());
  std::vector<ChunkPlace> places;
  size_t total = 0;
  for (size_t l = 0; l < layers.size(); ++l) {
    pieces[l] = layer_pieces(positions, layers[l]);
    const std::vector<Piece>& p = pieces[l];
    for (size_t first = 0; first < p.size();) {
      size_t end = first, vertices = 0;
      while (end < p.size() && (end == first || vertices + p[end].count <= kChunkVertices))
        vertices += p[end++].count;
      places.push_back({std::span<const Piece>(p).subspan(first, end - first), l, total});
      total += vertices + (end - first);
      first = end;
    }
  }
  DisplayLines out;
  out.indices.resize(total);
  out.ranks.resize(total);
  std::vector<DisplayChunk> chunks(places.size());
  tbb::parallel_for(size_t{0}, places.size(), [&](size_t k) {
    const ChunkPlace& c = places[k];
    Box box;
    size_t at = c.first;
    for (const Piece& p : c.pieces) {
      box.add(p.box);
      for (uint32_t v = 0; v < p.count; ++v) out.indices[at + v] = p.first + v;
      rank_run(positions.data(), std::span<const uint32_t>(out.indices).subspan(at, p.count), &out.ranks[at]);
      at += p.count;
      out.indices[at] = kLineRestart;
      out.ranks[at++] = std::numeric_limits<float>::infinity();
    }
    chunks[k] = {box.low, box.high, static_cast<uint32_t>(c.first), static_cast<uint32_t>(at - c.first)};
  });
  out.layers.resize(layers.size());
  for (size_t k = 0; k < places.size(); ++k) out.layers[places[k].layer].push_back(chunks[k]);
  return out;
}

uint32_t copy_at_tolerance(const DisplayLines& lines, const DisplayChunk& chunk, float tolerance,
                           uint32_t* out) {
  uint32_t n = 0;
  for (uint32_t k = chunk.first; k < chunk.first + chunk.count; ++k)
    if (lines.ranks[k] > tolerance) out[n++] = lines.indices[k];
  return n;
}

float display_tolerance(const DisplayChunk& chunk, const Mat4& vp, std::array<uint32_t, 2> pixels,
                        float margin) {
  const double width = std::max(1u, pixels[0]), height = std::max(1u, pixels[1]);
  const double kx = 1 + 2 * margin / width, ky = 1 + 2 * margin / height;
  // The lines' clip z is held at 0, so only the sides and the eye's plane cut them.
  bool outside[5] = {true, true, true, true, true};
  double nearest = std::numeric_limits<double>::infinity();
  double x0 = kx, x1 = -kx, y0 = ky, y1 = -ky;  // where the chunk lies on the screen
  for (int k = 0; k < 8; ++k) {
    const double p[3] = {k & 1 ? chunk.high.x : chunk.low.x, k & 2 ? chunk.high.y : chunk.low.y,
                         k & 4 ? chunk.high.z : chunk.low.z};
    double c[4];
    for (int r = 0; r < 4; ++r) c[r] = vp[r] * p[0] + vp[4 + r] * p[1] + vp[8 + r] * p[2] + vp[12 + r];
    outside[0] = outside[0] && c[0] > kx * c[3];
    outside[1] = outside[1] && -c[0] > kx * c[3];
    outside[2] = outside[2] && c[1] > ky * c[3];
    outside[3] = outside[3] && -c[1] > ky * c[3];
    outside[4] = outside[4] && c[3] <= 0;
    nearest = std::min(nearest, c[3]);
    if (c[3] > 0) {
      x0 = std::min(x0, c[0] / c[3]);
      x1 = std::max(x1, c[0] / c[3]);
      y0 = std::min(y0, c[1] / c[3]);
      y1 = std::max(y1, c[1] / c[3]);
    }
  }
  for (const bool o : outside)
    if (o) return -1;
  if (!(nearest > kMinProjectW)) return 0;
  // How far a world step of one unit moves its point on the screen at most: the largest
  // stretch of the projection's derivative, (row - ndc * w row) / w, over the part of the
  // view the chunk covers. That stretch is convex in the screen position, so the corners
  // of that part bound it, and the nearest depth bounds 1 / w.
  x0 = std::clamp(x0, -kx, kx);
  x1 = std::clamp(x1, x0, kx);
  y0 = std::clamp(y0, -ky, ky);
  y1 = std::clamp(y1, y0, ky);
  double stretch_sq = 0;
  for (const double sx : {x0, x1})
    for (const double sy : {y0, y1}) {
      double a[3], b[3];
      for (int i = 0; i < 3; ++i) {
        a[i] = width / 2 * (vp[4 * i] - sx * vp[4 * i + 3]);
        b[i] = height / 2 * (vp[4 * i + 1] - sy * vp[4 * i + 3]);
      }
      const double aa = a[0] * a[0] + a[1] * a[1] + a[2] * a[2], bb = b[0] * b[0] + b[1] * b[1] + b[2] * b[2],
                   ab = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
      const double mid = (aa + bb) / 2, half = std::sqrt((aa - bb) * (aa - bb) / 4 + ab * ab);
      stretch_sq = std::max(stretch_sq, mid + half);
    }
  const double pixels_per_unit = std::sqrt(stretch_sq) / nearest;
  if (!std::isfinite(pixels_per_unit) || !(pixels_per_unit > 0)) return 0;
  // Rounded down: the copy strays at most half a pixel.
  return std::nextafter(static_cast<float>(0.5 / pixels_per_unit), 0.0f);
}

}  // namespace zelphar
