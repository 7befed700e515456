#pragma once
// The archive job: taking the LAS file out of a downloaded ZIP archive.

#include <cstdint>
#include <optional>
#include <string>

#include "jobs/jobs.h"

namespace zelphar {

using ArchiveJobHandle = Receiver<Result<std::string>>;

inline constexpr const char* kZipInternalFailureText = "zipを取り出せませんでした";
inline constexpr const char* kZipExtractingText = "zipから点群を取り出しています";
inline constexpr uint32_t kZipRepaintMs = 200;

struct AppState;
struct UpdateServices;
struct FrameRequests;

// The extracted LAS file's path in `folder`, or the reader's text. Never throws.
Result<std::string> zip_extract_job_body(const std::string& archive, const std::string& folder) noexcept;
// Starts the extraction into `folder`; false while one runs or when no thread starts.
bool start_zip_extract_job(AppState& app, std::string archive, std::string folder);
// The finished extraction's result, taken out of its slot; none while it runs.
std::optional<Result<std::string>> take_zip_result(AppState& app);
// The extracted file goes on the list of files deleted at exit (while it stays the same).
void record_zip_output(AppState& app, const std::string& path);
// The extraction's result as soon as it comes, whether or not the Borvane window is open:
// the file is recorded for deletion at once; the result waits for the window.
void poll_zip_job(AppState& app, UpdateServices& services, FrameRequests& requests);

}  // namespace zelphar
