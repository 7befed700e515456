/*
 * Chooses output paths and decides which points go into a class file. Export names are repaired:
 * `export_file_path` replaces bad characters, shortens the class part and counts up until a name
 * is free. Names taken from a work file are not repaired but refused, since
 * `extraction_destinations` fails as a whole on the first one that `plain_file_name` rejects.
 * Nothing is written or reserved here, so a free name is free only at the moment of the test.
 */
#include "jobs/output_names.h"

#include <algorithm>
#include <array>
#include <system_error>

#include "zelphar/text_format.h"
#include "zelphar/tpk_catalog.h"
#include "zelphar/txt_save.h"
#include "zelphar/utf8.h"

namespace zelphar {

namespace {

// The longest file name the common file systems take, in bytes.
constexpr size_t kMaxFileNameBytes = 255;

}  // namespace

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kReservedChars = "/\\:*?\"<>|";
constexpr std::array<std::string_view, 6> kDeviceStems = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
constexpr std::array<std::string_view, 2> kNumberedDevices = {"COM", "LPT"};

// Free when nothing is there, a dangling link included; untestable counts as free.
bool name_taken(const fs::path& p) {
  std::error_code ec;
  // This looks at the link itself and not its target, so a link that points nowhere still occupies
  // its name.
  const fs::file_status st = fs::symlink_status(p, ec);
  if (ec) return false;
  return st.type() != fs::file_type::not_found;
}

std::string upper_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// Windows opens these devices whatever extension follows (COM1.txt is COM1).
bool is_device_name(std::string_view name) {
  // The stem ends at the first dot and loses trailing spaces, so "con .txt" becomes "CON" and is
  // caught.
  std::string stem = upper_ascii(name.substr(0, name.find('.')));
  while (!stem.empty() && (stem.back() == ' ' || stem.back() == '.')) stem.pop_back();
  for (std::string_view d : kDeviceStems) {
    if (stem == d) return true;
  }
  for (std::string_view d : kNumberedDevices) {
    // Exactly one digit must follow: "lpt1.txt" is a device, "COM10" is not.
    if (stem.size() == 4 && stem.compare(0, 3, d) == 0 && stem[3] >= '0' && stem[3] <= '9') return true;
  }
  return false;
}

bool plain_file_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    // The unsigned value matters: bytes of multi-byte characters are 0x80 or more and would be
    // negative in a signed char, below 0x20.
    if (u < 0x20 || u == 0x7F || kReservedChars.find(c) != std::string_view::npos) return false;
  }
  // Windows drops trailing dots and spaces, so "a.txt." would land on "a.txt".
  if (name.back() == '.' || name.back() == ' ') return false;
  if (is_device_name(name)) return false;
  const fs::path p = utf8_path(name);
  return !p.has_root_path() && p.has_filename() && p.filename() == p && p.parent_path().empty();
}

}  // namespace

// Replaces byte for byte, so the length stays the same. Different names can meet, as "a/b" and
// "a:b" both give "a_b"; the numbering in `export_file_path` keeps their files apart.
std::string sanitize_file_name(std::string_view name) {
  std::string out(name);
  // Control characters too: a class name is read from a file beside the cloud.
  std::replace_if(
      out.begin(), out.end(),
      [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F || kReservedChars.find(c) != std::string_view::npos;
      },
      '_');
  return out;
}

namespace {

std::string fit_class_part(std::string name, size_t stem_bytes) {
  // "{stem}_{name}_{n}.{ext}" within the file system's limit, cut between characters.
  const size_t fixed = stem_bytes + 2 + std::to_string(kMaxExportNameNumber).size() + 4;
  // The test avoids unsigned wrap-around. A 10-byte stem fixes 10 + 2 + 6 + 4 = 22 bytes and
  // leaves 233, so a name of 3-byte characters is cut at 231; from a 243-byte stem on, the class
  // part becomes empty.
  const size_t room = fixed < kMaxFileNameBytes ? kMaxFileNameBytes - fixed : 0;
  if (name.size() <= room) return name;
  size_t cut = 0;
  for (size_t i = 0; i < name.size();) {
    // At least one byte per step, so the loop advances even if the sequence length is 0.
    const size_t next = i + std::max<size_t>(1, utf8_sequence_length(name, i));
    if (next > room) break;
    cut = i = next;
  }
  name.resize(cut);
  return name;
}

}  // namespace

Result<fs::path> export_file_path(const fs::path& folder, std::string_view stem, std::string_view class_name,
                                  bool text, std::span<const fs::path> chosen) {
  const std::string name = fit_class_part(sanitize_file_name(utf8_lossy(class_name)), stem.size());
  const char* ext = text ? "txt" : "laz";
  fs::path candidate = folder / utf8_path(format_text("{}_{}.{}", stem, name, ext));
  const auto taken = [chosen](const fs::path& p) {
    const std::string name = path_utf8(p.filename());
    return name_taken(p) || std::any_of(chosen.begin(), chosen.end(), [&name](const fs::path& c) {
             return same_file_name(path_utf8(c.filename()), name);
           });
  };
  // The limit is tested only after a name proved taken, so number 100000 itself is still tried.
  for (uint64_t n = 2; taken(candidate); ++n) {
    if (n > kMaxExportNameNumber) return Error{kExportNamesUsedText};
    candidate = folder / utf8_path(format_text("{}_{}_{}.{}", stem, name, n, ext));
  }
  return candidate;
}

// The result is as long as `classes`, and points past the shorter list stay 0: classes 2, 5, 2
// with flags 1, 1 and code 2 give 1, 0, 0.
Result<std::vector<uint8_t>> class_export_selection(std::span<const uint8_t> classes,
                                                    std::span<const uint8_t> range_flags, uint8_t code) {
  std::vector<uint8_t> selected(classes.size(), 0);
  const size_t n = std::min(classes.size(), range_flags.size());
  bool any = false;
  for (size_t i = 0; i < n; ++i) {
    const bool take = range_flags[i] == 1 && classes[i] == code;
    selected[i] = take;
    any = any || take;
  }
  if (!any) return Error{kSaveNothingText};
  return selected;
}

Result<std::vector<fs::path>> extraction_destinations(const fs::path& folder,
                                                      std::span<const std::string> names) {
  std::vector<fs::path> out;
  out.reserve(names.size());
  for (const std::string& name : names) {
    if (!plain_file_name(name)) return Error{kBadExtractNameText};
    out.push_back(folder / utf8_path(name));
  }
  return out;
}

}  // namespace zelphar
