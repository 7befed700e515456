#include "zelphar/region.h"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "zelphar/text_format.h"

namespace zelphar {

namespace {

bool finite2(double a, double b) {
  return std::isfinite(a) && std::isfinite(b);
}

bool rectangle_contains(const RectangleShape& r, double x, double y) {
  return std::min(r.x1, r.x2) <= x && x <= std::max(r.x1, r.x2) && std::min(r.y1, r.y2) <= y &&
         y <= std::max(r.y1, r.y2);
}

bool circle_contains(const CircleShape& c, double x, double y) {
  if (!(c.radius > 0) || !std::isfinite(c.radius)) return false;
  return std::hypot(x - c.centre_x, y - c.centre_y) <= c.radius;
}

bool on_edge(PlanPoint a, PlanPoint b, double x, double y) {
  const bool in_box = std::min(a.x, b.x) <= x && x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= y &&
                      y <= std::max(a.y, b.y);
  return in_box && (x - a.x) * (b.y - a.y) - (y - a.y) * (b.x - a.x) == 0.0;
}

bool polygon_contains(const PolygonShape& p, double x, double y) {
  const auto& v = p.vertices;
  const size_t n = v.size();
  if (n < 3) return false;
  for (const PlanPoint& q : v) {
    if (!finite2(q.x, q.y)) return false;
  }
  bool inside = false;
  for (size_t i = 0; i < n; ++i) {
    const PlanPoint a = v[i == 0 ? n - 1 : i - 1];
    const PlanPoint b = v[i];
    if (on_edge(a, b, x, y)) return true;
    if ((y < a.y) != (y < b.y) && x < a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y)) inside = !inside;
  }
  return inside;
}

struct Validator {
  Status operator()(const RectangleShape& r) const {
    if (!finite2(r.x1, r.y1) || !finite2(r.x2, r.y2)) return Error{"四角形の座標は有限の数にしてください"};
    return {};
  }
  Status operator()(const CircleShape& c) const {
    if (!finite2(c.centre_x, c.centre_y) || !std::isfinite(c.radius))
      return Error{"円の座標と半径は有限の数にしてください"};
    if (c.radius <= 0) return Error{"円の半径は0より大きくしてください"};
    return {};
  }
  Status operator()(const PolygonShape& p) const {
    if (p.vertices.size() < kMinPolygonVertices || p.vertices.size() > kMaxPolygonVertices)
      return Error{
          format_text("多角形の頂点数は{}〜{}個にしてください", kMinPolygonVertices, kMaxPolygonVertices)};
    for (const PlanPoint& q : p.vertices) {
      if (!finite2(q.x, q.y)) return Error{"多角形の座標は有限の数にしてください"};
    }
    return {};
  }
};

}  // namespace

ClassMask all_classes_mask() {
  ClassMask m;
  m.fill(1);
  return m;
}

bool region_contains_xy(const RegionShape& shape, double x, double y) {
  if (!finite2(x, y)) return false;
  return std::visit(
      [&](const auto& s) {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, RectangleShape>) return rectangle_contains(s, x, y);
        if constexpr (std::is_same_v<S, CircleShape>) return circle_contains(s, x, y);
        if constexpr (std::is_same_v<S, PolygonShape>) return polygon_contains(s, x, y);
      },
      shape);
}

bool region_matches_point(const Region& region, double x, double y, double z) {
  if (!finite2(x, y) || !std::isfinite(z)) return false;
  const bool inside = region_contains_xy(region.shape, x, y) && (!region.z_min || z >= *region.z_min) &&
                      (!region.z_max || z <= *region.z_max);
  return inside == region.select_inside;
}

Status validate_region(const Region& region) {
  if (Status s = std::visit(Validator{}, region.shape); !s) return s;
  if ((region.z_min && !std::isfinite(*region.z_min)) || (region.z_max && !std::isfinite(*region.z_max)))
    return Error{"高さの範囲は有限の数にしてください"};
  if (region.z_min && region.z_max && *region.z_min > *region.z_max)
    return Error{"高さの下限は上限以下にしてください"};
  return {};
}

Region shift_region(const Region& region, const Vec3d& offset) {
  Region out = region;
  if (out.z_min) *out.z_min -= offset.z;
  if (out.z_max) *out.z_max -= offset.z;
  std::visit(
      [&](auto& s) {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, RectangleShape>) {
          s.x1 -= offset.x, s.x2 -= offset.x, s.y1 -= offset.y, s.y2 -= offset.y;
        } else if constexpr (std::is_same_v<S, CircleShape>) {
          s.centre_x -= offset.x, s.centre_y -= offset.y;
        } else {
          for (PlanPoint& q : s.vertices) q.x -= offset.x, q.y -= offset.y;
        }
      },
      out.shape);
  return out;
}

