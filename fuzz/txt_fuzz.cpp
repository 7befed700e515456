// Any bytes given to the text reader end in points or an error text, never a crash: the
// preview, the field split with every delimiter, and the chunked load with the roles
// the preview proposes. The chunked reading, with chunks of a few bytes so that the
// inputs cross many chunk ends (of more bytes on large inputs), must give the lines the
// one-by-one reader gives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "../core/src/io/line_reader.h"
#include "../core/src/io/text_chunks.h"
#include "fuzz_file.h"
#include "fuzz_threads.h"
#include "zelphar/txt_io.h"
#include "zelphar/txt_load.h"

using namespace zelphar;

constexpr size_t kMaxChunks = 16;

static std::vector<std::string> lines_one_by_one(const std::filesystem::path& p) {
  std::vector<std::string> out;
  LineReader reader;
  if (reader.open(p, 16)) std::abort();
  LineReader::Line line;
  while (reader.next(line)) out.emplace_back(line.text);
  if (reader.error()) std::abort();
  return out;
}

static std::vector<std::string> lines_in_chunks(const std::filesystem::path& p, size_t chunk_bytes) {
  std::vector<std::string> out;
  TextChunkFile file;
  if (file.open(p, chunk_bytes)) std::abort();
  std::vector<char> buffer;
  for (size_t k = 0; k < file.chunk_count(); ++k) {
    LoadResult<std::string_view> view = file.read_chunk(k, buffer);
    if (!view) std::abort();
    std::string_view rest = *view;
    while (!rest.empty()) {
      const size_t nl = rest.find('\n');
      out.emplace_back(rest.substr(0, nl));
      rest.remove_prefix(nl == rest.npos ? rest.size() : nl + 1);
    }
  }
  return out;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const auto threads = zelphar::fuzzing::limit_threads(1);
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (TxtDelimiter d :
       {TxtDelimiter::Whitespace, TxtDelimiter::Comma, TxtDelimiter::Tab, TxtDelimiter::Semicolon}) {
    for (std::string_view field : split_text_fields(text, d)) {
      // Fields are slices of the line.
      if (field.data() < text.data() || field.data() + field.size() > text.data() + text.size()) std::abort();
    }
    (void)parse_text_point(text, d, 0, 1, 2);
  }
  (void)is_text_data_line(text);

  const std::filesystem::path p = fuzzing::input_file("input.txt", data, size);
  const std::vector<std::string> lines = lines_one_by_one(p);
  // Every chunk costs a read: chunks of a few bytes are for small inputs, a large one is
  // still cut into kMaxChunks pieces.
  for (size_t chunk_bytes : {size_t{1}, size_t{2}, size_t{3}, size_t{7}, size_t{64}, size / kMaxChunks + 1})
    if (size / chunk_bytes <= kMaxChunks && lines_in_chunks(p, chunk_bytes) != lines) std::abort();

  LoadResult<TextPreview> preview = preview_text_points(p);
  if (!preview) return 0;
  std::vector<TxtRole> roles = default_text_column_roles(text_column_count(*preview));
  if (roles.size() < 3) roles = {TxtRole::North, TxtRole::East, TxtRole::Elevation};
  LoadLimits limits;
  limits.max_points = 100'000;
  LoadResult<PointCloud> cloud = load_text_points(p, preview->delimiter, roles, limits, no_progress());
  if (cloud && (cloud->size() == 0 || cloud->classes.size() != cloud->size() ||
                cloud->class_histogram[cloud->classes[0]] == 0))
    std::abort();
  return 0;
}
