#pragma once
// The archive job: taking the LAS file out of a downloaded ZIP archive.

#include <optional>
#include <string>

#include "jobs/jobs.h"

namespace zelphar {

using ArchiveJobHandle = Receiver<Result<std::string>>;

inline constexpr const char* kZipInternalFailureText = "zipを取り出せませんでした";

struct AppState;

// The extracted LAS file's path in `folder`, or the reader's text. Never throws.
Result<std::string> zip_extract_job_body(const std::string& archive, const std::string& folder) noexcept;
// Starts the extraction into `folder`; false while one runs or when no thread starts.
bool start_zip_extract_job(AppState& app, std::string archive, std::string folder);
// The finished extraction's result, taken out of its slot; none while it runs.
std::optional<Result<std::string>> take_zip_result(AppState& app);

}  // namespace zelphar