namespace {

// The world box of a run of points, and how a shape or band holds all of it: each answer
// but Mixed is what the point test gives for every point of the box.
struct PlanBox {
  double x0, x1, y0, y1, z0, z1;
};

enum class Cover : uint8_t { Outside, Inside, Mixed };

// A region made ready for millions of tests: the shape chosen once, the polygon's edges
// and its box worked out once. Each test gives exactly what region_matches_point gives.
struct PreparedEdge {
  PlanPoint a, b;
  double min_x, max_x, min_y, max_y;
  double slope;  // (b.x - a.x) / (b.y - a.y): the crossing by a product
  double slack;  // beyond this from the product's crossing, the exact one is on the same side
};

struct PreparedPolygon {
  std::vector<PreparedEdge> edges;
  double min_y = 0, max_y = 0;
  // Left or right of these no edge is met or every crossing is: outside either way, with
  // a margin for the rounding of the crossings.
  double left = 0, right = 0;
  bool usable = false;

  explicit PreparedPolygon(const PolygonShape& p) {
    const auto& v = p.vertices;
    const size_t n = v.size();
    if (n < 3) return;
    for (const PlanPoint& q : v)
      if (!finite2(q.x, q.y)) return;
    usable = true;
    min_y = max_y = v[0].y;
    for (size_t i = 0; i < n; ++i) {
      const PlanPoint a = v[i == 0 ? n - 1 : i - 1], b = v[i];
      const double dx = b.x - a.x, dy = b.y - a.y;
      const double slope = dy != 0 ? dx / dy : 0;
      const double slack = 1e-9 * (std::abs(a.x) + std::abs(b.x) + std::abs(dx)) + 1e-300;
      edges.push_back({a, b, std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y),
                       std::isfinite(slope) ? slope : 0, std::isfinite(slope) ? slack : INFINITY});
      min_y = std::min(min_y, b.y), max_y = std::max(max_y, b.y);
    }
    double min_x = v[0].x, max_x = v[0].x;
    for (const PlanPoint& q : v) min_x = std::min(min_x, q.x), max_x = std::max(max_x, q.x);
    const double margin = 1e-9 * (max_x - min_x + std::max(std::abs(min_x), std::abs(max_x))) + 1e-300;
    left = min_x - margin, right = max_x + margin;
  }

  // One edge's part in the walk of polygon_contains: a point on it is inside, else the
  // crossing is found by a product where the point is clearly off the edge.
  static void meet(const PreparedEdge& e, double x, double y, bool& on, bool& inside) {
    const PlanPoint a = e.a, b = e.b;
    on |= (e.min_x <= x) & (x <= e.max_x) & (e.min_y <= y) & (y <= e.max_y) &
          ((x - a.x) * (b.y - a.y) - (y - a.y) * (b.x - a.x) == 0.0);
    if ((y < a.y) == (y < b.y)) return;
    const double gap = x - (a.x + (y - a.y) * e.slope);
    if (std::abs(gap) > e.slack) {
      inside ^= gap < 0;
    } else {  // near the edge: the division decides, as in the point test
      inside ^= x < a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
    }
  }

  // A point beyond the box meets no edge, or crosses an even number of them.
  bool in_box(double x, double y) const {
    return usable && (y >= min_y) & (y <= max_y) & (x >= left) & (x <= right);
  }

  bool contains(double x, double y) const {
    if (!in_box(x, y)) return false;
    bool on = false, inside = false;
    for (const PreparedEdge& e : edges) meet(e, x, y, on, inside);
    return on | inside;
  }

  // How an edge meets the points of a box: not at all (beside or left of them), crossed by
  // each point level with it (wholly right of them, by more than the crossings' rounding),
  // or near enough that each point must be tested.
  enum class Side : uint8_t { Apart, Right, Near };
  static Side side_of(const PreparedEdge& e, const PlanBox& b) {
    const double lo = std::max(b.y0, e.min_y), hi = std::min(b.y1, e.max_y);
    if (lo > hi) return Side::Apart;
    double x_lo = e.min_x, x_hi = e.max_x;
    if (e.a.y != e.b.y) {
      const double u = e.a.x + (lo - e.a.y) * e.slope, v = e.a.x + (hi - e.a.y) * e.slope;
      x_lo = std::min(u, v), x_hi = std::max(u, v);
    }
    const double pad = 2 * e.slack + 1e-9 * (std::abs(b.x0) + std::abs(b.x1));
    if (x_hi + pad < b.x0) return Side::Apart;
    return x_lo - pad > b.x1 ? Side::Right : Side::Near;
  }

