#pragma once
// UTF-8 text and std::filesystem paths: a path made from narrow text is read in the ANSI
// code page on Windows, so the program's UTF-8 paths go through char8_t both ways.

#include <filesystem>
#include <string>
#include <string_view>

namespace zos {

inline std::filesystem::path fs_path(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string path_text(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace zos
