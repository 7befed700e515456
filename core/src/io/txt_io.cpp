/*
 * Splits lines of text into fields, guesses the separator and the meaning of the columns, and
 * parses a line into a point. The preview takes the first data lines of a file, picks one
 * separator for all of them and splits them with the same routine that parse_text_point uses, so
 * column numbers chosen from the preview also fit the parser. The splitting functions return views
 * into the line, which must outlive them.
 */
#include "zelphar/txt_io.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "io/line_reader.h"
#include "io/text_scan.h"
#include "zelphar/utf8.h"

namespace zelphar {

namespace ts = text_scan;

const char* txt_role_label(TxtRole r) {
  switch (r) {
    case TxtRole::Skip:
      return "使わない";
    case TxtRole::North:
      return "北(X)";
    case TxtRole::East:
      return "東(Y)";
    case TxtRole::Elevation:
      return "標高(Z)";
    case TxtRole::Red:
      return "赤";
    case TxtRole::Green:
      return "緑";
    case TxtRole::Blue:
      return "青";
    case TxtRole::Class:
      return "分類";
  }
  return "";
}

const char* txt_delimiter_label(TxtDelimiter d) {
  switch (d) {
    case TxtDelimiter::Comma:
      return "カンマ";
    case TxtDelimiter::Tab:
      return "タブ";
    case TxtDelimiter::Semicolon:
      return "セミコロン";
    default:
      return "空白";
  }
}

// Zero stands for whitespace, and split_text_fields_into takes it as the sign to call split_words.
static char delimiter_char(TxtDelimiter d) {
  switch (d) {
    case TxtDelimiter::Comma:
      return ',';
    case TxtDelimiter::Tab:
      return '\t';
    case TxtDelimiter::Semicolon:
      return ';';
    default:
      return 0;
  }
}

// The first c in [p, end), or end. Fields are short, too short for a memchr call each:
// eight bytes are tested at a time, a byte equal to c showing as its high bit set. The
// lowest flagged byte is always a true match (a borrow only flags bytes above one).
static const char* find_byte(const char* p, const char* end, char c) {
  // Only on a little-endian machine is the first byte in memory also the lowest of the word, which
  // the count of trailing zeros depends on. Elsewhere the plain loop below does all the work.
  if constexpr (std::endian::native == std::endian::little) {
    constexpr uint64_t kOnes = 0x0101010101010101ULL;
    constexpr uint64_t kHighs = 0x8080808080808080ULL;
    const uint64_t pattern = kOnes * static_cast<unsigned char>(c);
    // Whole words are loaded only while eight bytes remain, so nothing past end is read; the loop
    // after it handles the tail.
    while (end - p >= 8) {
      uint64_t w;
      std::memcpy(&w, p, sizeof w);
      const uint64_t x = w ^ pattern;
      // Searching for a comma in "12,45678", the third byte of x is zero and gets flagged at bit
      // 23, and 23 >> 3 gives offset 2. The ~x term drops bytes whose high bit was set already in
      // x.
      const uint64_t hit = (x - kOnes) & ~x & kHighs;
      if (hit) return p + (std::countr_zero(hit) >> 3);
      p += 8;
    }
  }
  while (p < end && *p != c) ++p;
  return p;
}

// A run of spaces separates only once, and spaces at either end give no field, so " 1  2 " yields
// two fields. This branch therefore never produces an empty one.
static void split_words(std::string_view line, std::vector<std::string_view>& out, size_t max_fields) {
  const char* p = line.data();
  const char* end = p + line.size();
  while (p < end && out.size() < max_fields) {
    while (p < end) {
      const size_t n = ts::space_length(p, end);
      if (n == 0) break;
      p += n;
    }
    if (p == end) break;
    const char* word = p;
    while (p < end && ts::space_length(p, end) == 0) ++p;
    out.emplace_back(word, static_cast<size_t>(p - word));
  }
}

// With a separator character each occurrence counts: "1,,2," gives four fields, the second and the
// last empty, and an empty line gives one empty field. Anything after max_fields fields is left
// out. The caller's vector is cleared and refilled, so its storage can be reused from line to
// line.
void split_text_fields_into(std::string_view line, TxtDelimiter d, std::vector<std::string_view>& out,
                            size_t max_fields) {
  out.clear();
  const char sep = delimiter_char(d);
  if (sep == 0) {
    split_words(line, out, max_fields);
    return;
  }
  const char* p = line.data();
  const char* end = p + line.size();
  while (out.size() < max_fields) {
    const char* stop = find_byte(p, end, sep);
    out.push_back(ts::trim(std::string_view(p, static_cast<size_t>(stop - p))));
    // Leaving only when no separator was found lets a trailing one run the loop once more, which
    // adds the empty last field.
    if (stop == end) break;
    p = stop + 1;
  }
}

std::vector<std::string_view> split_text_fields(std::string_view line, TxtDelimiter d) {
  std::vector<std::string_view> out;
  split_text_fields_into(line, d, out);
  return out;
}

// Only blank lines and lines starting with # or // are ruled out; a heading made of words still
// counts as data.
bool is_text_data_line(std::string_view line) {
  const std::string_view t = ts::trim(line);
  return !t.empty() && t[0] != '#' && !t.starts_with("//");
}

// Rows may differ in length, so the longest one decides.
size_t text_column_count(const TextPreview& preview) {
  size_t n = 0;
  for (const auto& f : preview.fields) n = std::max(n, f.size());
  return n;
}

// The result has exactly one role per column. Fewer than three columns cannot hold a point, so
// none is assigned there; with nine columns the seven known roles are followed by two skipped
// ones.
std::vector<TxtRole> default_text_column_roles(size_t columns) {
  using R = TxtRole;
  switch (columns) {
    case 0:
      return {};
    case 1:
    case 2:
      return std::vector<R>(columns, R::Skip);
    case 3:
      return {R::North, R::East, R::Elevation};
    case 4:
      return {R::North, R::East, R::Elevation, R::Class};
    // Five columns usually carry a point number first, then Y before X.
    case 5:
      return {R::Skip, R::East, R::North, R::Elevation, R::Class};
    case 6:
      return {R::North, R::East, R::Elevation, R::Red, R::Green, R::Blue};
    default: {
      std::vector<R> r = {R::North, R::East, R::Elevation, R::Red, R::Green, R::Blue, R::Class};
      r.resize(columns, R::Skip);
      return r;
    }
  }
}

std::optional<Vec3d> parse_text_point(std::string_view line, TxtDelimiter d, size_t north_column,
                                      size_t east_column, size_t elevation_column) {
  std::vector<std::string_view> fields;
  split_text_fields_into(line, d, fields);
  // Columns count from zero, so the highest one must be below the number of fields. Surplus fields
  // are ignored; a line that is too short gives no point.
  const size_t need = std::max({north_column, east_column, elevation_column});
  if (fields.size() <= need) return std::nullopt;
  double n, e, z;
  if (!ts::parse_decimal(fields[north_column], n) || !ts::parse_decimal(fields[east_column], e) ||
      !ts::parse_decimal(fields[elevation_column], z))
    return std::nullopt;
  if (!std::isfinite(n) || !std::isfinite(e) || !std::isfinite(z)) return std::nullopt;
  // East goes into x and north into y, although the role labels call north X and east Y.
  return Vec3d{e, n, z};
}

namespace {

constexpr size_t kPreviewBufferBytes = 8 * 1024;

// One occurrence in any line decides, in a fixed order. Tab comes before comma, so "1,5" and "2,5"
// joined by a tab split into two fields, not three.
TxtDelimiter guess_delimiter(const std::vector<std::string>& lines) {
  const auto any_has = [&](char c) {
    return std::any_of(lines.begin(), lines.end(), [c](const std::string& l) { return l.find(c) != l.npos; });
  };
  if (any_has('\t')) return TxtDelimiter::Tab;
  if (any_has(',')) return TxtDelimiter::Comma;
  if (any_has(';')) return TxtDelimiter::Semicolon;
  return TxtDelimiter::Whitespace;
}

}  // namespace

LoadResult<TextPreview> preview_text_points(const std::filesystem::path& path) {
  LineReader reader;
  if (auto e = reader.open(path, kPreviewBufferBytes)) return *e;
  TextPreview preview;
  LineReader::Line line;
  // Only data lines count towards the limit, so a long block of comments at the top does not use
  // up the preview.
  while (preview.lines.size() < kPreviewLines && reader.next(line)) {
    if (!is_text_data_line(line.text)) continue;
    preview.lines.push_back(utf8_lossy(text_scan::trim_end(line.text)));
  }
  // Checked before the empty case, so that a failed read is reported as such and not as a file
  // without data; lines gathered before the failure are discarded.
  if (reader.error()) return *reader.error();
  if (preview.lines.empty()) return LoadError::bad_content(kTxtNoDataLineText);
  preview.delimiter = guess_delimiter(preview.lines);
  for (const std::string& l : preview.lines) {
    std::vector<std::string>& out = preview.fields.emplace_back();
    // The fields are copied into strings of their own, because the views point into preview.lines
    // and could be left dangling when the preview is moved.
    for (std::string_view f : split_text_fields(l, preview.delimiter)) out.emplace_back(f);
  }
  return preview;
}

}  // namespace zelphar
