#pragma once
// What the panel kit keeps per GUI context: the theme flag its widgets read and the icon
// cache. Made on first use; dropped when the context is destroyed.

#include "panels/kit/icon_cache.h"

struct ImGuiContext;

namespace zelphar {

struct PanelKitContext {
  bool dark = false;
  IconCache icons;
};

PanelKitContext& panel_kit_context(ImGuiContext* gui);

}  // namespace zelphar
