#pragma once
// What a filter run holds at its peak, checked before it starts. Linux overcommits, so a
// run that does not fit would not fail cleanly but be killed part way.

#include <cstdint>
#include <optional>
#include <string>

#include "zelphar/filter_types.h"
#include "zelphar/result.h"

namespace zelphar {

// Peak working bytes per point of one call of the kind's tool (one tile of a tiled kind,
// all candidates of the others), on top of the cloud; measured on the bench scenes, with
// room to spare.
uint64_t filter_bytes_per_point(FilterKind kind);

// Bytes per candidate that the tiled driver holds beside the tiles: the tile buckets and
// the kept marks.
inline constexpr uint64_t kTileDriverBytesPerPoint = 8;

// "メモリが足りないため、この処理を始められません（約{} GB必要です）…"
std::string filter_memory_error_text(uint64_t bytes);

// Refuses a run needing `bytes` that does not fit in `available` (none: read it now).
Status check_filter_memory(uint64_t bytes, std::optional<uint64_t> available);

// n × per_point, saturating.
uint64_t bytes_for(uint64_t n, uint64_t per_point);

}  // namespace zelphar
