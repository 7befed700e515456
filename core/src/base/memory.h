#pragma once
// Large allocations are checked before they are made. Linux overcommits, so a reserve
// can succeed and the process die later when the pages are touched: compare the size
// with the memory the system reports as available, not only with the budget.

#include <cstdint>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "zelphar/result.h"

namespace zelphar {

// MemAvailable of /proc/meminfo in bytes, or none when it cannot be read.
std::optional<uint64_t> available_memory_bytes();

// "メモリを確保できませんでした（この配列で約{} GB）…" for an array of `bytes`.
std::string reservation_error_text(uint64_t bytes);

// Whether `bytes` fit in `available` (none: read it now, except for a size below
// kAlwaysFitsBytes, which counts as fitting; unreadable counts as fitting).
inline constexpr uint64_t kAlwaysFitsBytes = 16u << 20;
bool fits_in_memory(uint64_t bytes, std::optional<uint64_t> available = std::nullopt);

// Refuses an array of `bytes` that does not fit in `available` (none: read it now).
Status check_reservation(uint64_t bytes, std::optional<uint64_t> available = std::nullopt);

// A stretch of memory to back with pages as one task.
struct MemorySpan {
  char* from;
  char* to;
};

// Appends [from, to) cut at the multiples of `piece` between them. With `piece` a multiple
// of a large page, no two threads backing spans side by side fault parts of one large page
// at once (each would fill a whole one and all but one throw theirs away), and no page is
// split between two spans and left out of both.
void split_at_multiples(char* from, char* to, uintptr_t piece, std::vector<MemorySpan>& out);

// Blocks of populate_in_parallel.
inline constexpr uintptr_t kPopulateBlockBytes = 4u << 20;

// Asks the system to back the whole pages of a span with pages now; only a hint.
void populate_span(const MemorySpan& s);
// The same for every span, side by side.
void populate_spans(const std::vector<MemorySpan>& spans);

// Asks the system to back [data, data + size) with pages now, blocks on several threads:
// fresh pages cost far more than filling them, and the kernel zeroes each one on the
// thread that first touches it. Only a hint; the memory is left unchanged.
void populate_in_parallel(void* data, size_t size);

// Reserves room for n elements, or gives the reservation text.
template <class T>
Status reserve_checked(std::vector<T>& v, uint64_t n, std::optional<uint64_t> available = std::nullopt) {
  const uint64_t bytes = n > UINT64_MAX / sizeof(T) ? UINT64_MAX : n * sizeof(T);
  if (Status s = check_reservation(bytes, available); !s) return s;
  try {
    v.reserve(static_cast<size_t>(n));
  } catch (const std::bad_alloc&) {
    return Error{reservation_error_text(bytes)};
  } catch (const std::length_error&) {
    return Error{reservation_error_text(bytes)};
  }
  return {};
}

}  // namespace zelphar
