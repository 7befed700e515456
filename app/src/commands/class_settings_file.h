#pragma once
// The class-settings file beside a cloud ("<cloud file name>.分類設定.txt"): the user's
// class names and colours, one tab-separated line per class. Names come from outside, are
// drawn and become parts of file names, so they are cleaned when read. The file is
// replaced whole through a temporary file beside it, so a crash leaves the old one intact.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zelphar/class_table.h"
#include "zelphar/result.h"

namespace zelphar {

inline constexpr const char* kClassSettingsFileSuffix = ".分類設定.txt";
inline constexpr uint64_t kClassSettingsReadLimit = 4 * 1024 * 1024;
inline constexpr size_t kMaxClassNameChars = 40;
inline constexpr uint8_t kHighestSettingsCode = 254;  // 255 is never written nor read

struct ClassSettingsEntry {
  uint8_t code = 0;
  Rgb colour;
  std::string name;
  friend bool operator==(const ClassSettingsEntry&, const ClassSettingsEntry&) = default;
};

// The path beside the cloud; none for a path without a file name.
std::optional<std::string> class_settings_path(const std::string& cloud_path);

// The cloud's own file, unless the no-class-settings switch (.zelphar_nolayers) is on.
// An imported file's names are read through class_settings_path whatever the switch.
std::optional<std::string> cloud_class_settings_path(const std::optional<std::string>& source_path,
                                                     bool no_class_settings);

// Valid UTF-8 (each broken sequence one U+FFFD), no control characters (each becomes a
// space), at most kMaxClassNameChars characters.
std::string clean_class_name(std::string_view raw);

// "code\tred\tgreen\tblue\tname": decimal numbers with an optional "+", the code at most
// 254, colours at most 255; anything else is no entry.
std::optional<ClassSettingsEntry> read_class_settings_line(std::string_view line);
// The usable lines of a file's text, in file order.
std::vector<ClassSettingsEntry> read_class_settings_text(std::string_view text);
// The usable lines of the file; none, a folder or an unreadable file give no lines.
std::vector<ClassSettingsEntry> read_class_settings_file(const std::string& path);

// Sets the rows' names and colours; a code without points that is not one of the built-in
// named codes (0 to 10 and 19) joins the listed codes once.
void apply_class_settings(std::span<const ClassSettingsEntry> entries, ClassTable& table,
                          std::span<const std::pair<uint8_t, uint64_t>> class_counts,
                          std::vector<uint8_t>& listed_codes);

// One line for every code up to 254 whose name or colour differs from the built-in row,
// and for every listed code, ascending; tabs and line ends in names become spaces.
std::string format_class_settings(const ClassTable& table, std::span<const uint8_t> listed_codes);

// With text: replaces the file whole (a link at the name is replaced, never written
// through). Without: removes the file (or the link), never a folder.
Status save_class_settings_file(const std::string& path, const std::string& text);

}  // namespace zelphar
