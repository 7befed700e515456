#pragma once
// TBB's workers spin while they wait for work. Fuzz inputs are small and several fuzzers
// share the machine, so idle workers cost far more than the loops gain: parallel loops run
// on the fuzzing thread alone unless a target asks for more.

#include <tbb/global_control.h>

#include <cstddef>

namespace zelphar::fuzzing {

inline tbb::global_control limit_threads(size_t threads) {
  return tbb::global_control(tbb::global_control::max_allowed_parallelism, threads);
}

}  // namespace zelphar::fuzzing
