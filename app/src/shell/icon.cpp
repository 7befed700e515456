/*
 * Decodes PNG bytes into four channels per pixel, whatever the source holds; on failure the image
 * stays empty with size 0.
 */
#include "shell/icon.h"

#include <stb/stb_image.h>

#include <cstring>

namespace zelphar {

DecodedImage decode_png(std::span<const uint8_t> png) {
  DecodedImage out;
  // The decoder takes its length as an int.
  if (png.empty() || png.size() > INT32_MAX) return out;
  int w = 0, h = 0, channels = 0;
  stbi_uc* pixels = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &w, &h, &channels, 4);
  if (pixels == nullptr) return out;
  out.width = static_cast<uint32_t>(w);
  out.height = static_cast<uint32_t>(h);
  out.rgba.assign(pixels, pixels + static_cast<size_t>(w) * h * 4);
  stbi_image_free(pixels);
  return out;
}

}  // namespace zelphar