  // Where no edge comes near the box, the box lies in one face and every point of it is
  // decided as its corner is.
  Cover cover(const PlanBox& b) const {
    if (!usable || b.y1 < min_y || b.y0 > max_y || b.x1 < left || b.x0 > right) return Cover::Outside;
    for (const PreparedEdge& e : edges)
      if (side_of(e, b) == Side::Near) return Cover::Mixed;
    return contains(b.x0, b.y0) ? Cover::Inside : Cover::Outside;
  }

  // The polygon as the points of one box meet it: the near edges walked in full, the edges
  // right of the box by their heights alone.
  struct Local {
    const PreparedPolygon& polygon;
    std::vector<const PreparedEdge*> near, right;
    bool contains(double x, double y) const {
      if (!polygon.in_box(x, y)) return false;
      bool on = false, inside = false;
      for (const PreparedEdge* e : near) meet(*e, x, y, on, inside);
      for (const PreparedEdge* e : right) inside ^= (y < e->a.y) != (y < e->b.y);
      return on | inside;
    }
  };
  Local local(const PlanBox& b) const {
    Local l{*this, {}, {}};
    for (const PreparedEdge& e : edges) {
      const Side side = side_of(e, b);
      if (side == Side::Near) l.near.push_back(&e);
      if (side == Side::Right) l.right.push_back(&e);
    }
    return l;
  }
};

struct PreparedRectangle {
  double min_x, max_x, min_y, max_y;
  explicit PreparedRectangle(const RectangleShape& r)
      : min_x(std::min(r.x1, r.x2)),
        max_x(std::max(r.x1, r.x2)),
        min_y(std::min(r.y1, r.y2)),
        max_y(std::max(r.y1, r.y2)) {}
  bool contains(double x, double y) const {
    return (min_x <= x) & (x <= max_x) & (min_y <= y) & (y <= max_y);
  }
  Cover cover(const PlanBox& b) const {
    if (min_x <= b.x0 && b.x1 <= max_x && min_y <= b.y0 && b.y1 <= max_y) return Cover::Inside;
    if (b.x1 < min_x || b.x0 > max_x || b.y1 < min_y || b.y0 > max_y) return Cover::Outside;
    return Cover::Mixed;
  }
  const PreparedRectangle& local(const PlanBox&) const { return *this; }
};

struct PreparedCircle {
  CircleShape c;
  double inner = 0, outer = 0;  // squared distances surely inside / surely outside
  bool usable = false, squares = false;
  explicit PreparedCircle(const CircleShape& s) : c(s) {
    usable = c.radius > 0 && std::isfinite(c.radius);
    const double r2 = c.radius * c.radius;
    squares = r2 > 1e-200 && r2 < 1e200;  // squares of plan distances stay exact enough
    inner = r2 * (1 - 1e-9), outer = r2 * (1 + 1e-9);
  }
  // hypot only near the rim, where the squares' rounding could decide otherwise.
  bool contains(double x, double y) const {
    if (!usable) return false;
    const double dx = x - c.centre_x, dy = y - c.centre_y;
    if (squares) {
      const double d2 = dx * dx + dy * dy;
      if (d2 < inner) return true;
      if (d2 > outer) return false;
    }
    return std::hypot(dx, dy) <= c.radius;
  }
  // The box's farthest and nearest corners, by the same squares as the points' test: the
  // rounding of a difference never reverses the order of two points.
  Cover cover(const PlanBox& b) const {
    if (!usable) return Cover::Outside;
    if (!squares) return Cover::Mixed;
    const double fx = std::max(std::abs(b.x0 - c.centre_x), std::abs(b.x1 - c.centre_x));
    const double fy = std::max(std::abs(b.y0 - c.centre_y), std::abs(b.y1 - c.centre_y));
    if (fx * fx + fy * fy < inner) return Cover::Inside;
    const double nx = c.centre_x < b.x0 ? b.x0 - c.centre_x : c.centre_x > b.x1 ? c.centre_x - b.x1 : 0;
    const double ny = c.centre_y < b.y0 ? b.y0 - c.centre_y : c.centre_y > b.y1 ? c.centre_y - b.y1 : 0;
    if (nx * nx + ny * ny > outer) return Cover::Outside;
    return Cover::Mixed;
  }
  const PreparedCircle& local(const PlanBox&) const { return *this; }
};

