/*
 * Looks up, decodes and uploads an icon the first time its name is asked for, then answers from
 * the stored entry.
 */
#include "panels/kit/icon_cache.h"

#include <utility>

#include "panels/kit/kit_context.h"

namespace zelphar {

IconCache::IconCache(IconLookup lookup, IconUpload upload)
    : lookup_(std::move(lookup)), upload_(std::move(upload)) {}

std::optional<ImTextureID> IconCache::get(std::string_view name) {
  // Held through decode and upload so that two threads cannot both make one name; lookup_ and
  // upload_ must not call back into this cache, since std::mutex is not recursive.
  const std::lock_guard lock(mutex_);
  if (const auto it = entries_.find(name); it != entries_.end()) return it->second;
  const std::optional<ImTextureID> texture = make(name);
  entries_.emplace(std::string(name), texture);
  return texture;
}

size_t IconCache::decodes() const {
  const std::lock_guard lock(mutex_);
  return decodes_;
}

std::optional<ImTextureID> IconCache::make(std::string_view name) {
  const std::span<const uint8_t> png = lookup_(name);
  if (png.empty()) return std::nullopt;
  // Counts attempts, so a PNG that fails to decode is included.
  ++decodes_;
  const DecodedImage image = decode_png(png);
  if (image.rgba.empty() || image.width > kMaxIconSide || image.height > kMaxIconSide) return std::nullopt;
  return upload_(name, image);
}

std::optional<ImTextureID> load_icon_texture(ImGuiContext* gui, std::string_view name) {
  return panel_kit_context(gui).icons.get(name);
}

}  // namespace zelphar
