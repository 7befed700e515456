/*
 * Stores class names, colours and listed codes as text, one line per class with five tab-separated
 * fields: code, red, green, blue, name. Reading runs from file to text to line, dropping lines
 * that do not parse, and apply_class_settings then merges the entries into the table and the
 * listed codes. Writing runs from format_class_settings to save_class_settings_file, where empty
 * text means that no file should exist.
 */
#include "commands/class_settings_file.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "zelphar/file_bytes.h"
#include "zelphar/safe_publish.h"
#include "zelphar/text_format.h"
#include "zelphar/utf8.h"

namespace zelphar {
namespace {

namespace fs = std::filesystem;

constexpr size_t kFields = 5;
// Codes the class list shows anyway; a settings line for them adds no listed code.
constexpr uint8_t kFirstUnnamedCode = 11, kReviewCode = 19;

// Takes digits with at most one leading plus. The limit is tested after each digit, so v cannot
// grow far past it: with max 255, "256" passes 2 and 25, then fails at 256. "+7" gives 7, while
// "+" alone gives nothing.
std::optional<uint64_t> read_decimal(std::string_view s, uint64_t max) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<uint64_t>(c - '0');
    if (v > max) return std::nullopt;
  }
  return v;
}

// C0 controls, DEL and the C1 controls U+0080..U+009F (two bytes, C2 80..C2 9F).
size_t control_length(std::string_view s, size_t i, size_t seq) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (seq == 1 && (b < 0x20 || b == 0x7F)) return 1;
  // A sequence length of 2 is what makes reading s[i + 1] valid. C2 85 counts as a control; C2 A0,
  // the no-break space, is kept.
  if (seq == 2 && b == 0xC2 && static_cast<unsigned char>(s[i + 1]) < 0xA0) return 2;
  return 0;
}

// True for codes 0 to 10 and for 19.
bool listed_by_default(uint8_t code) {
  return code < kFirstUnnamedCode || code == kReviewCode;
}

bool has_points(std::span<const std::pair<uint8_t, uint64_t>> counts, uint8_t code) {
  return std::any_of(counts.begin(), counts.end(),
                     [&](const auto& c) { return c.first == code && c.second > 0; });
}

// A tab inside a name would add a sixth field and a line break would end the line early; either
// would make the reader reject or misread the entry.
std::string name_for_line(const std::string& name) {
  std::string s = name;
  std::replace_if(
      s.begin(), s.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
  return s;
}

// symlink_status examines the link itself, so a link whose target is gone still counts as present.
// A directory does not count.
bool is_file_or_link(const fs::path& p) {
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(p, ec);
  return !ec && (fs::is_regular_file(st) || fs::is_symlink(st));
}

// The whole file anew beside the destination, then renamed over the name itself (a link
// included, never written through).
Status replace_file_whole(const fs::path& destination, const std::string& bytes) {
  if (!write_new_file(destination, {.temp_extension = "txt", .replace = true}, bytes))
    return Error{format_text("{}に書き込めませんでした", path_utf8(destination))};
  return {};
}

}  // namespace

std::optional<std::string> class_settings_path(const std::string& cloud_path) {
  // An empty path or one ending in a separator has no file name. Otherwise the suffix follows the
  // full name, so a.las and a.laz get separate settings files.
  if (!utf8_path(cloud_path).has_filename()) return std::nullopt;
  return cloud_path + kClassSettingsFileSuffix;
}

std::optional<std::string> cloud_class_settings_path(const std::optional<std::string>& source_path,
                                                     bool no_class_settings) {
  if (no_class_settings || !source_path) return std::nullopt;
  return class_settings_path(*source_path);
}

std::string clean_class_name(std::string_view raw) {
  // Invalid UTF-8 is replaced first, so the loop below walks whole sequences. The limit counts
  // characters, not bytes, and a cut never splits one.
  const std::string valid = utf8_lossy(raw);
  const std::string_view s = valid;
  std::string out;
  size_t chars = 0;
  for (size_t i = 0; i < s.size() && chars < kMaxClassNameChars; ++chars) {
    // At least one byte is taken each round, so the loop always advances.
    const size_t n = std::max<size_t>(utf8_sequence_length(s, i), 1);
    if (control_length(s, i, n) != 0) {
      out.push_back(' ');
    } else {
      out.append(s.substr(i, n));
    }
    i += n;
  }
  return out;
}

