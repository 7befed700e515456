#pragma once
// The limits every loader respects and the loaders' error value.

#include <cstdint>
#include <optional>
#include <string>

#include "zelphar/result.h"

namespace zelphar {

struct LoadLimits {
  uint64_t max_points = 200'000'000;
  uint64_t memory_budget = 4'294'967'296ULL;
};

// Bytes a load counts per kept point: position 12, class 1, colour 4, temporary colour 3.
inline constexpr uint64_t kBytesPerKeptPoint = 20;

LoadLimits load_limits();

struct LoadError {
  enum class Kind { ReadFailed, BadContent, TooManyPoints, Cancelled };
  Kind kind = Kind::BadContent;
  std::string text;     // ReadFailed, BadContent
  uint64_t points = 0;  // TooManyPoints
  uint64_t limit = 0;   // TooManyPoints

  static LoadError read_failed(std::string t) { return {Kind::ReadFailed, std::move(t), 0, 0}; }
  static LoadError bad_content(std::string t) { return {Kind::BadContent, std::move(t), 0, 0}; }
  static LoadError too_many_points(uint64_t points, uint64_t limit) {
    return {Kind::TooManyPoints, {}, points, limit};
  }
  static LoadError cancelled() { return {Kind::Cancelled, {}, 0, 0}; }
};

std::string load_error_text(const LoadError& e);

template <class T>
using LoadResult = Expected<T, LoadError>;

// TooManyPoints when `kept` exceeds the point limit or, at 20 bytes a point, the budget
// (whose limit is then reported as the number of points the budget admits).
std::optional<LoadError> check_load_limits(uint64_t kept, const LoadLimits& limits);

}  // namespace zelphar
