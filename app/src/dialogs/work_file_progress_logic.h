#pragma once
// 作業ファイル: the progress window of a running work-file job.

#include <cstdint>
#include <string>

namespace zelphar {

// "{} / {} MB" and the bar's fraction.
std::string progress_megabytes(uint64_t done, uint64_t total);
float progress_fraction(uint64_t done, uint64_t total);

}  // namespace zelphar