// What a run of points gives the selection, decided from its box where the box allows.
enum class RunTake : uint8_t { None, All, ByClass, ByPoint };

template <class Shape>
struct RunJudge {
  const Region& region;
  const Shape& shape;
  const Vec3d& offset;
  const PointBlocks* blocks;
  size_t point_count;
  bool every_class;

  Cover band_cover(const PlanBox& b) const {
    const bool low = region.z_min.has_value(), high = region.z_max.has_value();
    if ((!low || b.z0 >= *region.z_min) && (!high || b.z1 <= *region.z_max)) return Cover::Inside;
    if ((low && b.z1 < *region.z_min) || (high && b.z0 > *region.z_max)) return Cover::Outside;
    return Cover::Mixed;
  }

  // The world box of a run that stands for all of its points.
  std::optional<PlanBox> world_box(size_t run) const {
    const PointBox* box = usable_box(blocks, run, point_count);
    if (!box) return std::nullopt;
    const Vec3d lo = to_world(offset, box->min), hi = to_world(offset, box->max);
    if (!std::isfinite(lo.x) || !std::isfinite(lo.y) || !std::isfinite(lo.z) || !std::isfinite(hi.x) ||
        !std::isfinite(hi.y) || !std::isfinite(hi.z))
      return std::nullopt;
    return PlanBox{lo.x, hi.x, lo.y, hi.y, lo.z, hi.z};
  }

  // What the run gives, judged from its world box `box` (none: no usable box).
  RunTake operator()(const std::optional<PlanBox>& box) const {
    if (!box) return RunTake::ByPoint;
    const PlanBox& b = *box;
    const Cover band = band_cover(b);
    const Cover plan = band == Cover::Outside ? Cover::Outside : shape.cover(b);
    const Cover in = band == Cover::Outside || plan == Cover::Outside ? Cover::Outside
                     : band == Cover::Inside && plan == Cover::Inside ? Cover::Inside
                                                                      : Cover::Mixed;
    if (in == Cover::Mixed) return RunTake::ByPoint;
    if ((in == Cover::Inside) != region.select_inside) return RunTake::None;
    return every_class ? RunTake::All : RunTake::ByClass;
  }
};

// Runs of kPointBlockSize points are judged by their boxes, and only the runs a region's
// edge may cross are tested point by point. Groups of runs are counted on all cores, then
// written straight into the one result list.
// `mask` none: every point whatever its class, and no class is read.
template <class Out, class Shape>
Out collect_matching(std::span<const Vec3f> positions, std::span<const uint8_t> classes, size_t n,
                     const Vec3d& offset, const Region& region, const Shape& shape, const ClassMask* mask,
                     const PointBlocks* blocks) {
  const bool low = region.z_min.has_value(), high = region.z_max.has_value();
  const double z_min = low ? *region.z_min : 0, z_max = high ? *region.z_max : 0;
  const bool inside_wanted = region.select_inside;
  const auto keep = [&](const auto& tester, size_t j) {
    const Vec3d w = to_world(offset, positions[j]);
    if ((mask && (*mask)[classes[j]] == 0) || !std::isfinite(w.x) || !std::isfinite(w.y) ||
        !std::isfinite(w.z))
      return false;
    const bool band = (!low || w.z >= z_min) && (!high || w.z <= z_max);
    return (band && tester.contains(w.x, w.y)) == inside_wanted;
  };
  // Every index is stored and the cursor moves past the kept ones: no branch on a choice
  // that is often a coin toss.
  const auto test_run = [&](const auto& tester, size_t begin, size_t end, uint32_t* to) {
    size_t k = 0;
    for (size_t i = begin; i < end; ++i) {
      to[k] = static_cast<uint32_t>(i);
      k += keep(tester, i) ? 1 : 0;
    }
    return k;
  };
  const bool every_class = !mask;
  const RunJudge<Shape> judge{region, shape, offset, blocks, positions.size(), every_class};

  constexpr size_t kRunsAGroup = (size_t{1} << 16) / kPointBlockSize;
  const size_t runs = (n + kPointBlockSize - 1) / kPointBlockSize;
  const size_t groups = (runs + kRunsAGroup - 1) / kRunsAGroup;
  std::vector<RunTake> take(runs);
  std::vector<uint32_t> kept(runs);       // points a run gives
  std::vector<IndexList> tested(groups);  // the kept points of a group's runs tested point by point
  const auto run_range = [&](size_t r) {
    return std::pair{r * kPointBlockSize, std::min(n, (r + 1) * kPointBlockSize)};
  };
  tbb::parallel_for(size_t{0}, groups, [&](size_t g) {
    thread_local IndexList scratch;
    scratch.resize(kRunsAGroup * kPointBlockSize);
    size_t at = 0;
    for (size_t r = g * kRunsAGroup; r < std::min(runs, (g + 1) * kRunsAGroup); ++r) {
      const auto [begin, end] = run_range(r);
      const std::optional<PlanBox> box = judge.world_box(r);
      take[r] = judge(box);
      size_t k = 0;
      if (take[r] == RunTake::All) {
        k = end - begin;
      } else if (take[r] == RunTake::ByClass) {
        for (size_t i = begin; i < end; ++i) k += (*mask)[classes[i]] != 0 ? 1 : 0;
      } else if (take[r] == RunTake::ByPoint) {
        k = box ? test_run(shape.local(*box), begin, end, scratch.data() + at)
                : test_run(shape, begin, end, scratch.data() + at);
        at += k;
      }
      kept[r] = static_cast<uint32_t>(k);
    }
    tested[g].assign(scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(at));
  });

  std::vector<size_t> start(groups + 1, 0);
  for (size_t g = 0; g < groups; ++g) {
    start[g + 1] = start[g];
    for (size_t r = g * kRunsAGroup; r < std::min(runs, (g + 1) * kRunsAGroup); ++r) start[g + 1] += kept[r];
  }
  Out out(start[groups]);
  tbb::parallel_for(size_t{0}, groups, [&](size_t g) {
    uint32_t* to = out.data() + start[g];
    const uint32_t* from = tested[g].data();
    for (size_t r = g * kRunsAGroup; r < std::min(runs, (g + 1) * kRunsAGroup); ++r) {
      const auto [begin, end] = run_range(r);
      if (take[r] == RunTake::All) {
        for (size_t i = begin; i < end; ++i) *to++ = static_cast<uint32_t>(i);
      } else if (take[r] == RunTake::ByClass) {
        for (size_t i = begin; i < end; ++i)
          if ((*mask)[classes[i]] != 0) *to++ = static_cast<uint32_t>(i);
      } else if (take[r] == RunTake::ByPoint) {
        to = std::copy(from, from + kept[r], to);
        from += kept[r];
      }
    }
    IndexList().swap(tested[g]);
  });
  return out;
}

