#pragma once
// The embedded icons as GUI textures, made on first use and kept for the run.

#include <imgui.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shell/icon.h"

struct ImGuiContext;

namespace zelphar {

// Images larger than this on a side are not icons and are refused.
inline constexpr uint32_t kMaxIconSide = 256;

using IconLookup = std::function<std::span<const uint8_t>(std::string_view name)>;
using IconUpload =
    std::function<std::optional<ImTextureID>(std::string_view name, const DecodedImage& image)>;

// One entry per name asked for, texture or none (not in the set, undecodable, too large),
// so that nothing is attempted twice. Entries are never removed.
class IconCache {
 public:
  IconCache(IconLookup lookup, IconUpload upload);
  std::optional<ImTextureID> get(std::string_view name);
  // PNGs decoded so far.
  size_t decodes() const;

 private:
  std::optional<ImTextureID> make(std::string_view name);

  mutable std::mutex mutex_;
  std::map<std::string, std::optional<ImTextureID>, std::less<>> entries_;
  IconLookup lookup_;
  IconUpload upload_;
  size_t decodes_ = 0;
};

// The embedded icon `name` as a texture of `gui` (OpenGL, named "icon_" + name, linear,
// clamped, no mipmaps); none when there is no such icon or it cannot be made.
std::optional<ImTextureID> load_icon_texture(ImGuiContext* gui, std::string_view name);

// Uploads straight-alpha RGBA pixels as an OpenGL texture.
std::optional<ImTextureID> upload_icon_texture(std::string_view name, const DecodedImage& image);

}  // namespace zelphar
