#pragma once
// The filter job: runs one filter tool over the whole cloud, which it carries along.

#include <memory>
#include <string>
#include <vector>

#include "jobs/jobs.h"

namespace zelphar {

// What a filter job sends back: always the cloud it carried, with its marks or an error.
struct FilterJobOutcome {
  std::unique_ptr<PointCloud> cloud;
  Result<std::vector<uint32_t>> marks = std::vector<uint32_t>{};
};

struct FilterJobHandle {
  Receiver<FilterJobOutcome> receiver;
  JobProgress progress;
  std::string title;
};

}  // namespace zelphar
