#pragma once
// The Japanese font of the user interface: the first usable font file among the
// candidates (the ones shipped beside the program, then the systems' own), read whole
// and kept for the run.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zelphar {

inline constexpr uint64_t kMaxFontFileBytes = 104'857'600;
inline constexpr const char* kNoFontWarning =
    "日本語フォントが見つかりません（文字が四角になることがあります）";

// The Windows folder ships its fonts beside zelphar.exe, from Debian's font packages.
inline constexpr const char* kShippedFontFolder = "fonts";
inline constexpr const char* kShippedFonts[] = {"NotoSansCJK-Regular.ttc", "ipaexg.ttf"};

struct FontFile {
  std::string path;
  std::vector<uint8_t> data;
};

// The shipped fonts in the program's folder first, then the other systems' fonts, then
// the Linux ones.
std::vector<std::string> font_candidates_for(const std::optional<std::string>& program_folder);
// The list for this program's own folder.
const std::vector<std::string>& font_candidates();

// The first candidate that exists (links followed), holds 1 byte to 100 MiB and reads
// whole; the rest are not looked at.
std::optional<FontFile> find_font_file(std::span<const std::string> candidates);

}  // namespace zelphar
