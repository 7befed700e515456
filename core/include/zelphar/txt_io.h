#pragma once
// Text and CSV point files: one point per line, fields split by a delimiter, each
// column given a role by the user. Here the columns, the splitting and the preview of the
// first data lines; loading is txt_load, saving txt_save.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zelphar/point_cloud.h"
#include "zelphar/result.h"

namespace zelphar {

enum class TxtRole : uint8_t {
  Skip = 0,
  North = 1,
  East = 2,
  Elevation = 3,
  Red = 4,
  Green = 5,
  Blue = 6,
  Class = 7
};

// Any other value splits like Whitespace.
enum class TxtDelimiter : uint8_t { Whitespace = 0, Comma = 1, Tab = 2, Semicolon = 3 };

// "使わない", "北(X)", … ; "" for values of 8 and above.
const char* txt_role_label(TxtRole r);
// "空白", "カンマ", "タブ", "セミコロン"; other values are labelled as white space.
const char* txt_delimiter_label(TxtDelimiter d);

struct TextPreview {
  std::vector<std::string> lines;                // 1..8 data lines, trailing white space removed
  std::vector<std::vector<std::string>> fields;  // each line split by `delimiter`
  TxtDelimiter delimiter = TxtDelimiter::Whitespace;
};

inline constexpr size_t kPreviewLines = 8;

// Whitespace: the words between runs of white space. Comma, Tab, Semicolon: the pieces
// between single delimiters, each trimmed; empty pieces stay. Slices of `line`.
std::vector<std::string_view> split_text_fields(std::string_view line, TxtDelimiter d);

// The first max_fields fields of split_text_fields (all of them by default): a caller
// that reads only the first few columns stops there.
void split_text_fields_into(std::string_view line, TxtDelimiter d, std::vector<std::string_view>& out,
                            size_t max_fields = SIZE_MAX);

// Trimmed, not empty, not starting with "#" or "//".
bool is_text_data_line(std::string_view line);

LoadResult<TextPreview> preview_text_points(const std::filesystem::path& path);

// The largest field count among the sample lines.
size_t text_column_count(const TextPreview& preview);

std::vector<TxtRole> default_text_column_roles(size_t columns);

// (east, north, elevation) of a line, or none when the line gives no point.
std::optional<Vec3d> parse_text_point(std::string_view line, TxtDelimiter d, size_t north_column,
                                      size_t east_column, size_t elevation_column);

inline constexpr const char* kTxtNoDataLineText = "テキストの中に、点のデータがありません";

}  // namespace zelphar
