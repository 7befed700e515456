/*
 * Unpacks the first LAS or LAZ entry of a zip into a folder. extract_las_from_zip works from the
 * end of the archive: the end record locates the central directory, the directory gives the entry,
 * and the entry's local header shows where its data begins. inflate_zip_entry then has copy_entry
 * pull the data through an EntryReader into a new file, comparing size and checksum with the
 * directory's values. Offsets and lengths come from the archive itself, so they are tested against
 * the file or directory size before the data they describe is used.
 */
#include "zelphar/zip_io.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "io/input_file.h"
#include "os/private_folder.h"
#include "zelphar/safe_publish.h"
#include "zelphar/text_format.h"
#include "zelphar/tpk_format.h"
#include "zelphar/tpk_read.h"
#include "zelphar/utf8.h"

namespace zelphar {

namespace fs = std::filesystem;

namespace {

// Signatures are compared as little-endian numbers: this one stands in the file as the bytes 50 4b
// 05 06.
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kLocalSignature = 0x04034b50;
// These sizes cover only the fixed part of each record; names, extra fields and comments follow
// it.
constexpr size_t kEndRecordSize = 22;
constexpr size_t kCentralHeaderSize = 46;
constexpr size_t kLocalHeaderSize = 30;

constexpr const char* kOpenText = "zipを開けませんでした: {}";
constexpr const char* kNotZipText = "zipではありません";
constexpr const char* kNoDirectoryText = "zipの目次が見つかりません";
constexpr const char* kZip64Text = "4GBを超えるzipには対応していません";
constexpr const char* kBrokenText = "zipが壊れています";
constexpr const char* kNoLasText = "zipの中に、点群（LAS）が見つかりません";
constexpr const char* kEncryptedText = "パスワード付きのzipには対応していません";
constexpr const char* kMethodText = "対応していない圧縮方式のzipです";
constexpr const char* kEntryTooLargeText = "大きすぎる、または4GBを超えるファイルは取り出せません";
constexpr const char* kCreateOutputText = "取り出し先を作れませんでした: {}";
constexpr const char* kInflateText = "zipの展開に失敗しました: {}";
constexpr const char* kOverSizeText = "zipが壊れています（大きさが合いません）";
constexpr const char* kMismatchText = "zipが壊れています（内容が合いません）";
constexpr const char* kWriteText = "書き込めませんでした（空き容量を確かめてください）: {}";
constexpr const char* kFolderText = "作業用の場所を作れませんでした: {}";
constexpr const char* kDataEndedText = "データが途中で終わっています";

// Building the number byte by byte works at any alignment and on any byte order.
uint16_t le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Reads up to n bytes at offset; returns the count (short only at the end of the file).
Result<size_t> read_at(int fd, uint64_t offset, uint8_t* p, size_t n) {
  // A short read is not an error here, so each caller compares the count with what it asked for.
  size_t got = 0;
  std::string error;
  if (!zos::read_at(fd, offset, p, n, got, error)) return Error{error};
  return got;
}

bool ends_with_point_cloud(const std::string& name) {
  // Without this test the subtraction below would wrap for a short name. Only ASCII letters are
  // lowered, so SCAN.LAZ is accepted.
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return tail == ".las" || tail == ".laz";
}

// A link entry is never used: its data is a target path, not a point cloud.
bool link_entry(uint16_t made_by, uint32_t external_attributes) {
  constexpr uint16_t kMadeByUnix = 3;
  constexpr uint32_t kUnixTypeMask = 0170000, kUnixLinkType = 0120000;
  // For entries made on Unix, the upper half of the attributes is the file mode. 0xA1FF0000 gives
  // mode 0120777, whose type bits are 0120000, a link.
  const uint32_t mode = external_attributes >> 16;
  return (made_by >> 8) == kMadeByUnix && (mode & kUnixTypeMask) == kUnixLinkType;
}

// The entry's directory values, with its name already reduced to a plain file name.
struct ChosenEntry {
  ZipEntryInfo info;
  std::string name;
};

// Walks the directory from its start and returns the first entry that fits, so later point clouds
// in the same zip are ignored.
Result<ChosenEntry> find_point_cloud_entry(const std::vector<uint8_t>& dir, uint32_t entries) {
  size_t p = 0;
  for (uint32_t k = 0; k < entries; ++k) {
    // p never passes the end of the directory, because each step forward is checked first, so this
    // subtraction cannot wrap. The size test must precede the signature test, which reads four
    // bytes.
    if (dir.size() - p < kCentralHeaderSize || le32(&dir[p]) != kCentralSignature) return Error{kBrokenText};
    const uint8_t* h = &dir[p];
    const size_t n = le16(h + 28), e = le16(h + 30), c = le16(h + 32);
    if (dir.size() - p - kCentralHeaderSize < n) return Error{kBrokenText};
    const std::string_view raw(reinterpret_cast<const char*>(h + kCentralHeaderSize), n);
    const std::string name = sanitize_zip_entry_name(raw);
    // The tests use the cleaned name, since that is the name the output file will get. Cleaning
    // can leave an empty name or a dot name, which cannot serve as a file.
    if (!name.empty() && name != "." && name != ".." && ends_with_point_cloud(name) &&
        !link_entry(le16(h + 4), le32(h + 38))) {
      ChosenEntry chosen;
      chosen.name = name;
      chosen.info.flags = le16(h + 8);
      chosen.info.method = le16(h + 10);
      chosen.info.crc32 = le32(h + 16);
      chosen.info.compressed_size = le32(h + 20);
      chosen.info.uncompressed_size = le32(h + 24);
      chosen.info.local_header_offset = le32(h + 42);
      return chosen;
    }
    // The extra field and comment of a passed-over entry may run past the directory only
    // when it is the last one; the next header's own check catches the rest.
    p += kCentralHeaderSize + n;
    if (dir.size() - p < e + c) {
      if (k + 1 < entries) return Error{kBrokenText};
      break;
    }
    p += e + c;
  }
  return Error{kNoLasText};
}

// Reads the compressed data in 1 MiB pieces through a raw inflater or unchanged.
class EntryReader {
 public:
  // The descriptor is borrowed and must stay open while the reader is in use. Stored data goes
  // directly into the caller's memory, so only deflated data needs the input buffer.
  EntryReader(int fd, uint64_t offset, uint64_t length, bool deflated)
      : fd_(fd), offset_(offset), left_(length), deflated_(deflated), in_(deflated ? kZipCopyPiece : 0) {
    // Negative window bits select raw deflate, as zip entries have no zlib header. A constructor
    // cannot return an error, so a failure is kept in ok_ for the first read.
    if (deflated_) ok_ = inflateInit2(&z_, -MAX_WBITS) == Z_OK;
  }
  ~EntryReader() {
    if (deflated_ && ok_) inflateEnd(&z_);
  }

