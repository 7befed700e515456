/*
 * Decides for a frame whether the renderer should drop or replace its clipped list. The current
 * range is compared with the applied one and then the pending one in the caller's state. A changed
 * range therefore clears the old subset, waits until it has held still, and only then is searched.
 * The search result stays in the state, and the returned flags tell the caller what to do with it.
 */
#include "view/clip_refresh.h"

#include <algorithm>

#include "zelphar/decimate.h"

namespace zelphar {

namespace {

bool same_shape(const RectangleShape& a, const RectangleShape& b) {
  return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
}
bool same_shape(const CircleShape& a, const CircleShape& b) {
  return a.radius == b.radius && a.centre_x == b.centre_x && a.centre_y == b.centre_y;
}
bool same_shape(const PolygonShape& a, const PolygonShape& b) {
  return a.vertices == b.vertices;
}

// A subset is only worth a second upload when it leaves out more than a fifth of a cloud
// that is drawn whole; the renderer's own clipping handles the rest.
bool subset_needed(uint64_t matching, uint64_t points, uint64_t displayed) {
  // With 1000 points all displayed, 799 matches ask for a subset and 800 do not. The division
  // comes first and rounds down, so 1009 points have the same limit of 800.
  return displayed < points || matching < (points / 10) * 8;
}

}  // namespace

bool same_region(const Region& a, const Region& b) {
  if (a.select_inside != b.select_inside || a.z_min != b.z_min || a.z_max != b.z_max) return false;
  if (a.shape.index() != b.shape.index()) return false;
  // The kinds are equal by now, so std::get asks for the alternative that b holds and cannot
  // throw.
  return std::visit(
      [&b](const auto& sa) { return same_shape(sa, std::get<std::decay_t<decltype(sa)>>(b.shape)); },
      a.shape);
}

ClipActions refresh_clipped_subset(ClipSubsetState& state, const ClipFrame& frame) {
  ClipActions act;
  if (!frame.range) {
    act.clear_subset = state.applied.has_value();
    state.applied.reset();
    state.pending.reset();
    return act;
  }
  const Region& range = *frame.range;
  if (state.applied) {
    // The region alone is compared, so a change of cloud or display limit does not start a new
    // search.
    if (same_region(state.applied->region, range)) return act;
    state.applied.reset();
    act.clear_subset = true;
  }
  if (!frame.cloud || frame.load_running) return act;

  if (!state.pending || !same_region(state.pending->region, range)) {
    state.pending = PendingClip{range, frame.now};
    act.repaint_after = kClipSettleTime;
    return act;
  }
  const ClipClock::duration waited = frame.now - state.pending->first_seen;
  if (waited < kClipSettleTime) {
    // A range first seen 120 ms ago asks for a repaint in 180 ms. The min caps the delay if now
    // lies before first_seen.
    act.repaint_after = std::min<ClipClock::duration>(kClipSettleTime, kClipSettleTime - waited);
    return act;
  }
  state.pending.reset();
  const PointCloud& cloud = *frame.cloud;
  const uint64_t n = cloud.size();
  SampledIndices found = region_indices_sampled(
      cloud.positions, range, std::min(frame.display_point_limit, kMaxDisplayPoints), &cloud.blocks);
  // Recorded even when no subset is needed, with indices left empty, so the next frame with this
  // range returns early instead of searching again.
  AppliedClip applied{range, std::nullopt, false};
  if (subset_needed(found.indices.size(), n, frame.displayed_points)) {
    applied.indices = std::move(found.indices);  // empty too: the view then shows no points
    applied.thinned = found.thinned;
    act.upload_subset = true;
  } else {
    act.clear_subset = true;
  }
  state.applied = std::move(applied);
  return act;
}

}  // namespace zelphar
