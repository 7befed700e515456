#include "zelphar/tpk_read.h"

#include <cstring>

#include "base/memory.h"
#include "io/input_file.h"
#include "os/private_folder.h"
#include "zelphar/safe_publish.h"
#include "zelphar/text_format.h"
#include "zelphar/tpk_catalog.h"
#include "zelphar/tpk_write.h"
#include "zelphar/utf8.h"

namespace zelphar {

namespace fs = std::filesystem;

namespace {

// Reads exactly n bytes at offset; a short file is the truncation error.
Status read_exact_at(int fd, uint64_t offset, uint8_t* p, size_t n) {
  size_t got = 0;
  std::string error;
  if (!zos::read_at(fd, offset, p, n, got, error)) return Error{error};
  if (got < n) return Error{kTpkTruncatedText};
  return {};
}

bool is_link(const fs::path& p) {
  return zos::query_path(path_utf8(p), false).kind == zos::EntryKind::Link;
}

fs::path folder_of(const fs::path& p) {
  return p.parent_path().empty() ? fs::path(".") : p.parent_path();
}

// Hashes `length` bytes at `offset` of fd in 8 MiB pieces, reporting progress.
Result<uint64_t> hash_range(int fd, uint64_t offset, uint64_t length, std::vector<uint8_t>& piece,
                            const ByteProgress& progress) {
  uint64_t digest = kFnvOffsetBasis, done = 0;
  while (done < length) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(length - done, piece.size()));
    if (auto s = read_exact_at(fd, offset + done, piece.data(), n); !s.ok()) return s.err();
    digest = fnv1a64({piece.data(), n}, digest);
    done += n;
    if (progress && !progress(done)) return Error{kWorkFileCancelledText};
  }
  return digest;
}

Result<uint64_t> stored_digest(int work_fd, const WorkFileCatalogEntry& entry) {
  uint8_t b[8];
  if (auto s = read_exact_at(work_fd, entry.data_offset + entry.data_length, b, 8); !s.ok()) return s.err();
  uint64_t v = 0;
  std::memcpy(&v, b, 8);
  return v;
}

enum class Existing { None, Same, Different };

// Whether the destination already holds exactly this entry: a regular file (links are not
// followed) with its length and digest.
Result<Existing> check_existing(const fs::path& destination, uint64_t length, uint64_t digest,
                                std::vector<uint8_t>& piece, const ByteProgress& progress) {
  const std::string p = path_utf8(destination);
  const zos::EntryInfo there = zos::query_path(p, false);
  if (there.kind == zos::EntryKind::Missing) return Existing::None;
  if (there.kind != zos::EntryKind::Regular || there.size != length) return Existing::Different;
  std::string error;
  std::optional<zos::File> file = zos::open_for_reading(p, error, false);
  if (!file || zos::query_open(file->fd()).size != length) return Existing::Different;
  auto h = hash_range(file->fd(), 0, length, piece, progress);
  if (!h.ok()) {
    if (h.err().text == kWorkFileCancelledText) return h.err();
    return Existing::Different;
  }
  return *h == digest ? Existing::Same : Existing::Different;
}

Status copy_embedded_checked(int work_fd, const WorkFileCatalogEntry& entry, const NewFileSink& out,
                             uint64_t digest, std::vector<uint8_t>& piece, const ByteProgress& progress) {
  uint64_t hash = kFnvOffsetBasis, done = 0;
  while (done < entry.data_length) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(entry.data_length - done, piece.size()));
    if (auto s = read_exact_at(work_fd, entry.data_offset + done, piece.data(), n); !s.ok()) return s;
    hash = fnv1a64({piece.data(), n}, hash);
    if (auto s = out.write(piece.data(), n); !s.ok()) return s;
    done += n;
    if (!progress(done)) return Error{kWorkFileCancelledText};
  }
  if (hash != digest) return Error{kExtractDigestText};
  return {};
}

}  // namespace