  // Bytes produced into out (0 at the end of the data), or the failure's text.
  Result<size_t> read(uint8_t* out, size_t capacity) {
    if (!ok_) return Error{"zlib"};
    if (!deflated_) {
      // Once left_ is 0 this asks for nothing and returns 0, which marks the end for stored data.
      const size_t n = static_cast<size_t>(std::min<uint64_t>(left_, capacity));
      auto got = read_at(fd_, offset_, out, n);
      if (!got.ok()) return got;
      if (*got < n) return Error{kDataEndedText};
      offset_ += n, left_ -= n;
      return n;
    }
    if (ended_) return size_t{0};
    z_.next_out = out;
    z_.avail_out = static_cast<uInt>(capacity);
    // Runs until the output is full or the stream ends, so a result of 0 always means the end and
    // never that more input is needed.
    while (z_.avail_out > 0 && !ended_) {
      // zlib keeps a pointer into in_ between calls, so the buffer is refilled only after its
      // bytes have been used up.
      if (z_.avail_in == 0 && left_ > 0) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(left_, in_.size()));
        auto got = read_at(fd_, offset_, in_.data(), n);
        if (!got.ok()) return got;
        if (*got < n) return Error{kDataEndedText};
        offset_ += n, left_ -= n;
        z_.next_in = in_.data();
        z_.avail_in = static_cast<uInt>(n);
      }
      const uInt before = z_.avail_out;
      const int rc = inflate(&z_, Z_NO_FLUSH);
      if (rc == Z_STREAM_END) {
        ended_ = true;
      } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
        // Z_BUF_ERROR only means that this call could make no progress, so it is not treated as
        // damage; the next branch decides whether input has run out.
        return Error{z_.msg ? z_.msg : "inflate"};
      } else if (z_.avail_in == 0 && left_ == 0 && before == z_.avail_out) {
        return Error{kDataEndedText};  // the data ends before the stream does
      }
    }
    return capacity - z_.avail_out;
  }

 private:
  int fd_;
  uint64_t offset_, left_;
  bool deflated_;
  bool ok_ = true;
  bool ended_ = false;
  z_stream z_{};
  std::vector<uint8_t> in_;
};

