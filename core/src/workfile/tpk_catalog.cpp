/*
 * Checks the names of files embedded in a work file and reads the catalogue that lists them at the
 * end of that file. read_catalog starts at work.catalog_offset, which must be set beforehand, and
 * steps from entry to entry to the exact end of the file, skipping the embedded contents. Names
 * pass check_embedded_name, then catalog_has_name against the entries read so far. The digests
 * stored with the entries are chained into the fingerprint; the contents are not hashed here.
 */
#include "zelphar/tpk_catalog.h"

#include <array>
#include <cstring>

#include "os/files.h"
#include "zelphar/utf8.h"

namespace zelphar {

namespace {

constexpr std::array<std::string_view, 26> kDeviceNames = {
    "CON",  "PRN",  "AUX",  "NUL",  "COM0", "COM1", "COM2",   "COM3",   "COM4",
    "COM5", "COM6", "COM7", "COM8", "COM9", "LPT0", "LPT1",   "LPT2",   "LPT3",
    "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9", "CONIN$", "CONOUT$"};

// Simple case folding of the scripts file names commonly use: ASCII, Latin-1, Greek,
// Cyrillic and the full-width Latin letters of Japanese text.
char32_t fold_case(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 0x20;
  // 0xD7 lies among the capitals but is the multiplication sign, which has no lower case.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 0x20;
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  if (c >= 0xFF21 && c <= 0xFF3A) return c + 0x20;
  return c;
}

bool read_at(int fd, uint64_t offset, void* dst, size_t n, Status& failure) {
  size_t got = 0;
  std::string error;
  if (!zos::read_at(fd, offset, dst, n, got, error)) {
    failure = Error{error};
    return false;
  }
  if (got < n) {
    failure = Error{kCatalogText};
    return false;
  }
  return true;
}

}  // namespace

Status check_embedded_name(std::string_view name) {
  const Error bad{kEmbeddedNameText};
  if (name.empty() || name.size() > kMaxNameBytes) return bad;
  for (size_t i = 0; i < name.size();) {
    // utf8_next moves i past the character it returns, so the loop has no step of its own.
    const char32_t c = utf8_next(name, i);
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return bad;
    if (std::u32string_view(U"\"*/:<>?\\|").find(c) != std::u32string_view::npos) return bad;
  }
  if (name.back() == '.' || name.back() == ' ') return bad;
  // Windows takes a device name with any extension as the device, so only the part before the
  // first dot counts: "con .txt" gives "con ", then "CON", and is refused.
  std::string stem(name.substr(0, name.find('.')));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  for (char& ch : stem)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 0x20);
  for (std::string_view device : kDeviceNames)
    if (stem == device) return bad;
  return {};
}

bool same_file_name(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size())
    if (fold_case(utf8_next(a, i)) != fold_case(utf8_next(b, j))) return false;
  // Both must end together; otherwise "plan" would equal "plan.txt".
  return i == a.size() && j == b.size();
}

bool catalog_has_name(const std::vector<WorkFileCatalogEntry>& entries, std::string_view name) {
  for (const WorkFileCatalogEntry& e : entries)
    if (same_file_name(e.name, name)) return true;
  return false;
}

std::string fingerprint_hex(uint64_t fingerprint) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(16, '0');
  for (int i = 15; i >= 0; --i, fingerprint >>= 4) out[static_cast<size_t>(i)] = kDigits[fingerprint & 15];
  return out;
}

Status read_catalog(int fd, uint64_t size, uint64_t hash, WorkFile& work) {
  // A failure below leaves the catalogue empty and the fingerprint at the hash passed in.
  work.catalog.clear();
  work.fingerprint = hash;
  uint64_t p = work.catalog_offset;
  if (p == size) return {};  // saved without a catalogue
  if (p > size || size - p < 4) return Error{kCatalogText};
  Status failure;
  uint32_t count = 0;
  if (!read_at(fd, p, &count, 4, failure)) return failure;
  if (count > kMaxEmbeddedFiles) return Error{kTooManyEmbeddedText};
  p += 4;
  std::vector<WorkFileCatalogEntry> entries;
  for (uint32_t k = 0; k < count; ++k) {
    uint32_t n = 0;
    if (p > size || size - p < 4) return Error{kCatalogText};
    if (!read_at(fd, p, &n, 4, failure)) return failure;
    if (n > kMaxNameBytes || size - p < uint64_t{n} + 12) return Error{kCatalogText};
    std::vector<uint8_t> raw(n);
    uint64_t length = 0;
    if (!read_at(fd, p + 4, raw.data(), n, failure) || !read_at(fd, p + 4 + n, &length, 8, failure))
      return failure;
    // Each subtraction relies on the test before it, so none can wrap below zero; the last one
    // keeps 8 bytes for the digest.
    if (length > size || size - p - 12 - n < length || size - p - 12 - n - length < 8)
      return Error{kCatalogText};
    std::string name = utf8_lossy(raw);
    if (auto s = check_embedded_name(name); !s.ok()) return s;
    if (catalog_has_name(entries, name)) return Error{kCatalogDuplicateText};
    uint8_t digest[8];
    if (!read_at(fd, p + 12 + n + length, digest, 8, failure)) return failure;
    hash = fnv1a64({reinterpret_cast<const uint8_t*>(name.data()), name.size()}, hash);
    hash = fnv1a64({reinterpret_cast<const uint8_t*>(&length), 8}, hash);
    hash = fnv1a64(digest, hash);
    // The content starts after the 4-byte name length, the name and the 8-byte content length:
    // with n = 5 it is at p + 17, and the next entry at p + 25 + length.
    entries.push_back({std::move(name), p + 12 + n, length});
    p += 20 + uint64_t{n} + length;
  }
  // Whatever follows the last entry is no part of a work file.
  if (p != size) return Error{kCatalogText};
  work.catalog = std::move(entries);
  work.fingerprint = hash;
  return {};
}

}  // namespace zelphar
