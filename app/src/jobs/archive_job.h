#pragma once
// The archive job: taking the LAS file out of a downloaded ZIP archive.

#include <string>

#include "jobs/jobs.h"

namespace zelphar {

using ArchiveJobHandle = Receiver<Result<std::string>>;

}  // namespace zelphar
