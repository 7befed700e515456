#pragma once
// Takes the first LAS or LAZ file out of a ZIP archive (stored or deflate entries; no
// ZIP64, no encryption). Only the end record, the central directory and the one entry are
// read. Member names never choose where the file goes: only a cleaned last component is
// used, inside the destination folder, so "../../x.las" becomes x.las there; links are
// passed over.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "zelphar/result.h"

namespace zelphar {

inline constexpr uint64_t kZipTailBytes = 66'000;
inline constexpr uint64_t kMaxZipDirectoryBytes = 64u << 20;
inline constexpr size_t kZipCopyPiece = 1u << 20;

// Fraction done (0..1); false cancels ("中断しました").
using FractionProgress = std::function<bool(float fraction)>;

struct ZipEntryInfo {
  uint16_t flags = 0;
  uint16_t method = 0;
  uint32_t crc32 = 0;
  uint32_t compressed_size = 0;
  uint32_t uncompressed_size = 0;
  uint32_t local_header_offset = 0;
};

// The entry's file name as used: UTF-8 decoded lossily, the part after the last '/' or
// '\', trimmed, without control characters and <>:"|?*. Empty when nothing usable is left.
std::string sanitize_zip_entry_name(std::string_view raw_name);

// "作業用の場所を作れませんでした: {}".
std::string work_folder_error(const std::string& io_text);

// A fresh folder private to this user (mode 0700, unpredictable name) inside `parent`,
// for the extraction job to pass as the destination.
Result<std::filesystem::path> create_zip_work_folder(const std::filesystem::path& parent);

// Copies the entry's data (starting at data_offset of the open archive) into a new file at
// `output`, checking size and CRC-32; no file is left at `output` after a failure.
Status inflate_zip_entry(int archive_fd, uint64_t data_offset, const ZipEntryInfo& entry,
                         const std::filesystem::path& output, const FractionProgress& progress);

// The path of the extracted file inside destination_folder, or the error text.
Result<std::filesystem::path> extract_las_from_zip(const std::filesystem::path& archive,
                                                   const std::filesystem::path& destination_folder,
                                                   const FractionProgress& progress);

}  // namespace zelphar