template <class Out>
Out collect_by_shape(std::span<const Vec3f> positions, std::span<const uint8_t> classes, size_t n,
                     const Vec3d& offset, const Region& region, const ClassMask* mask,
                     const PointBlocks* blocks) {
  return std::visit(
      [&](const auto& s) {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, RectangleShape>)
          return collect_matching<Out>(positions, classes, n, offset, region, PreparedRectangle(s), mask,
                                       blocks);
        if constexpr (std::is_same_v<S, CircleShape>)
          return collect_matching<Out>(positions, classes, n, offset, region, PreparedCircle(s), mask,
                                       blocks);
        if constexpr (std::is_same_v<S, PolygonShape>)
          return collect_matching<Out>(positions, classes, n, offset, region, PreparedPolygon(s), mask,
                                       blocks);
      },
      region.shape);
}

}  // namespace

Result<IndexList> select_in_region(std::span<const Vec3f> positions, std::span<const uint8_t> classes,
                                   const Vec3d& offset, const Region& region, const ClassMask& mask,
                                   const ClassMask* second_mask, const PointBlocks* blocks) {
  if (positions.size() >= (uint64_t{1} << 32)) return Error{"点数がu32の添字範囲を超えています"};
  const size_t n = std::min(positions.size(), classes.size());
  ClassMask both = mask;
  if (second_mask)
    for (size_t c = 0; c < both.size(); ++c) both[c] = both[c] && (*second_mask)[c];
  const bool every_class = std::all_of(both.begin(), both.end(), [](uint8_t m) { return m != 0; });
  return collect_by_shape<IndexList>(positions, classes, n, offset, region, every_class ? nullptr : &both,
                                     blocks);
}

std::vector<uint32_t> points_in_region(std::span<const Vec3f> positions, const Region& region,
                                       const PointBlocks* blocks) {
  return collect_by_shape<std::vector<uint32_t>>(positions, {}, positions.size(), Vec3d{}, region, nullptr,
                                                 blocks);
}

Result<IndexList> select_in_region(const PointCloud& cloud, const Region& region, const ClassMask& mask,
                                   const ClassMask* second_mask) {
  return select_in_region(cloud.positions, cloud.classes, Vec3d{}, region, mask, second_mask, &cloud.blocks);
}

}  // namespace zelphar
