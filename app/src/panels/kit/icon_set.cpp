/*
 * Finds an icon's PNG bytes by scanning the embedded list for its exact name.
 */
#include "panels/kit/icon_set.h"

namespace zelphar {

std::span<const uint8_t> find_embedded_icon(std::string_view name) {
  for (const EmbeddedIcon& icon : embedded_icons())
    if (icon.name.size() == name.size() && icon.name == name) return icon.png;
  return {};
}

}  // namespace zelphar
