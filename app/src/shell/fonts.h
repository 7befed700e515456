#pragma once
// The Japanese font of the user interface: the first usable system font file among the
// candidates, read whole and kept for the run.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zelphar {

inline constexpr uint64_t kMaxFontFileBytes = 104'857'600;
inline constexpr const char* kNoFontWarning =
    "日本語フォントが見つかりません（文字が四角になることがあります）";

struct FontFile {
  std::string path;
  std::vector<uint8_t> data;
};

// The other systems' fonts first (absent here), then the Linux ones.
const std::vector<std::string>& font_candidates();

// The first candidate that exists (links followed), holds 1 byte to 100 MiB and reads
// whole; the rest are not looked at.
std::optional<FontFile> find_font_file(std::span<const std::string> candidates);

}  // namespace zelphar
