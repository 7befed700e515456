/*
 * Reads and writes small settings files in the home folder, one file per setting. Each load finds
 * the path, reads the text and hands it to a parser that works on strings alone; a missing or
 * unreadable file or value falls back to a default. Saves turn the value into text and go through
 * write_settings_file, which replaces the file in one step. Two settings are switched off by
 * removing their file. Files that must be read whole pass through read_file_limited, while the
 * theme and the view toggles need only the first bytes.
 */
#include "shell/settings.h"

#include <cctype>
#include <cstdlib>

#include "os/files.h"
#include "os/folders.h"
#include "zelphar/safe_publish.h"
#include "zelphar/utf8.h"

namespace zelphar {
namespace {

// Must hold the longest text that peek_file's callers expect: "light" and "0 0 0" are five bytes
// each.
constexpr size_t kPeekBytes = 16;

// Without a home folder there is no path; loads then give their defaults and saves report failure
// or do nothing.
std::optional<std::string> settings_path(const char* name) {
  const auto home = home_dir();
  if (!home) return std::nullopt;
  return zos::join_path(*home, name);
}

// A folder or a link at a settings path counts as missing when read and refuses writes.
bool folder_or_link(const std::string& path) {
  const zos::EntryKind kind = zos::query_path(path, false).kind;
  return kind == zos::EntryKind::Folder || kind == zos::EntryKind::Link;
}

// The link itself is looked at, so a link whose target is gone still counts as present.
bool entry_present(const std::string& path) {
  return zos::query_path(path, false).kind != zos::EntryKind::Missing;
}

std::string trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

// Runs of white space count as one separator, so no empty pieces come out.
std::vector<std::string> split_white(const std::string& s) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    size_t j = i;
    while (j < s.size() && !std::isspace(static_cast<unsigned char>(s[j]))) ++j;
    if (j > i) out.push_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

// Unsigned decimal with an optional leading "+"; none on anything else or overflow.
std::optional<uint64_t> parse_unsigned(const std::string& s, uint64_t max) {
  size_t i = s.empty() || s[0] != '+' ? 0 : 1;
  // Catches both the empty text and a lone "+".
  if (i == s.size()) return std::nullopt;
  uint64_t v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    const uint64_t d = static_cast<uint64_t>(s[i] - '0');
    // Tests before multiplying, so v cannot overflow. With max 255 and v = 25, a 5 passes because
    // (255 - 5) / 10 is 25, while a 6 gives 24 and is refused. max must be at least 9, or the
    // subtraction would wrap.
    if (v > (max - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

// The first bytes of a file, invalid UTF-8 replaced.
std::optional<std::string> peek_file(const std::string& path) {
  if (folder_or_link(path)) return std::nullopt;
  std::string err;
  const std::optional<zos::File> file = zos::open_for_reading(path, err, false);
  if (!file) return std::nullopt;
  char buf[kPeekBytes];
  size_t got = 0;
  if (!zos::read_some(file->fd(), buf, sizeof(buf), got, err)) return std::nullopt;
  return utf8_lossy(std::string_view(buf, got));
}

// Writes the whole text to a new temporary file beside the settings file and renames
// it over the old one, so the file is always either the old or the new content.
bool write_settings_file(const std::optional<std::string>& path, const std::string& text) {
  // Checked first because the rename would otherwise put a plain file in place of a link.
  if (!path || folder_or_link(*path)) return false;
  return write_new_file(utf8_path(*path), {.temp_extension = "tmp", .replace = true, .private_file = true},
                        text)
      .ok();
}

}  // namespace

// Reads a regular file whole, up to limit bytes, and accepts only valid UTF-8. Links are followed
// here, so callers that refuse them test the path beforehand.
Result<std::string> read_file_limited(const std::string& path, uint64_t limit) {
  const zos::EntryKind kind = zos::query_path(path, true).kind;
  if (kind == zos::EntryKind::Missing) return error("ファイルを開けません");
  if (kind != zos::EntryKind::Regular) return error("ファイルを読めません");
  std::string err;
  const std::optional<zos::File> file = zos::open_for_reading(path, err);
  if (!file) return error("ファイルを開けません");
  // Asked again on the open file, since the path may have come to name something else after the
  // first query. The size used below thus belongs to the file being read.
  const zos::EntryInfo info = zos::query_open(file->fd());
  if (info.kind != zos::EntryKind::Regular) return error("ファイルを読めません");
  if (info.size > limit) return error(kFileTooLargeText);
  // The buffer keeps this size, so bytes appended during the read are left out and the limit
  // holds.
  std::string text(static_cast<size_t>(info.size), '\0');
  size_t done = 0;
  while (done < text.size()) {
    size_t got = 0;
    if (!zos::read_some(file->fd(), text.data() + done, text.size() - done, got, err) || got == 0) break;
    done += got;
  }
  text.resize(done);  // a file that shrank meanwhile gives what was there
  if (!utf8_valid(text)) return error("文字コードがUTF-8ではありません");
  return text;
}

std::optional<std::string> home_dir() {
  return zos::home_folder();
}
std::optional<std::string> theme_file_path() {
  return settings_path(".zelphar_theme");
}
std::optional<std::string> view_file_path() {
  return settings_path(".zelphar_view");
}
std::optional<std::string> nolayers_file_path() {
  return settings_path(".zelphar_nolayers");
}
std::optional<std::string> tmp_file_path() {
  return settings_path(".zelphar_tmp");
}
std::optional<std::string> zoom_file_path() {
  return settings_path(".zelphar_zoom");
}
std::optional<std::string> crs_file_path() {
  return settings_path(".zelphar_crs");
}
std::optional<std::string> text_roles_file_path() {
  return settings_path(".zelphar_txtroles");
}

// Surrounding white space is ignored, but the case counts: "dark\n" is dark, "Dark" is not.
bool parse_theme_is_dark(const std::string& first_bytes) {
  return trim(first_bytes) == "dark";
}

bool load_theme_is_dark() {
  const auto path = theme_file_path();
  if (!path) return false;
  const auto text = peek_file(*path);
  return text && parse_theme_is_dark(*text);
}

bool save_theme(bool dark) {
  return write_settings_file(theme_file_path(), dark ? "dark" : "light");
}

// The flags are matched by position, and anything but "0" means on. "1 0" sets the first two and
// leaves the third at its default.
ViewToggles parse_view_toggles(const std::string& first_bytes) {
  const auto pieces = split_white(first_bytes);
  ViewToggles t;
  bool* flags[3] = {&t.axis_arrows, &t.view_buttons, &t.right_column};
  for (size_t i = 0; i < 3 && i < pieces.size(); ++i) *flags[i] = pieces[i] != "0";
  return t;
}

ViewToggles load_view_toggles() {
  const auto path = view_file_path();
  if (!path) return {};
  const auto text = peek_file(*path);
  return text ? parse_view_toggles(*text) : ViewToggles{};
}

// Writes the flags in the order parse_view_toggles reads them.
bool save_view_toggles(const ViewToggles& t) {
  auto bit = [](bool b) { return b ? "1" : "0"; };
  return write_settings_file(view_file_path(), std::string(bit(t.axis_arrows)) + " " + bit(t.view_buttons) +
                                                   " " + bit(t.right_column));
}

// Only the presence of the file matters; its content is not read.
bool nolayers_file_present() {
  const auto path = nolayers_file_path();
  return path && entry_present(*path);
}

// On writes the file and off removes it. Off with no file there already counts as success.
bool save_nolayers(bool on) {
  const auto path = nolayers_file_path();
  if (!path || folder_or_link(*path)) return false;
  if (on) return write_settings_file(path, "1");
  return !entry_present(*path) || zos::remove_file(*path);
}

// Gives a folder only if the stored text is an absolute path to a folder that exists now, so a
// setting whose folder has since been deleted is ignored.
std::optional<std::string> load_temp_folder_setting() {
  const auto path = tmp_file_path();
  if (!path || folder_or_link(*path)) return std::nullopt;
  const auto text = read_file_limited(*path, kSettingsReadLimit);
  if (!text) return std::nullopt;
  const std::string folder = trim(*text);
  if (!zos::is_absolute_path(folder)) return std::nullopt;  // "C:\…" on Windows, "/…" elsewhere
  if (zos::query_path(folder, false).kind != zos::EntryKind::Folder) return std::nullopt;  // links refused
  return folder;
}

// No folder means removing the setting.
bool save_temp_folder_setting(const std::optional<std::string>& folder) {
  const auto path = tmp_file_path();
  if (!path || folder_or_link(*path)) return false;
  // Invalid UTF-8 is replaced before writing, because read_file_limited would reject the whole
  // file on loading.
  if (folder) return write_settings_file(path, utf8_lossy(*folder));
  return !entry_present(*path) || zos::remove_file(*path);
}

// Levels run from 0 to 4 and are matched by position. A bad piece keeps that level's default
// without shifting the others: "3 9 1" sets zoom to 3 and pan to 1 and leaves rotation alone.
MouseSpeeds parse_mouse_speeds(const std::string& text) {
  const auto pieces = split_white(text);
  MouseSpeeds s;
  uint32_t* levels[3] = {&s.zoom, &s.rotation, &s.pan};
  for (size_t i = 0; i < 3 && i < pieces.size(); ++i) {
    const auto v = parse_unsigned(pieces[i], UINT64_MAX);
    if (v && *v < 5) *levels[i] = static_cast<uint32_t>(*v);
  }
  return s;
}

MouseSpeeds load_mouse_speeds() {
  const auto path = zoom_file_path();
  if (!path) return {};
  const auto text = read_file_limited(*path, kSettingsReadLimit);
  return text ? parse_mouse_speeds(*text) : MouseSpeeds{};
}

// The result is dropped, so a failed save goes unreported.
void save_mouse_speeds(const MouseSpeeds& s) {
  (void)write_settings_file(zoom_file_path(), std::to_string(s.zoom) + " " + std::to_string(s.rotation) +
                                                  " " + std::to_string(s.pan));
}

// Accepts 0 to 19 and turns everything else into 0: "9\n" gives 9, while "20", "300" and "x" give
// 0.
uint8_t parse_plane_zone(const std::string& text) {
  const auto v = parse_unsigned(trim(text), 255);
  return v && *v < 20 ? static_cast<uint8_t>(*v) : 0;
}

uint8_t load_plane_zone() {
  const auto path = crs_file_path();
  if (!path) return 0;
  const auto text = read_file_limited(*path, kSettingsReadLimit);
  return text ? parse_plane_zone(*text) : 0;
}

void save_plane_zone(uint8_t zone) {
  (void)write_settings_file(crs_file_path(), std::to_string(zone));
}

// Splits at commas and keeps the numbers 0 to 7. Other pieces add nothing, so "1,9,3" gives {1,
// 3}. If no number is left the result is none, not an empty list.
std::optional<std::vector<uint8_t>> parse_text_column_roles(const std::string& text) {
  const std::string all = trim(text);
  std::vector<uint8_t> roles;
  size_t start = 0;
  // The <= lets an empty last piece through, and the step past the final comma position ends the
  // loop.
  while (start <= all.size()) {
    size_t comma = all.find(',', start);
    if (comma == std::string::npos) comma = all.size();
    const auto v = parse_unsigned(all.substr(start, comma - start), 255);
    if (v && *v < 8) roles.push_back(static_cast<uint8_t>(*v));
    start = comma + 1;
  }
  if (roles.empty()) return std::nullopt;
  return roles;
}

std::optional<std::vector<uint8_t>> load_text_column_roles() {
  const auto path = text_roles_file_path();
  if (!path) return std::nullopt;
  const auto text = read_file_limited(*path, kSettingsReadLimit);
  return text ? parse_text_column_roles(*text) : std::nullopt;
}

// An empty list writes an empty text, which loads again as none.
void save_text_column_roles(const std::vector<uint8_t>& roles) {
  std::string text;
  for (size_t i = 0; i < roles.size(); ++i) {
    if (i) text += ',';
    text += std::to_string(roles[i]);
  }
  (void)write_settings_file(text_roles_file_path(), text);
}

// Brings the number into 1000 to 1,000,000: "500" gives 1000, "250000" stays, "9999999" gives
// 1,000,000. A null, unreadable or overflowing text gives the upper bound.
uint64_t parse_max_edges(const char* text) {
  constexpr uint64_t kLow = 1000, kHigh = 1'000'000;
  if (text == nullptr) return kHigh;
  const auto v = parse_unsigned(text, UINT64_MAX);
  if (!v) return kHigh;
  if (*v < kLow) return kLow;
  return *v >= kHigh ? kHigh : *v;
}

}  // namespace zelphar
