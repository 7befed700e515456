#include "shell/fonts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelphar {

const std::vector<std::string>& font_candidates() {
  static const std::vector<std::string> list = {
      "/System/Library/Fonts/ヒラギノ角ゴシック W3.ttc",
      "/System/Library/Fonts/Hiragino Sans GB.ttc",
      "/Library/Fonts/Arial Unicode.ttf",
      "C:\\Windows\\Fonts\\YuGothM.ttc",
      "C:\\Windows\\Fonts\\meiryo.ttc",
      "C:\\Windows\\Fonts\\msgothic.ttc",
      "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
      "/usr/share/fonts/opentype/ipaexfont-gothic/ipaexg.ttf",
  };
  return list;
}

namespace {

std::optional<std::vector<uint8_t>> read_whole(const std::string& path, uint64_t size) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::vector<uint8_t> data(size);
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::read(fd, data.data() + done, data.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  if (done != data.size()) return std::nullopt;  // shrank or failed while reading
  return data;
}

}  // namespace

std::optional<FontFile> find_font_file(std::span<const std::string> candidates) {
  for (const std::string& path : candidates) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (st.st_size <= 0 || static_cast<uint64_t>(st.st_size) > kMaxFontFileBytes) continue;
    auto data = read_whole(path, static_cast<uint64_t>(st.st_size));
    if (!data) continue;
    return FontFile{path, std::move(*data)};
  }
  return std::nullopt;
}

}  // namespace zelphar
