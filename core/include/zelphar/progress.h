#pragma once
// The progress-and-cancel contract of every long pass.

#include <cstdint>
#include <functional>

namespace zelphar {

// Called with (done, total); false cancels the pass. Called on the pass's own thread.
using ProgressSink = std::function<bool(uint64_t done, uint64_t total)>;

// A sink that never cancels, for callers without progress.
const ProgressSink& no_progress();

}  // namespace zelphar
