#pragma once
// The class choices the change-class panel, the invalid-point window and the density
// page share: they outlive the windows that show them.

#include <cstdint>
#include <optional>

namespace zelphar {

inline constexpr uint8_t kDefaultClassTarget = 1;

struct ClassChoices {
  std::optional<uint8_t> change_from;    // none: every visible point (見えている全部)
  uint8_t target = kDefaultClassTarget;  // of the range change and of the flagged points
};

}  // namespace zelphar
