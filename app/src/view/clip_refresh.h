#pragma once
// The clipped subset of the view: once the drawn range has stayed the same for 0.3 s, the
// matching points of the whole cloud (thinned only to the display limit) are handed to
// the renderer in place of the display subset, which may be thinned. No renderer, no
// clock of its own: the caller passes the time of the frame and carries out the actions.

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "zelphar/point_cloud.h"
#include "zelphar/region.h"

namespace zelphar {

using ClipClock = std::chrono::steady_clock;
inline constexpr std::chrono::milliseconds kClipSettleTime{300};

// Same kind and coordinates compared as doubles (NaN equals nothing), same inside flag,
// same height limits.
bool same_region(const Region& a, const Region& b);

struct AppliedClip {
  Region region;
  std::optional<std::vector<uint32_t>> indices;  // none: the main list is drawn
  bool thinned = false;
};

struct PendingClip {
  Region region;
  ClipClock::time_point first_seen;
};

struct ClipSubsetState {
  std::optional<AppliedClip> applied;
  std::optional<PendingClip> pending;
};

struct ClipFrame {
  const std::optional<Region>& range;  // the current range, cloud-local
  const PointCloud* cloud = nullptr;   // none loaded
  bool load_running = false;
  uint64_t displayed_points = 0;  // length of the display subset
  uint64_t display_point_limit = 0;
  ClipClock::time_point now;
};

struct ClipActions {
  bool clear_subset = false;   // drop the renderer's clipped-subset list (before any upload)
  bool upload_subset = false;  // build the vertices of applied->indices and hand them over
  std::optional<ClipClock::duration> repaint_after;
};

ClipActions refresh_clipped_subset(ClipSubsetState& state, const ClipFrame& frame);

}  // namespace zelphar
