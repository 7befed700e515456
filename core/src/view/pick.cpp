#include "zelphar/pick.h"

#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace zelphar {
namespace {

bool usable_query(const PickQuery& q) {
  if (!std::isfinite(q.cursor_x) || !std::isfinite(q.cursor_y)) return false;
  if (!(q.width > 0) || !std::isfinite(q.width) || !(q.height > 0) || !std::isfinite(q.height)) return false;
  if (!(q.radius >= 0) || !std::isfinite(q.radius) || !std::isfinite(q.radius * q.radius)) return false;
  return std::all_of(q.view_proj.begin(), q.view_proj.end(), [](float v) { return std::isfinite(v); });
}

// Class, finiteness and region; the caller has checked the index.
bool drawn(const PickScene& s, uint32_t id) {
  if (s.visible[s.classes[id]] != 1) return false;
  const Vec3f& p = s.positions[id];
  if (!is_finite(p)) return false;
  if (s.region == nullptr) return true;
  const Region& r = *s.region;
  const double z = p.z;
  const bool selected =
      region_contains_xy(r.shape, p.x, p.y) && (!r.z_min || z >= *r.z_min) && (!r.z_max || z <= *r.z_max);
  return selected == r.select_inside;
}

struct Hit {
  float depth = 0, d2 = 0;
};

// The normalised x and y band that can lie within the radius, widened well beyond any
// rounding, so that most points are turned away before a division.
struct NdcBand {
  float x_lo, x_hi, y_lo, y_hi;
};

NdcBand ndc_band(const PickQuery& q) {
  const float x_lo = (q.cursor_x - q.radius) * 2 / q.width - 1,
              x_hi = (q.cursor_x + q.radius) * 2 / q.width - 1;
  const float y_lo = 1 - (q.cursor_y + q.radius) * 2 / q.height,
              y_hi = 1 - (q.cursor_y - q.radius) * 2 / q.height;
  const float margin =
      1e-3f * (1 + std::max({std::fabs(x_lo), std::fabs(x_hi), std::fabs(y_lo), std::fabs(y_hi)}));
  return {x_lo - margin, x_hi + margin, y_lo - margin, y_hi + margin};
}

// Below this w the band products could underflow; such points take the exact test only.
constexpr float kBandMinW = 1e-30f;

// Depth and squared screen distance of a drawn point inside the radius.
std::optional<Hit> hit_of(const Vec3f& p, const PickQuery& q, const NdcBand& band) {
  const Mat4& m = q.view_proj;
  const float cw = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
  const float cx = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12];
  if (cw >= kBandMinW && !(cx >= band.x_lo * cw && cx <= band.x_hi * cw)) return std::nullopt;
  const float cy = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
  if (cw >= kBandMinW && !(cy >= band.y_lo * cw && cy <= band.y_hi * cw)) return std::nullopt;
  const float cz = m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14];
  if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(cz) || !std::isfinite(cw) || cw <= 0)
    return std::nullopt;
  const float depth = cz / cw;
  if (!(depth >= 0 && depth <= 1)) return std::nullopt;
  const float nx = cx / cw, ny = cy / cw;
  if (!std::isfinite(nx) || !std::isfinite(ny)) return std::nullopt;
  const float dx = (nx + 1) * 0.5f * q.width - q.cursor_x;
  const float dy = (1 - ny) * 0.5f * q.height - q.cursor_y;
  const float d2 = std::fma(dx, dx, dy * dy);
  if (!std::isfinite(d2) || d2 > q.radius * q.radius) return std::nullopt;
  return Hit{depth, d2};
}

bool beats(const Hit& h, const Hit& best) {
  if (h.depth < best.depth - kPickDepthTie) return true;
  return std::fabs(h.depth - best.depth) <= kPickDepthTie && h.d2 < best.d2;
}

}  // namespace

std::optional<uint32_t> pick_nearest_point(const PickScene& scene, std::span<const uint32_t> candidates,
                                           const PickQuery& query) {
  if (!usable_query(query) || candidates.empty()) return std::nullopt;
  const NdcBand band = ndc_band(query);
  std::optional<uint32_t> best_id;
  Hit best;
  for (uint32_t id : candidates) {
    if (id >= scene.positions.size() || id >= scene.classes.size()) continue;
    // The projection first: it turns away nearly every point, so the class and region
    // tests run for the few near the cursor.
    const std::optional<Hit> h = hit_of(scene.positions[id], query, band);
    if (!h || !drawn(scene, id)) continue;
    if (!best_id || beats(*h, best)) {
      best_id = id;
      best = *h;
    }
  }
  return best_id;
}

std::optional<uint32_t> pick_nearest_point_parallel(const PickScene& scene,
                                                    std::span<const uint32_t> candidates,
                                                    const PickQuery& query) {
  const size_t n = candidates.size();
  if (n < kParallelPickMin) return pick_nearest_point(scene, candidates, query);
  const size_t threads = std::max<size_t>(static_cast<size_t>(tbb::this_task_arena::max_concurrency()), 1);
  const size_t piece = std::max<size_t>((n + threads * 4 - 1) / (threads * 4), 1);
  const size_t pieces = (n + piece - 1) / piece;
  std::vector<std::optional<uint32_t>> found(pieces);
  tbb::parallel_for(size_t{0}, pieces, [&](size_t k) {
    const size_t begin = k * piece;
    found[k] = pick_nearest_point(scene, candidates.subspan(begin, std::min(piece, n - begin)), query);
  });
  std::vector<uint32_t> winners;
  for (const std::optional<uint32_t>& f : found)
    if (f) winners.push_back(*f);
  return pick_nearest_point(scene, winners, query);
}

}  // namespace zelphar
