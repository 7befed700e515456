#include "zelphar/progress.h"

namespace zelphar {

const ProgressSink& no_progress() {
  static const ProgressSink sink = [](uint64_t, uint64_t) { return true; };
  return sink;
}

}  // namespace zelphar