Status copy_entry(int archive_fd, uint64_t data_offset, const ZipEntryInfo& entry, const NewFileSink& out,
                  const FractionProgress& progress) {
  EntryReader in(archive_fd, data_offset, entry.compressed_size, entry.method == 8);
  std::vector<uint8_t> piece(kZipCopyPiece);
  uint64_t total = 0;
  uLong crc = crc32(0L, Z_NULL, 0);
  // An empty entry would otherwise divide by zero.
  const double denominator = entry.uncompressed_size ? entry.uncompressed_size : 1.0;
  for (;;) {
    auto got = in.read(piece.data(), piece.size());
    if (!got.ok()) return Error{format_text(kInflateText, got.err().text)};
    if (*got == 0) break;
    total += *got;
    // Checked before the write, so an entry that expands beyond its stated size is stopped at the
    // first piece that exceeds it instead of filling the disk.
    if (total > entry.uncompressed_size) return Error{kOverSizeText};
    crc = crc32(crc, piece.data(), static_cast<uInt>(*got));
    if (auto s = out.write(piece.data(), *got); !s.ok()) return Error{format_text(kWriteText, s.err().text)};
    if (!progress(static_cast<float>(static_cast<double>(total) / denominator))) return Error{kCancelledText};
  }
  // Data that is too short is caught only here, after the reader has reported its end.
  if (total != entry.uncompressed_size || crc != entry.crc32) return Error{kMismatchText};
  return {};
}

}  // namespace

// Reduces an entry name to its last path component without characters that Windows forbids in file
// names: "data\..\scan<1>.las " becomes "scan1.las". The result can be empty or "..", which the
// caller has to reject.
std::string sanitize_zip_entry_name(std::string_view raw) {
  std::string name = utf8_lossy(raw);
  // Both kinds of slash count as separators, whatever system made the zip.
  const size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  const auto space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  };
  while (!name.empty() && space(name.back())) name.pop_back();
  size_t lead = 0;
  while (lead < name.size() && space(name[lead])) ++lead;
  name.erase(0, lead);
  std::string out;
  out.reserve(name.size());
  for (size_t i = 0; i < name.size(); ++i) {
    // Plain char may be signed; without the cast, bytes of multi-byte characters could compare as
    // below 0x20 and be dropped.
    const auto c = static_cast<uint8_t>(name[i]);
    if (c < 0x20 || c == 0x7F ||
        std::string_view("<>:\"|?*").find(static_cast<char>(c)) != std::string_view::npos)
      continue;
    // U+0080..U+009F are C2 80..C2 9F in UTF-8.
    if (c == 0xC2 && i + 1 < name.size() && static_cast<uint8_t>(name[i + 1]) <= 0x9F) {
      // Steps over the second byte of the pair as well, which would be invalid UTF-8 on its own.
      ++i;
      continue;
    }
    out.push_back(static_cast<char>(c));
  }
  return out;
}

std::string work_folder_error(const std::string& io_text) {
  return format_text(kFolderText, io_text);
}

Result<fs::path> create_zip_work_folder(const fs::path& parent) {
  // The folder gets a unique name below parent, so separate extractions do not share one.
  const std::optional<std::string> folder = zos::create_unique_private_folder(path_utf8(parent), "zel_zip_");
  if (!folder) return Error{work_folder_error(zos::last_error_text())};
  return utf8_path(*folder);
}

Status inflate_zip_entry(int archive_fd, uint64_t data_offset, const ZipEntryInfo& entry,
                         const fs::path& output, const FractionProgress& progress) {
  // The copy is put in place only when complete and checked.
  const NewFileOptions options{.temp_extension = "zip",
                               .exists_text = format_text(kCreateOutputText, system_error_text(EEXIST)),
                               .create_format = kCreateOutputText,
                               .finish_format = kWriteText,
                               .publish_format = kCreateOutputText};
  // Any method other than 8 is copied as stored data, so the caller must have refused unsupported
  // methods already.
  return write_new_file(output, options, [&](const NewFileSink& out) {
    return copy_entry(archive_fd, data_offset, entry, out, progress);
  });
}