Result<WorkFile> read_work_file(const fs::path& path) {
  Result<zos::File> file = open_input_file(path);
  if (!file) {
    if (file.err().text == kInputIsFolderText || file.err().text == kInputNotFileText)
      return Error{kTpkNotWorkFileText};
    return file.err();
  }
  const int fd = file->fd();
  const uint64_t size = zos::query_open(fd).size;

  uint8_t header[kTpkHeaderSize] = {};
  size_t got = 0;
  std::string error;
  if (!zos::read_at(fd, 0, header, sizeof header, got, error)) return Error{error};
  uint32_t magic = 0, version = 0;
  std::memcpy(&magic, header, 4);
  std::memcpy(&version, header + 4, 4);
  if (got < 8 || magic != kTpkMagic) return Error{kTpkNotWorkFileText};
  uint64_t image_size = size;
  if (version < 3) {
    if (size > kMaxBodyLength) return Error{kWorkFileTooLargeText};
  } else {
    if (got < kTpkHeaderSize) return Error{kTpkTruncatedText};
    uint64_t length = 0;
    std::memcpy(&length, header + 8, 8);
    if (length > kMaxBodyLength || length > size - kTpkHeaderSize) return Error{kTpkBodySizeText};
    image_size = kTpkHeaderSize + length;
  }

  std::vector<uint8_t> image;
  if (!reserve_checked(image, image_size).ok()) return Error{kWorkFileMemoryText};
  image.resize(static_cast<size_t>(image_size));
  if (auto s = read_exact_at(fd, 0, image.data(), image.size()); !s.ok()) return s.err();

  auto work = parse_work_file_body(image);
  if (!work.ok()) return work;
  const uint64_t hash = fnv1a64(image);
  if (version < 3) {
    work->fingerprint = hash;
    return work;
  }
  if (auto s = read_catalog(fd, size, hash, *work); !s.ok()) return s.err();
  return work;
}

Status create_private_folder(const fs::path& folder, bool require_private) {
  const std::string p = path_utf8(folder);
  const bool made = zos::create_private_folder(p);
  if (made && (!require_private || zos::is_closed_folder(p))) return {};
  const zos::EntryKind kind = zos::query_path(p, false).kind;
  if (kind == zos::EntryKind::Missing) return Error{zos::last_error_text()};
  if (!require_private && kind == zos::EntryKind::Folder) return {};
  return Error{format_text(kExtractFolderText, path_utf8(folder))};
}

Result<fs::path> prepare_extraction_folder(const fs::path& parent, uint64_t fingerprint) {
  const fs::path folder = parent / fingerprint_hex(fingerprint);
  if (is_link(folder)) return Error{format_text(kExtractFolderText, folder.string())};
  if (auto s = create_private_folder(folder, true); !s.ok()) return s.err();
  return folder;
}

Status extract_embedded_file(const fs::path& work_path, const WorkFileCatalogEntry& entry,
                             const fs::path& destination, const ByteProgress& progress) {
  if (auto s = check_embedded_name(entry.name); !s.ok()) return s;
  const fs::path folder = folder_of(destination);
  if (is_link(folder) || is_link(destination)) return Error{kExtractLinkText};

  Result<zos::File> work_file = open_input_file(work_path);
  if (!work_file) return work_file.err();
  const int work_fd = work_file->fd();
  auto digest = stored_digest(work_fd, entry);
  if (!digest.ok()) return digest.err();
  std::vector<uint8_t> piece(kTpkCopyPiece, 0);

  // Already extracted in this run: use it only when it is this very file.
  auto existing = check_existing(destination, entry.data_length, *digest, piece, progress);
  if (!existing.ok()) return existing.err();
  if (*existing == Existing::Same) {
    if (!progress(entry.data_length)) return Error{kWorkFileCancelledText};
    return {};
  }
  if (*existing == Existing::Different)
    return Error{format_text(kExtractOtherFileText, destination.string())};

  if (auto s = create_private_folder(folder, false); !s.ok()) return s;
  if (is_link(folder)) return Error{kExtractLinkText};

  // Another extraction of the same entry may win the race: fine if it is the same file.
  const NewFileOptions options{.temp_extension = "ex",
                               .exists_text = format_text(kExtractOtherFileText, destination.string()),
                               .existing_will_do = [&] {
                                 auto again =
                                     check_existing(destination, entry.data_length, *digest, piece, nullptr);
                                 return again.ok() && *again == Existing::Same;
                               }};
  return write_new_file(destination, options, [&](const NewFileSink& out) {
    return copy_embedded_checked(work_fd, entry, out, *digest, piece, progress);
  });
}

}  // namespace zelphar
