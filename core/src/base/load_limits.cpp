/*
 * Supplies the default load limits, checks a point count against them and words load errors for
 * the user.
 */
#include "zelphar/load_limits.h"

#include "zelphar/text_format.h"

namespace zelphar {

LoadLimits load_limits() {
  return LoadLimits{};
}

std::string load_error_text(const LoadError& e) {
  switch (e.kind) {
    case LoadError::Kind::ReadFailed:
      return "ファイルを読めませんでした: " + e.text;
    case LoadError::Kind::BadContent:
      return "ファイルの中身が正しくありません: " + e.text;
    case LoadError::Kind::TooManyPoints:
      return format_text("点が多すぎます（{}点。上限は{}点です）", e.points, e.limit);
    case LoadError::Kind::Cancelled:
      return "読み込みを中断しました";
  }
  return e.text;
}

std::optional<LoadError> check_load_limits(uint64_t kept, const LoadLimits& limits) {
  if (kept > limits.max_points) return LoadError::too_many_points(kept, limits.max_points);
  // Dividing the budget avoids the overflow that multiplying a huge count could cause. The
  // quotient rounds down, and it is also the limit the message shows.
  const uint64_t budget_points = limits.memory_budget / kBytesPerKeptPoint;
  if (kept > budget_points) return LoadError::too_many_points(kept, budget_points);
  return std::nullopt;
}

}  // namespace zelphar