Result<fs::path> extract_las_from_zip(const fs::path& archive, const fs::path& destination_folder,
                                      const FractionProgress& progress) {
  Result<zos::File> file = open_input_file(archive);
  if (!file) return Error{format_text(kOpenText, file.err().text)};
  const int fd = file->fd();
  const uint64_t size = zos::query_open(fd).size;
  // The end record alone takes 22 bytes. The search below also depends on this, as it subtracts
  // that size from the tail's.
  if (size <= 21) return Error{kNotZipText};

  // A comment of variable length may follow the end record, so a stretch of the file's end is
  // searched instead of one fixed position.
  const uint64_t tail_size = std::min(size, kZipTailBytes);
  std::vector<uint8_t> tail(static_cast<size_t>(tail_size));
  auto got = read_at(fd, size - tail_size, tail.data(), tail.size());
  if (!got.ok()) return got.err();
  if (*got != tail.size()) return Error{kBrokenText};
  size_t end = SIZE_MAX;
  // Starts at the last position where a whole record fits and goes backwards, so the match nearest
  // the end wins. With a tail of 22 bytes only index 0 is tried.
  for (size_t i = tail.size() - kEndRecordSize + 1; i-- > 0;)
    if (le32(&tail[i]) == kEndSignature) {
      end = i;
      break;
    }
  if (end == SIZE_MAX) return Error{kNoDirectoryText};
  const uint8_t* rec = &tail[end];
  const uint16_t entries = le16(rec + 10);
  const uint32_t dir_size = le32(rec + 12), dir_offset = le32(rec + 16);
  // These are the marker values by which a zip says that the real numbers are in its zip64
  // records.
  if (entries == 0xFFFF || dir_size == 0xFFFFFFFF || dir_offset == 0xFFFFFFFF) return Error{kZip64Text};
  // The sum is made in 64 bits so that it cannot wrap, and the size limit applies before the
  // directory's memory is allocated.
  if (uint64_t{dir_offset} + dir_size > size || dir_size > kMaxZipDirectoryBytes) return Error{kBrokenText};

  std::vector<uint8_t> dir(dir_size);
  got = read_at(fd, dir_offset, dir.data(), dir.size());
  if (!got.ok()) return got.err();
  if (*got != dir.size()) return Error{kBrokenText};
  auto chosen = find_point_cloud_entry(dir, entries);
  if (!chosen.ok()) return chosen.err();
  const ZipEntryInfo& info = chosen->info;
  // Bit 0 of the flags marks an encrypted entry.
  if (info.flags & 1) return Error{kEncryptedText};
  if (info.method != 0 && info.method != 8) return Error{kMethodText};
  // The same marker is used in an entry for sizes kept in a zip64 extra field.
  if (info.compressed_size == 0xFFFFFFFF || info.uncompressed_size == 0xFFFFFFFF)
    return Error{kEntryTooLargeText};

  // The local header is needed because its extra field can differ in length from the one in the
  // directory.
  uint8_t local[kLocalHeaderSize];
  got = read_at(fd, info.local_header_offset, local, sizeof local);
  if (!got.ok() || *got != sizeof local || le32(local) != kLocalSignature) return Error{kBrokenText};
  // With the header at 0, a name of 8 bytes and an extra field of 20, the data begins at 58.
  const uint64_t data_offset =
      uint64_t{info.local_header_offset} + kLocalHeaderSize + le16(local + 26) + le16(local + 28);
  // The first comparison keeps the subtraction in the second from wrapping.
  if (data_offset > size || size - data_offset < info.compressed_size) return Error{kBrokenText};

  // The folder is made only after the headers have been checked, so an archive refused above
  // leaves no folder behind.
  if (auto s = create_private_folder(destination_folder, false); !s.ok())
    return Error{work_folder_error(s.err().text)};
  // The cleaned name has no separators, so the file lands directly in the destination folder,
  // whatever path the zip gave.
  const fs::path output = destination_folder / utf8_path(chosen->name);
  if (auto s = inflate_zip_entry(fd, data_offset, info, output, progress); !s.ok()) return s.err();
  return output;
}

}  // namespace zelphar