std::optional<ClassSettingsEntry> read_class_settings_line(std::string_view line) {
  std::string_view fields[kFields];
  size_t n = 0;
  for (;;) {
    // Tested before the write below, so a sixth field is refused instead of running past the
    // array. "2", "255", "0", "0", "Road" joined by tabs gives code 2 in pure red; an empty name
    // is accepted, a missing one is not.
    if (n == kFields) return std::nullopt;
    const size_t tab = line.find('\t');
    fields[n++] = line.substr(0, tab);
    if (tab == std::string_view::npos) break;
    line.remove_prefix(tab + 1);
  }
  if (n != kFields) return std::nullopt;
  const auto code = read_decimal(fields[0], kHighestSettingsCode);
  const auto r = read_decimal(fields[1], 255), g = read_decimal(fields[2], 255),
             b = read_decimal(fields[3], 255);
  if (!code || !r || !g || !b) return std::nullopt;
  return ClassSettingsEntry{static_cast<uint8_t>(*code),
                            Rgb{static_cast<uint8_t>(*r), static_cast<uint8_t>(*g), static_cast<uint8_t>(*b)},
                            clean_class_name(fields[4])};
}

std::vector<ClassSettingsEntry> read_class_settings_text(std::string_view text) {
  std::vector<ClassSettingsEntry> out;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a newline is still read, and emptying text then ends the loop.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (auto e = read_class_settings_line(line)) out.push_back(std::move(*e));
  }
  return out;
}

std::vector<ClassSettingsEntry> read_class_settings_file(const std::string& path) {
  const Result<std::string> text = read_file_bytes(utf8_path(path), kClassSettingsReadLimit);
  // A failed read gives the same result as a file with no entries; the caller is not told which.
  if (!text) return {};
  return read_class_settings_text(*text);
}

void apply_class_settings(std::span<const ClassSettingsEntry> entries, ClassTable& table,
                          std::span<const std::pair<uint8_t, uint64_t>> class_counts,
                          std::vector<uint8_t>& listed_codes) {
  for (const ClassSettingsEntry& e : entries) {
    // When a code appears twice, the later line wins. Visibility is left as it was.
    if (e.code < table.size()) {
      table[e.code].name = e.name;
      table[e.code].colour = e.colour;
    }
    // Looking the code up first keeps the list free of duplicates. Code 12 without points is
    // added; with 40 points it is not, since its points already show it. Code 2 is not added in
    // either case.
    const bool listed = std::find(listed_codes.begin(), listed_codes.end(), e.code) != listed_codes.end();
    if (!listed && !listed_by_default(e.code) && !has_points(class_counts, e.code))
      listed_codes.push_back(e.code);
  }
}

std::string format_class_settings(const ClassTable& table, std::span<const uint8_t> listed_codes) {
  const ClassTable defaults = default_class_table();
  std::string out;
  // The counter is wider than a class code, so it can pass the highest code and end the loop
  // instead of wrapping to 0.
  for (size_t code = 0; code <= kHighestSettingsCode && code < table.size(); ++code) {
    const ClassEntry& row = table[code];
    const bool listed = std::find(listed_codes.begin(), listed_codes.end(), code) != listed_codes.end();
    // The size test comes first and guards the indexing of defaults. A row that differs only in
    // visibility counts as unchanged.
    const bool differs =
        code >= defaults.size() || row.name != defaults[code].name || row.colour != defaults[code].colour;
    // A listed code is written even with default name and colour, otherwise it would be missing
    // from the list after the next load.
    if (!listed && !differs) continue;
    out += format_text("{}\t{}\t{}\t{}\t{}\n", code, unsigned{row.colour.r}, unsigned{row.colour.g},
                       unsigned{row.colour.b}, name_for_line(row.name));
  }
  return out;
}

Status save_class_settings_file(const std::string& path, const std::string& text) {
  if (!text.empty()) return replace_file_whole(utf8_path(path), text);
  // Nothing to delete is a success.
  if (!is_file_or_link(utf8_path(path))) return {};
  std::error_code ec;
  // On a link, remove deletes the link and leaves its target in place.
  fs::remove(utf8_path(path), ec);
  if (ec) return Error{format_text("{}を削除できませんでした", path)};
  return {};
}

}  // namespace zelphar
