#include "dialogs/work_file_progress_logic.h"

#include <algorithm>

#include "zelphar/text_format.h"

namespace zelphar {

std::string progress_megabytes(uint64_t done, uint64_t total) {
  return format_text("{} / {} MB", done / 1'000'000, total / 1'000'000);
}

float progress_fraction(uint64_t done, uint64_t total) {
  if (total == 0) return 0;
  const float f = static_cast<float>(done) / static_cast<float>(total);
  return std::clamp(f, 0.0f, 1.0f);
}

}  // namespace zelphar
