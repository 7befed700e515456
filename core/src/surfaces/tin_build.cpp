/*
 * Turns classified points, with optional breaklines, into a triangle mesh seen in plan. Points are
 * thinned to a grid, breaklines are cut into short pieces and joined to them, and the whole is
 * triangulated plainly or, when there are breakline edges, with those edges held fixed. Faces that
 * are too long or on the wrong side of the region are then dropped. The vertex, source and plan
 * lists share one index, so each step filters or extends them together. A rebuild runs this at the
 * set grid, then on coarser grids if the edge limit is exceeded.
 */
#include "zelphar/tin_build.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <limits>

#include "base/parallel.h"
#include "surfaces/grid_thinning.h"
#include "surfaces/millimetre_merge.h"
#include "surfaces/plan_keys.h"
#include "zelphar/cdt_cgal.h"
#include "zelphar/delaunay_cgal.h"
#include "zelphar/density.h"

namespace zelphar {

namespace {

using namespace plan_keys;

constexpr const char* kCountMismatchText = "点の数と分類の数が合いません";
constexpr const char* kBreaklineTooLongText = "ブレイクラインが長すぎます（格子を大きくしてください）";
constexpr const char* kTooFewVerticesText = "三角網にする点が足りません（格子を小さくしてください）";
constexpr const char* kTooManyVerticesText = "頂点が多すぎます。格子を大きくしてください";
constexpr const char* kNoFaceText = "三角形ができませんでした（最長辺を大きくしてください）";

// Keeps the step above zero on a very fine grid, since segment lengths are divided by it.
constexpr double kMinBreaklineStep = 0.001;
constexpr double kMergeDistance = 0.001;   // crossing vertices this close to another merge
constexpr double kOnLineDistance = 0.001;  // a breakline this close gives its height
// Compared with twice a face's area, so a face of 5e-10 square units or less is dropped.
constexpr double kMinFaceCross = 1e-9;

// Twice the signed area of (a, b, c), positive when they turn counter-clockwise: (0,0), (1,0),
// (0,1) gives 1.
double plan_cross(const PlanPoint& a, const PlanPoint& b, const PlanPoint& c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

double squared_distance(const PlanPoint& a, const PlanPoint& b) {
  return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}

// The three lists are picked with the same indices, so entry n still describes one vertex in each.
// They get their full size first because the parallel loop writes every slot by index.
TinWorkLists select_vertices(const TinWorkLists& in, const std::vector<uint32_t>& keep) {
  TinWorkLists out;
  out.vertices.resize(keep.size());
  out.source.resize(keep.size());
  out.plan.resize(keep.size());
  parallel_for_each_index(keep.size(), [&](size_t n) {
    out.vertices[n] = in.vertices[keep[n]];
    out.source[n] = in.source[keep[n]];
    out.plan[n] = in.plan[keep[n]];
  });
  return out;
}

// ---- tin_from_points steps ----

struct DensifiedBreaklines {
  std::vector<Vec3d> vertices;
  std::vector<ConstraintEdge> edges;  // indices into vertices
};

// Splits each segment into equal pieces of at most half a cell, as long as the piece limit allows.
// With grid 2 the step is 1, so a segment of length 2.5 gets 3 pieces at t = 0, 1/3 and 2/3; its
// end point comes from the next segment or from line.back().
Result<DensifiedBreaklines> densify_breaklines(std::span<const Polyline3d> breaklines, double grid) {
  DensifiedBreaklines out;
  const double s = std::max(grid * 0.5, kMinBreaklineStep);
  for (const Polyline3d& line : breaklines) {
    // A single point makes no edge, so it adds no vertex either.
    if (line.size() < 2) continue;
    const size_t first = out.vertices.size();
    for (size_t i = 0; i + 1 < line.size(); ++i) {
      const Vec3d& p = line[i];
      const Vec3d& q = line[i + 1];
      // Length is measured in plan only, so a vertical segment has length 0 and still gets one
      // piece.
      const double length = std::sqrt((q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y));
      const double pieces = std::ceil(length / s);
      // The upper limit is tested before the cast, because converting a double too large for
      // uint64_t is undefined. NaN fails both comparisons and gives 1.
      const uint64_t m = pieces >= static_cast<double>(kMaxSegmentPieces) ? kMaxSegmentPieces
                         : pieces >= 1                                    ? static_cast<uint64_t>(pieces)
                                                                          : 1;
      // Tested before the pieces are pushed, so an oversized segment fails without filling memory
      // first.
      if (out.vertices.size() + m > kMaxBreaklineVertices) return Error{kBreaklineTooLongText};
      for (uint64_t j = 0; j < m; ++j) {
        const double t = static_cast<double>(j) / static_cast<double>(m);
        out.vertices.push_back({p.x + t * (q.x - p.x), p.y + t * (q.y - p.y), p.z + t * (q.z - p.z)});
      }
    }
    out.vertices.push_back(line.back());
    // Starts at this line's first vertex, so no edge links the end of one breakline to the start
    // of the next.
    for (size_t v = first; v + 1 < out.vertices.size(); ++v)
      out.edges.push_back({static_cast<uint32_t>(v), static_cast<uint32_t>(v + 1)});
  }
  return out;
}

// Grid vertices closer than half a cell to a breakline vertex would make slivers.
void drop_grid_near_breaklines(TinWorkLists& grid_lists, const std::vector<Vec3d>& breakline, double grid) {
  if (breakline.empty()) return;
  std::vector<CellKey> cells(breakline.size());
  for (size_t i = 0; i < breakline.size(); ++i) cells[i] = grid_cell(breakline[i].x, breakline[i].y, grid);
  const CellBuckets buckets(cells);
  // Cells within one cell of a breakline vertex: most grid vertices need just this lookup.
  KeyIndexMap near_cells(buckets.cells().size() * 9);
  // The map serves as a set: the stored 0 is not read, only whether the key is there.
  for (const CellKey& cell : buckets.cells())
    for_neighbour_cells(cell, [&](const CellKey& k) {
      near_cells.try_emplace(k, 0);
      return true;
    });
  // Squared so that it compares directly with squared distances. With grid 2 it is 1, and a vertex
  // exactly half a cell away stays.
  const double limit = (grid * 0.5) * (grid * 0.5);
  auto far = [&](size_t i) {
    const PlanPoint p = grid_lists.plan[i];
    const CellKey own = grid_cell(p.x, p.y, grid);
    if (!near_cells.find(own)) return true;
    bool near = false;
    // The radius is half a cell, so a breakline vertex within it can only be in this cell or one
    // next to it.
    for_neighbour_cells(own, [&](const CellKey& k) {
      for (uint32_t b : buckets.find(k)) {
        if (squared_distance(p, {breakline[b].x, breakline[b].y}) < limit) {
          near = true;
          return false;
        }
      }
      return true;
    });
    return !near;
  };
  grid_lists = select_vertices(grid_lists, parallel_collect_indices(grid_lists.plan.size(), far));
}

// Must follow the thinning near breaklines, or each breakline vertex would be dropped for lying at
// distance 0 from itself. The edges are shifted in place: after 100 grid vertices, edge (0, 1)
// becomes (100, 101).
void join_breaklines(TinWorkLists& lists, DensifiedBreaklines& breaklines) {
  const uint32_t offset = static_cast<uint32_t>(lists.vertices.size());
  for (const Vec3d& v : breaklines.vertices) {
    lists.vertices.push_back({static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)});
    // Marks the vertex as not coming from a point; breakline_heights later uses this to decide
    // which heights it may change.
    lists.source.push_back(kNoSourcePoint);
    // The plan position stays in double, so triangulation works on coordinates not yet rounded to
    // float.
    lists.plan.push_back({v.x, v.y});
  }
  for (ConstraintEdge& e : breaklines.edges) {
    e[0] += offset;
    e[1] += offset;
  }
}

Result<std::vector<uint32_t>> plain_triangles(const TinWorkLists& lists) {
  auto faces = delaunay_triangles(lists.plan);
  if (!faces) return faces.err();
  std::vector<uint32_t> out(faces->size() * 3);
  parallel_for_each_index(faces->size(), [&](size_t k) {  // counter-clockwise in, clockwise out
    const TriangleIndices& f = (*faces)[k];
    out[3 * k] = f[0];
    out[3 * k + 1] = f[2];
    out[3 * k + 2] = f[1];
  });
  return out;
}

std::vector<uint32_t> filter_faces(std::vector<uint32_t> triangles, const std::vector<PlanPoint>& plan,
                                   double max_edge, const std::optional<Region>& region) {
  // A zero, negative, NaN or infinite max_edge means no length limit; 5 gives a squared limit of
  // 25.
  const double limit =
      max_edge > 0 && std::isfinite(max_edge) ? max_edge * max_edge : std::numeric_limits<double>::infinity();
  // The vertices are finite, so no face is too long for an infinite limit.
  if (limit == std::numeric_limits<double>::infinity() && !region) return triangles;
  const std::vector<uint32_t> kept = parallel_collect_indices(triangles.size() / 3, [&](size_t k) {
    const PlanPoint& a = plan[triangles[3 * k]];
    const PlanPoint& b = plan[triangles[3 * k + 1]];
    const PlanPoint& c = plan[triangles[3 * k + 2]];
    // A side exactly as long as max_edge is kept.
    if (squared_distance(a, b) > limit || squared_distance(b, c) > limit || squared_distance(c, a) > limit)
      return false;
    if (!region) return true;
    // Only the centroid is tested against the region, so a kept face may reach over its border.
    const double cx = (a.x + b.x + c.x) / 3.0, cy = (a.y + b.y + c.y) / 3.0;
    return region_contains_xy(region->shape, cx, cy) == region->select_inside;
  });
  std::vector<uint32_t> out(3 * kept.size());
  parallel_for_each_index(kept.size(), [&](size_t n) {
    std::copy_n(triangles.begin() + 3 * static_cast<std::ptrdiff_t>(kept[n]), 3,
                out.begin() + 3 * static_cast<std::ptrdiff_t>(n));
  });
  return out;
}

// ---- constrained path steps ----

std::vector<ConstraintEdge> merged_edges(std::span<const ConstraintEdge> edges,
                                         const std::vector<uint32_t>& remap) {
  std::vector<ConstraintEdge> out;
  out.reserve(edges.size());
  for (const ConstraintEdge& e : edges) {
    // The edges still use the numbering from before the merge, so both ends are translated first.
    const uint32_t a = remap[e[0]], b = remap[e[1]];
    // Both ends merged into one vertex, which leaves no edge to hold.
    if (a != b) out.push_back({a, b});
  }
  return out;
}

// Heights of breakline vertices and crossing vertices from the breakline edges through
// them (mean of those passing within a millimetre), else from the nearest edge.
std::vector<float> breakline_heights(const MergedVertices& m, const std::vector<ConstraintEdge>& edges,
                                     const std::vector<PlanPoint>& positions, double grid) {
  // Positions from this index on are crossing vertices, which have no entry in m.lists.
  const size_t merged = m.lists.vertices.size();
  std::vector<CellKey> cells(edges.size());
  for (size_t e = 0; e < edges.size(); ++e) {
    const PlanPoint& a = positions[edges[e][0]];
    const PlanPoint& b = positions[edges[e][1]];
    // An edge is filed under its midpoint alone, so the neighbour search relies on edges that are
    // short against the grid. Pieces of half a cell meet this: the midpoint is then at most a
    // quarter cell from a vertex on the edge.
    cells[e] = grid_cell((a.x + b.x) * 0.5, (a.y + b.y) * 0.5, grid);
  }
  const CellBuckets buckets(cells);
  std::vector<float> heights(positions.size());
  parallel_for_each_index(positions.size(), [&](size_t v) {
    const bool is_merged = v < merged;
    if (is_merged) heights[v] = m.lists.vertices[v].z;
    // A vertex that came from a point keeps its measured height.
    if (is_merged && m.lists.source[v] != kNoSourcePoint) return;
    // A breakline vertex's own height counts as the first sample: 10 here and 12 on another line
    // through it give 11.
    double sum = is_merged ? m.lists.vertices[v].z : 0.0;
    uint32_t count = is_merged ? 1 : 0;
    double nearest = std::numeric_limits<double>::infinity(), nearest_h = 0;
    const PlanPoint p = positions[v];
    for_neighbour_cells(grid_cell(p.x, p.y, grid), [&](const CellKey& k) {
      for (uint32_t e : buckets.find(k)) {
        const uint32_t a = edges[e][0], b = edges[e][1];
        // An edge ending at v would only repeat v's own height.
        if (a == v || b == v) continue;
        const PlanPoint& pa = positions[a];
        const PlanPoint& pb = positions[b];
        const double ex = pb.x - pa.x, ey = pb.y - pa.y;
        const double len2 = ex * ex + ey * ey;
        // Position of the nearest point along the edge, held to its ends; an edge without length
        // uses its first end instead of dividing by zero.
        const double t =
            len2 > 0 ? std::clamp(((p.x - pa.x) * ex + (p.y - pa.y) * ey) / len2, 0.0, 1.0) : 0.0;
        const double d = std::hypot(p.x - (pa.x + t * ex), p.y - (pa.y + t * ey));
        // Constraint ends are merged vertices, so a and b are valid in m.lists even when v is a
        // crossing vertex.
        const double za = m.lists.vertices[a].z, zb = m.lists.vertices[b].z;
        const double h = zb * t + (1 - t) * za;
        // The foot must lie strictly between the ends, so a line that merely ends near v is not
        // averaged in.
        if (d < kOnLineDistance && t > 0 && t < 1) {
          sum += h;
          ++count;
        }
        if (d < nearest) {
          nearest = d;
          nearest_h = h;
        }
      }
      return true;
    });
    // The nearest edge matters only for crossing vertices, as the others start with count 1. If no
    // edge is found nearby, a crossing vertex gets 0.
    heights[v] = static_cast<float>(count > 0 ? sum / count : nearest_h);
  });
  return heights;
}

// Crossing vertices within a millimetre of an earlier vertex become that vertex.
std::vector<uint32_t> merge_crossings(MergedVertices& m, const std::vector<PlanPoint>& positions) {
  const size_t merged = m.lists.vertices.size();
  std::vector<uint32_t> remap(positions.size());
  for (size_t v = 0; v < positions.size(); ++v) remap[v] = static_cast<uint32_t>(v);
  // Runs in order, not in parallel, because each crossing that stays is entered in m.keys for
  // later ones to find. A target is thus a vertex that stays itself, so one lookup in remap is
  // enough.
  for (size_t v = merged; v < positions.size(); ++v) {
    const PlanPoint p = positions[v];
    const CellKey key = millimetre_key(p.x, p.y);
    std::optional<uint32_t> into;
    // Two points much closer than a millimetre can still fall on either side of a cell border, so
    // neighbouring cells are searched too.
    for_neighbour_cells(key, [&](const CellKey& k) {
      const auto found = m.keys.find(k);
      if (found && std::sqrt(squared_distance(positions[*found], p)) < kMergeDistance) {
        into = *found;
        return false;
      }
      return true;
    });
    if (into) {
      remap[v] = *into;
    } else {
      m.keys.try_emplace(key, static_cast<uint32_t>(v));
    }
  }
  return remap;
}

}  // namespace

Result<BreaklineTriangulation> triangulate_breakline_lists(const TinWorkLists& input,
                                                           std::span<const ConstraintEdge> edges,
                                                           double grid) {
  // Input vertices are merged first, and the constraints renumbered to match, before triangulation
  // adds vertices where constraints cross. The code below relies on merged vertices coming first
  // in cdt->positions.
  auto merged = merge_at_millimetre(input);
  if (!merged) return merged.err();
  MergedVertices& m = *merged;
  const std::vector<ConstraintEdge> constraints = merged_edges(edges, m.remap);
  auto cdt = constrained_delaunay(m.lists.plan, constraints, kMaxTinVertices);
  if (!cdt) return cdt.err();
  const std::vector<PlanPoint>& positions = cdt->positions;
  const size_t merged_count = m.lists.vertices.size();
  const std::vector<float> heights = breakline_heights(m, constraints, positions, grid);
  const std::vector<uint32_t> remap = merge_crossings(m, positions);

  // The vertices that stay, and then the faces that keep an area, each in order.
  const std::vector<uint32_t> kept =
      parallel_collect_indices(positions.size(), [&](size_t v) { return remap[v] == v; });
  std::vector<uint32_t> new_index(positions.size(), kNoSourcePoint);
  BreaklineTriangulation out;
  out.lists.vertices.resize(kept.size());
  out.lists.source.resize(kept.size());
  out.lists.plan.resize(kept.size());
  parallel_for_each_index(kept.size(), [&](size_t n) {
    const uint32_t v = kept[n];
    // Each kept vertex writes its own slot, so the parallel loop has no conflicts.
    new_index[v] = static_cast<uint32_t>(n);
    const PlanPoint& p = positions[v];
    const bool is_merged = v < merged_count;
    // Merged vertices keep their stored x and y; the z held here is replaced by the computed
    // height.
    const Vec3f xy =
        is_merged ? m.lists.vertices[v] : Vec3f{static_cast<float>(p.x), static_cast<float>(p.y), 0};
    out.lists.vertices[n] = {xy.x, xy.y, heights[v]};
    out.lists.source[n] = is_merged ? m.lists.source[v] : kNoSourcePoint;
    out.lists.plan[n] = p;
  });
  const std::vector<TriangleIndices>& faces = cdt->faces;
  const std::vector<uint32_t> solid = parallel_collect_indices(faces.size(), [&](size_t k) {
    const TriangleIndices& f = faces[k];
    // Measured with the remapped corners: a face whose corners merged has cross 0, and one turned
    // over by the merge is negative, so both go.
    return plan_cross(positions[remap[f[0]]], positions[remap[f[1]]], positions[remap[f[2]]]) > kMinFaceCross;
  });
  out.triangles.resize(3 * solid.size());
  parallel_for_each_index(solid.size(), [&](size_t n) {
    const TriangleIndices& f = faces[solid[n]];
    out.triangles[3 * n] = new_index[remap[f[0]]];
    // The second and third corners are swapped to turn the faces clockwise, matching
    // plain_triangles.
    out.triangles[3 * n + 1] = new_index[remap[f[2]]];
    out.triangles[3 * n + 2] = new_index[remap[f[1]]];
  });
  return out;
}

Result<Tin> tin_from_points(std::span<const Vec3f> positions, std::span<const uint8_t> classes,
                            const ClassMask& class_flags, const std::optional<Region>& region, double grid,
                            double max_edge, std::span<const Polyline3d> breaklines,
                            const ProgressSink& progress) {
  if (positions.size() != classes.size()) return Error{kCountMismatchText};
  auto g = density_frame(positions, classes, class_flags, region, grid, progress);
  if (!g) return g.err();
  TinWorkLists lists = thin_to_grid(positions, classes, class_flags, region, *g);
  DensifiedBreaklines lines;
  if (!breaklines.empty()) {
    auto densified = densify_breaklines(breaklines, grid);
    if (!densified) return densified.err();
    lines = std::move(*densified);
    // Grid vertices are cleared before the breaklines join the lists, so only grid vertices can be
    // dropped.
    drop_grid_near_breaklines(lists, lines.vertices, grid);
    join_breaklines(lists, lines);
  }
  if (lists.vertices.size() <= 2) return Error{kTooFewVerticesText};
  // Checked before the costly triangulation, and again after it because crossing breaklines add
  // vertices.
  if (lists.vertices.size() > kMaxTinVertices) return Error{kTooManyVerticesText};
  std::vector<uint32_t> triangles;
  // Tests the edges, not the input: breaklines with a single point each leave none, and the plain
  // path is enough.
  if (lines.edges.empty()) {
    auto plain = plain_triangles(lists);
    if (!plain) return plain.err();
    triangles = std::move(*plain);
  } else {
    auto constrained = triangulate_breakline_lists(lists, lines.edges, grid);
    if (!constrained) return constrained.err();
    // Merging renumbers the vertices, so the lists must be replaced together with the triangles.
    lists = std::move(constrained->lists);
    triangles = std::move(constrained->triangles);
  }
  if (lists.vertices.size() > kMaxTinVertices) return Error{kTooManyVerticesText};
  // Only faces are removed here, so the mesh may hold vertices that no face uses.
  std::vector<uint32_t> kept = filter_faces(std::move(triangles), lists.plan, max_edge, region);
  if (kept.empty()) return Error{kNoFaceText};
  return Tin{std::move(lists.vertices), std::move(kept), std::move(lists.source)};
}

// ---- rebuild record ----

uint64_t parse_max_edges(std::optional<std::string_view> value) {
  // A missing or unreadable value means the largest limit, not an error.
  if (!value) return kMaxEditableEdges;
  std::string_view s = *value;
  // from_chars does not accept a leading plus, so one is removed by hand.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return kMaxEditableEdges;
  uint64_t n = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (ec == std::errc::result_out_of_range) return kMaxEditableEdges;
  // The whole text must be digits: "500k" stops at the k and "-5" cannot be read as unsigned, so
  // both give the largest limit.
  if (ec != std::errc() || end != s.data() + s.size()) return kMaxEditableEdges;
  return std::clamp(n, kMinEditableEdges, kMaxEditableEdges);
}

// Atomic, so callers on different threads get different numbers; the first is 1.
uint64_t next_tin_generation() {
  static std::atomic<uint64_t> counter{1};
  return counter.fetch_add(1);
}

ClassMask tin_class_flags(const ClassTable& table, const ClassHistogram& present, bool ground_only) {
  ClassMask flags;
  // Classes beyond the end of the table stay on.
  flags.fill(1);
  for (size_t c = 0; c < std::min<size_t>(table.size(), 256); ++c) flags[c] = table[c].visible ? 1 : 0;
  constexpr size_t kGround = 2, kHandGround = 8;
  // Applied only if a ground point exists, since otherwise no class with points would remain.
  // Flags are only cleared here, so a hidden ground class stays off.
  if (ground_only && present[kGround] + present[kHandGround] > 0) {
    for (size_t c = 0; c < 256; ++c)
      if (c != kGround && c != kHandGround) flags[c] = 0;
  }
  return flags;
}

namespace {

// Each retry enlarges the grid by the remaining excess and this margin.
constexpr int kDisplayCopyAttempts = 4;
constexpr double kDisplayRetryMargin = 1.1;

// A coarser copy for drawing and editing with no more than `limit` edges. The edge count
// falls roughly with the square of the grid, so the grid grows by the square root of the
// excess; breaklines and the hull keep the fall from being exact, hence the retries.
std::optional<TinDisplayCopy> display_copy(const TinRebuildInput& in, uint64_t edges, uint64_t limit) {
  // The aim may be lower than the limit, while any result up to the limit is accepted below.
  const double target = static_cast<double>(std::min(kDisplayCopyEdges, limit));
  // With grid 1, 400000 edges and a target of 100000, the first try uses grid 2.
  double g = in.settings.grid * std::sqrt(static_cast<double>(edges) / target);
  for (int attempt = 0; attempt < kDisplayCopyAttempts; ++attempt) {
    const double twice = 2 * g;
    // Vertices lie further apart on a coarser grid, so the allowed edge length grows to at least
    // two cells; otherwise the old limit could remove the faces.
    const double m = std::isnan(twice) ? in.settings.max_edge : std::max(in.settings.max_edge, twice);
    auto tin = tin_from_points(in.positions, in.classes, in.class_flags, in.region, g, m, in.breaklines,
                               no_progress());
    // A failed copy only means no display copy; the full mesh is still returned.
    if (!tin) return std::nullopt;
    std::vector<TinEdge> copy_edges = tin_edges(*tin);
    if (copy_edges.size() <= limit) return TinDisplayCopy{std::move(*tin), std::move(copy_edges), g};
    // With a target of 100000 and 144000 edges found, the grid grows by 1.2 * 1.1 = 1.32.
    g *= std::sqrt(static_cast<double>(copy_edges.size()) / target) * kDisplayRetryMargin;
  }
  return std::nullopt;
}

}  // namespace

Result<TinRebuild> rebuild_tin_data(const TinRebuildInput& in) {
  auto tin = tin_from_points(in.positions, in.classes, in.class_flags, in.region, in.settings.grid,
                             in.settings.max_edge, in.breaklines, no_progress());
  if (!tin) return tin.err();
  TinRebuild out;
  // Stats and edges are read before the mesh is moved into the result below.
  out.data.stats = tin_stats(*tin);
  out.data.edges = tin_edges(*tin);
  if (out.data.edges.size() > in.max_edges)
    out.data.display = display_copy(in, out.data.edges.size(), in.max_edges);
  out.data.tin = std::move(*tin);
  out.data.generation = next_tin_generation();
  out.data.edited = false;
  // Without a set base, the middle height is added to the origin and rounded: origin 100 with
  // heights 2 to 7 gives 104.5, so 105.
  out.base_elevation = in.settings.base_elevation
                           ? *in.settings.base_elevation
                           : std::round(in.origin_z + (out.data.stats.z_min + out.data.stats.z_max) / 2);
  return out;
}

}  // namespace zelphar
