#pragma once
// The work-file job: saving a work file or taking its source cloud out of it.

#include <cstdint>
#include <string>
#include <vector>

#include "jobs/jobs.h"

namespace zelphar {

struct WorkFileJobHandle {
  Receiver<Status> receiver;
  std::string label;
  std::vector<std::string> paths;
  JobProgress progress;
  uint64_t total_bytes = 0;
};

}  // namespace zelphar
