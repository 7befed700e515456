#pragma once
// Saving a captured picture of the window for unattended runs.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace zelphar {

// Writes the RGBA pixels (rows from the top) as a PNG at `path`, never over anything that
// exists there. Returns the line for the standard error stream when nothing was written.
std::optional<std::string> save_screenshot_file(const std::string& path, uint32_t width, uint32_t height,
                                                std::span<const uint8_t> rgba);

}  // namespace zelphar
