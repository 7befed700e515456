#include "surfaces/millimetre_merge.h"

#include <tbb/parallel_sort.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "base/parallel.h"

namespace zelphar {

using plan_keys::CellKey;

namespace {

constexpr double kTinySnap = 1e-9;  // plan coordinates below this are taken as 0

double snap_tiny(double v) {
  return std::abs(v) < kTinySnap ? 0.0 : v;
}

bool key_less(const CellKey& a, const CellKey& b) {
  return a.x != b.x ? a.x < b.x : a.y < b.y;
}

struct Keyed {
  CellKey key;
  uint32_t index = 0;
};

}  // namespace

std::optional<uint32_t> MillimetreKeys::find(const CellKey& k) const {
  const auto it = std::lower_bound(sorted_.begin(), sorted_.end(), k,
                                   [](const Entry& e, const CellKey& key) { return key_less(e.key, key); });
  if (it != sorted_.end() && it->key == k) return it->vertex;
  return later_.find(k);
}

void MillimetreKeys::try_emplace(const CellKey& k, uint32_t vertex) {
  if (!find(k)) later_.try_emplace(k, vertex);
}

// The keys are sorted on all cores with the input index as the tie-break, so each key's
// vertices lie together in input order: the first of them gives the merged vertex, and
// their heights add up in the order a one-pass merge would add them.
Result<MergedVertices> merge_at_millimetre(const TinWorkLists& in) {
  const size_t n = in.vertices.size();
  std::vector<PlanPoint> plan(n);
  std::vector<Keyed> keyed(n);
  std::atomic<bool> refused{false};
  parallel_for_each_index(n, [&](size_t i) {
    const PlanPoint p{snap_tiny(in.plan[i].x), snap_tiny(in.plan[i].y)};
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(in.vertices[i].z))
      refused.store(true, std::memory_order_relaxed);
    plan[i] = p;
    keyed[i] = {plan_keys::millimetre_key(p.x, p.y), static_cast<uint32_t>(i)};
  });
  if (refused) return Error{kBreaklineTriangulationFailedText};
  tbb::parallel_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    return a.key == b.key ? a.index < b.index : key_less(a.key, b.key);
  });
  auto starts_key = [&](size_t j) { return j == 0 || !(keyed[j - 1].key == keyed[j].key); };

  std::vector<uint32_t> first_of(n);
  std::vector<float> mean_z(n);  // set at each key's first vertex
  parallel_for_each_index(n, [&](size_t j) {
    if (!starts_key(j)) return;
    const uint32_t first = keyed[j].index;
    double sum = 0.0;
    uint32_t count = 0;
    for (size_t k = j; k < n && keyed[k].key == keyed[j].key; ++k) {
      sum += in.vertices[keyed[k].index].z;
      ++count;
      first_of[keyed[k].index] = first;
    }
    mean_z[first] = static_cast<float>(sum / count);
  });

  const std::vector<uint32_t> firsts =
      parallel_collect_indices(n, [&](size_t i) { return first_of[i] == i; });
  MergedVertices m;
  m.lists.vertices.resize(firsts.size());
  m.lists.source.resize(firsts.size());
  m.lists.plan.resize(firsts.size());
  m.remap.resize(n);
  parallel_for_each_index(firsts.size(), [&](size_t v) {
    const uint32_t i = firsts[v];
    m.lists.vertices[v] = {in.vertices[i].x, in.vertices[i].y, mean_z[i]};
    m.lists.source[v] = in.source[i];
    m.lists.plan[v] = plan[i];
    m.remap[i] = static_cast<uint32_t>(v);
  });
  // Firsts map to themselves, so their entries can be read while the others are written.
  parallel_for_each_index(n, [&](size_t i) {
    if (first_of[i] != i) m.remap[i] = m.remap[first_of[i]];
  });

  const std::vector<uint32_t> key_starts = parallel_collect_indices(n, starts_key);
  std::vector<MillimetreKeys::Entry> keys(key_starts.size());
  parallel_for_each_index(key_starts.size(), [&](size_t k) {
    const Keyed& e = keyed[key_starts[k]];
    keys[k] = {e.key, m.remap[e.index]};
  });
  m.keys = MillimetreKeys(std::move(keys));
  return m;
}

}  // namespace zelphar
