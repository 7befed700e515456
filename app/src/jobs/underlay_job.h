#pragma once
// The underlay job: reading a georeferenced colour image.

#include <string>

#include "jobs/jobs.h"
#include "zelphar/overlay_records.h"

namespace zelphar {

struct UnderlayJobHandle {
  Receiver<Result<UnderlayImage>> receiver;
  std::string name;
};

}  // namespace zelphar
