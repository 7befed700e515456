/*
 * Builds an ordered list of font paths and returns the first that passes a kind check, a size
 * check and a full read. Shipped fonts stand before system ones, so a usable shipped font ends the
 * search. The default list is built on first use and kept for the run.
 */
#include "shell/fonts.h"

#include "os/files.h"
#include "os/folders.h"

namespace zelphar {

// Without a program folder only the fixed paths remain. They cover several systems with no
// platform test, because find_font_file skips a path that does not exist here.
std::vector<std::string> font_candidates_for(const std::optional<std::string>& program_folder) {
  std::vector<std::string> list;
  if (program_folder) {
    for (const char* name : kShippedFonts)
      list.push_back(zos::join_path(zos::join_path(*program_folder, kShippedFontFolder), name));
  }
  for (const char* path : {
           "/System/Library/Fonts/ヒラギノ角ゴシック W3.ttc",
           "/System/Library/Fonts/Hiragino Sans GB.ttc",
           "/Library/Fonts/Arial Unicode.ttf",
           "C:\\Windows\\Fonts\\YuGothM.ttc",
           "C:\\Windows\\Fonts\\meiryo.ttc",
           "C:\\Windows\\Fonts\\msgothic.ttc",
           "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
           "/usr/share/fonts/opentype/ipaexfont-gothic/ipaexg.ttf",
       })
    list.emplace_back(path);
  return list;
}

const std::vector<std::string>& font_candidates() {
  static const std::vector<std::string> list = font_candidates_for(zos::executable_folder());
  return list;
}

namespace {

std::optional<std::vector<uint8_t>> read_whole(const std::string& path, uint64_t size) {
  std::string error;
  std::optional<zos::File> file = zos::open_for_reading(path, error);
  if (!file) return std::nullopt;
  std::vector<uint8_t> data(size);
  size_t done = 0;
  // A read may give fewer bytes than asked, so the loop goes on from done until the buffer is full
  // or a read fails or gives nothing.
  while (done < data.size()) {
    size_t got = 0;
    if (!zos::read_some(file->fd(), data.data() + done, data.size() - done, got, error) || got == 0) break;
    done += got;
  }
  if (done != data.size()) return std::nullopt;  // shrank or failed while reading
  return data;
}

}  // namespace

std::optional<FontFile> find_font_file(std::span<const std::string> candidates) {
  for (const std::string& path : candidates) {
    const zos::EntryInfo info = zos::query_path(path, true);
    if (info.kind != zos::EntryKind::Regular) continue;
    // The bound is checked before read_whole allocates a buffer of this size.
    if (info.size == 0 || info.size > kMaxFontFileBytes) continue;
    auto data = read_whole(path, info.size);
    if (!data) continue;
    return FontFile{path, std::move(*data)};
  }
  return std::nullopt;
}

}  // namespace zelphar
