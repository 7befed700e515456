#pragma once
// Thinning tools (mark the points that are to go) and the duplicate finder.

#include <cstdint>
#include <span>

#include "zelphar/filter.h"

namespace zelphar {

// Keeps one point per cube of edge g; keep mode 0 highest, 1 lowest, 2 median, 3 most
// frequent height (values above 3 read as 3). Marks the rest.
MarkResult thin_by_grid(std::span<const Vec3f> positions, std::span<const uint32_t> candidates, double g,
                        uint8_t keep_mode, const ProgressSink& sink);

// Greedy in candidate order: a point closer than s (in plan, or in 3-D) to a kept point is marked.
MarkResult thin_by_spacing(std::span<const Vec3f> positions, std::span<const uint32_t> candidates, double s,
                           bool three_d, const ProgressSink& sink);

// Keeps about the share r of the candidates, chosen by a hash of the index alone.
MarkResult thin_by_ratio(std::span<const uint32_t> candidates, double r, const ProgressSink& sink);

// Every point at the position of an earlier listed point.
MarkResult find_duplicates(std::span<const Vec3f> positions, std::span<const uint32_t> checked,
                           const ProgressSink& sink);

// Checked points that share their position with another compared point. At a position
// held only by points that are both checked and compared, the smallest index is kept, so
// that deleting the marks never removes every copy of a position.
MarkResult find_duplicates_against(std::span<const Vec3f> positions, std::span<const uint32_t> checked,
                                   std::span<const uint32_t> compared, const ProgressSink& sink);

uint64_t splitmix64(uint64_t i);

}  // namespace zelphar
