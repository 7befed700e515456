#pragma once
// Registers the Japanese font with the GUI context.

#include <optional>
#include <string>

struct ImGuiContext;

namespace zelphar {

// The warning text when no usable font file exists; the GUI keeps its built-in font then.
std::optional<std::string> install_japanese_fonts(ImGuiContext* gui);

}  // namespace zelphar
