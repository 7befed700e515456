#include "base/memory.h"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "os/memory.h"
#include "zelphar/text_format.h"

namespace zelphar {

std::optional<uint64_t> available_memory_bytes() {
  std::ifstream in("/proc/meminfo");
  std::string key;
  uint64_t kib = 0;
  std::string unit;
  while (in >> key >> kib) {
    std::getline(in, unit);
    if (key == "MemAvailable:") return kib * 1024;
  }
  return std::nullopt;
}

std::string reservation_error_text(uint64_t bytes) {
  return format_text(
      "メモリを確保できませんでした（この配列で約{} GB）。ほかのアプリを閉じてから、もう一度お試しください",
      fixed(static_cast<double>(bytes) / 1e9, 1));
}

bool fits_in_memory(uint64_t bytes, std::optional<uint64_t> available) {
  // Reading the system's figures costs more than a small array, and a machine without a few
  // megabytes to spare fails the allocation itself, which the callers catch.
  if (!available && bytes < kAlwaysFitsBytes) return true;
  if (!available) available = available_memory_bytes();
  return !available || bytes <= *available;
}

Status check_reservation(uint64_t bytes, std::optional<uint64_t> available) {
  if (!fits_in_memory(bytes, available)) return Error{reservation_error_text(bytes)};
  return {};
}

namespace {
constexpr size_t kPopulateBlockBytes = 4u << 20;
}  // namespace

void populate_in_parallel(void* data, size_t size) {
  char* bytes = static_cast<char*>(data);
  const size_t blocks = (size + kPopulateBlockBytes - 1) / kPopulateBlockBytes;
  tbb::parallel_for(size_t{0}, blocks, [&](size_t b) {
    const size_t from = b * kPopulateBlockBytes;
    zos::populate_pages(bytes + from, std::min(size, from + kPopulateBlockBytes) - from);
  });
}

}  // namespace zelphar
