/*
 * Compares planned allocations with the memory Linux reports as available, and asks for pages
 * ahead of use. A check reads the system's figure only when the caller passes none and the size is
 * not small. Populating cuts a range into spans that do not overlap, so they can be worked on side
 * by side.
 */
#include "base/memory.h"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <cstdint>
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
    // Drops the unit and the line end so the next read starts at a key. A line without a number
    // after its key ends the loop.
    std::getline(in, unit);
    if (key == "MemAvailable:") return kib * 1024;
  }
  return std::nullopt;
}

std::string reservation_error_text(uint64_t bytes) {
  // Decimal gigabytes: 2500000000 bytes show as 2.5.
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

void split_at_multiples(char* from, char* to, uintptr_t piece, std::vector<MemorySpan>& out) {
  for (char* at = from; at < to;) {
    // Goes to the next multiple above, even from an exact one, so each span is non-empty: 10 to 25
    // with piece 8 gives 10-16, 16-24 and 24-25.
    char* next = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(at) / piece + 1) * piece);
    if (next > to) next = to;
    out.push_back({at, next});
    at = next;
  }
}

void populate_span(const MemorySpan& s) {
  zos::populate_pages(s.from, static_cast<size_t>(s.to - s.from));
}

void populate_spans(const std::vector<MemorySpan>& spans) {
  tbb::parallel_for(size_t{0}, spans.size(), [&](size_t i) { populate_span(spans[i]); });
}

void populate_in_parallel(void* data, size_t size) {
  std::vector<MemorySpan> blocks;
  split_at_multiples(static_cast<char*>(data), static_cast<char*>(data) + size, kPopulateBlockBytes, blocks);
  populate_spans(blocks);
}

}  // namespace zelphar
