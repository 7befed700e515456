#include "zelphar/tpk_read.h"

#include <algorithm>
#include <cstring>

#include "base/memory.h"
#include "hashed_copy.h"
#include "io/input_file.h"
#include "os/private_folder.h"
#include "zelphar/safe_publish.h"
#include "zelphar/text_format.h"
#include "zelphar/tpk_catalog.h"
#include "zelphar/tpk_ext.h"
#include "zelphar/tpk_write.h"
#include "zelphar/utf8.h"

namespace zelphar {

namespace fs = std::filesystem;

namespace {

// The first piece of a body that is read; most bodies fit in it whole.
constexpr uint64_t kFirstBodyPiece = uint64_t{64} << 20;
constexpr size_t kExtTagBytes = 4;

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
  uint64_t done = 0, hash = 0;
  Status copied = copy_hashed(
      piece,
      [&](std::span<uint8_t> buffer, size_t& got) -> Status {
        got = static_cast<size_t>(std::min<uint64_t>(entry.data_length - done, buffer.size()));
        return read_exact_at(work_fd, entry.data_offset + done, buffer.data(), got);
      },
      [&](std::span<const uint8_t> bytes) -> Status {
        if (auto s = out.write(bytes.data(), bytes.size()); !s.ok()) return s;
        done += bytes.size();
        if (!progress(done)) return Error{kWorkFileCancelledText};
        return {};
      },
      hash);
  if (!copied) return copied;
  if (hash != digest) return Error{kExtractDigestText};
  return {};
}

// Texts of a body read only in part: more of it may make them go away.
bool may_need_more(const Error& e) {
  return e.text == kTpkTruncatedText || e.text == kTpkCountText || e.text == kExtTruncatedText ||
         e.text == kExtCountText;
}

// The header and the body into `image`, parsed. The body is read in growing pieces, so
// that bytes which are no sections (a long tail of zeros, say) are refused after the
// first piece instead of being read whole: every byte the header counts must belong to
// a section.
Result<WorkFile> read_body(int fd, uint32_t version, uint64_t body_start, uint64_t body_length,
                           std::vector<uint8_t>& image) {
  uint64_t have = 0, want = std::min(body_length, kFirstBodyPiece);
  for (;;) {
    if (!reserve_checked(image, body_start + want).ok()) return Error{kWorkFileMemoryText};
    image.resize(static_cast<size_t>(body_start + want));
    const uint64_t from = have == 0 ? 0 : body_start + have;
    if (auto s = read_exact_at(fd, from, image.data() + from, static_cast<size_t>(body_start + want - from));
        !s)
      return s.err();
    have = want;
    size_t used = 0;
    Result<WorkFile> work =
        parse_work_file_sections(version, std::span<const uint8_t>(image).subspan(body_start), used);
    const bool whole = have == body_length;
    if (work.ok()) {
      if (used == body_length) return work;
      // A piece may end inside the tag of the last area; more bytes than that after the
      // last section are no part of a body.
      if (whole || have - used >= kExtTagBytes) return Error{kTpkBodySizeText};
    } else if (whole || !may_need_more(work.err())) {
      return work;
    }
    want = std::min(body_length, want * 2);
  }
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
  uint64_t body_start = 8, body_length = size - 8;
  if (version < 3) {
    if (size > kMaxBodyLength) return Error{kWorkFileTooLargeText};
  } else {
    if (got < kTpkHeaderSize) return Error{kTpkTruncatedText};
    std::memcpy(&body_length, header + 8, 8);
    if (body_length > kMaxBodyLength || body_length > size - kTpkHeaderSize) return Error{kTpkBodySizeText};
    body_start = kTpkHeaderSize;
  }

  std::vector<uint8_t> image;
  auto work = read_body(fd, version, body_start, body_length, image);
  if (!work.ok()) return work;
  work->catalog_offset = body_start + body_length;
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
  const fs::path folder = parent / utf8_path(fingerprint_hex(fingerprint));
  if (is_link(folder)) return Error{format_text(kExtractFolderText, path_utf8(folder))};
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
    return Error{format_text(kExtractOtherFileText, path_utf8(destination))};

  if (auto s = create_private_folder(folder, false); !s.ok()) return s;
  if (is_link(folder)) return Error{kExtractLinkText};

  // Another extraction of the same entry may win the race: fine if it is the same file.
  const NewFileOptions options{.temp_extension = "ex",
                               .exists_text = format_text(kExtractOtherFileText, path_utf8(destination)),
                               .to_disk = false,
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
