/*
 * Selects the points that are shown, project into a drawn screen shape and pass an optional region
 * test. The candidates are cut into equal chunks, and each worker writes only its own slot of the
 * results, so no lock is needed. The slots are joined in chunk order once the threads have ended.
 * A failure in one chunk makes the entire call return an error instead of a partial selection.
 */
#include "view/region_test.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <thread>

namespace zelphar {
namespace {

constexpr const char* kRegionTestFailed = "範囲の点を調べられませんでした（メモリが足りません）";

bool in_outline(std::span<const ScreenPoint> v, float x, float y) {
  bool inside = false;
  for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i++) {
    // An end counts as above only when y < its y, so a ray through a vertex shared by two edges
    // isn't counted wrongly. Horizontal edges fail this first test, which also keeps the divisor
    // from being 0.
    if ((y < v[i].y) != (y < v[j].y) && x < (y - v[i].y) * (v[j].x - v[i].x) / (v[j].y - v[i].y) + v[i].x)
      inside = !inside;
  }
  return inside;
}

bool region_keeps(const Region& r, const Vec3f& p) {
  const double x = p.x, y = p.y, z = p.z;
  // Dropped before the comparison below, or a region selecting its outside would keep points with
  // no usable position.
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return false;
  const bool matched =
      region_contains_xy(r.shape, x, y) && (!r.z_min || z >= *r.z_min) && (!r.z_max || z <= *r.z_max);
  // The height limits belong to the match: with z_max = 5, a point at z = 7 inside the outline
  // counts as outside, and is kept when select_inside is false.
  return matched == r.select_inside;
}

}  // namespace

bool point_in_screen_shape(uint8_t kind, std::span<const ScreenPoint> pts, float x, float y) {
  if (kind == kScreenRectangle || kind == kScreenCircle) {
    if (pts.size() < 2) return false;
    const ScreenPoint a = pts[0], b = pts[1];
    if (kind == kScreenRectangle)
      return std::min(a.x, b.x) <= x && x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= y &&
             y <= std::max(a.y, b.y);
    const float rx = b.x - a.x, ry = b.y - a.y, dx = x - a.x, dy = y - a.y;
    return dx * dx + dy * dy <= rx * rx + ry * ry;
  }
  return !pts.empty() && in_outline(pts, x, y);
}

unsigned region_test_workers(unsigned reported) {
  return reported == 0 ? kRegionWorkersUnknown : std::min(reported, kMaxRegionWorkers);
}

std::vector<uint32_t> scoped_region_job_body(size_t chunk, size_t chunk_size, const RegionTestInput& in) {
  std::vector<uint32_t> kept;
  const size_t n = in.count();
  // Both ends are held to n: for 10 candidates in chunks of 4, chunk 2 covers 8 to 9 and chunk 3
  // is empty.
  const size_t begin = std::min(n, chunk * chunk_size), end = std::min(n, begin + chunk_size);
  for (size_t e = begin; e < end; ++e) {
    const uint32_t p = in.candidates ? (*in.candidates)[e] : static_cast<uint32_t>(e);
    // The bounds are tested before the class is looked up, so a candidate index beyond either
    // array is skipped.
    if (p >= in.positions.size() || p >= in.classes.size() || in.visible[in.classes[p]] != 1) continue;
    const Vec3f& pos = in.positions[p];
    const std::optional<ScreenPoint> s = project_to_screen(in.frame, pos);
    if (!s || !point_in_screen_shape(in.kind, in.shape, s->x, s->y)) continue;
    if (in.region && !region_keeps(*in.region, pos)) continue;
    kept.push_back(p);
  }
  return kept;
}

Result<std::vector<uint32_t>> run_scoped_region_test(const RegionTestInput& in, unsigned workers) {
  workers = std::max(workers, 1u);
  const size_t n = in.count();
  // Rounded up so the chunks cover everything: 10 candidates for 4 workers give 3, 3, 3 and 1.
  const size_t chunk = std::max<size_t>((n + workers - 1) / workers, 1);
  std::vector<std::vector<uint32_t>> parts(workers);
  // Chars, because vector<bool> packs its flags into shared words and workers setting neighbouring
  // ones would race.
  std::vector<char> failed(workers, 0);
  std::vector<std::thread> threads;
  threads.reserve(workers);
  const auto body = [&](unsigned i) {
    // An exception leaving a thread's function would end the program, so it becomes a flag.
    try {
      parts[i] = scoped_region_job_body(i, chunk, in);
    } catch (...) {
      failed[i] = 1;
    }
  };
  std::vector<unsigned> inline_chunks;  // chunks whose thread could not start run here
  for (unsigned i = 0; i < workers; ++i) {
    try {
      threads.emplace_back(body, i);
    } catch (...) {
      inline_chunks.push_back(i);
    }
  }
  for (unsigned i : inline_chunks) body(i);
  // The threads use this call's locals by reference, so all are joined before any return below.
  for (std::thread& t : threads) t.join();
  if (std::find(failed.begin(), failed.end(), 1) != failed.end()) return Error{kRegionTestFailed};
  try {
    std::vector<uint32_t> out;
    size_t total = 0;
    for (const auto& p : parts) total += p.size();
    out.reserve(total);
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  } catch (const std::exception&) {
    return Error{kRegionTestFailed};
  }
}

Result<std::vector<uint32_t>> run_scoped_region_test(const RegionTestInput& in) {
  return run_scoped_region_test(in, region_test_workers(std::thread::hardware_concurrency()));
}

}  // namespace zelphar
