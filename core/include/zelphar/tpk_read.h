#pragma once
// Opening a work file (header and body read whole and parsed, the catalogue's descriptors
// read and folded into the fingerprint; embedded data left on disk) and extracting one
// embedded file, checked against its digest, without ever replacing a file.

#include <cstdint>
#include <filesystem>
#include <functional>

#include "zelphar/progress.h"
#include "zelphar/result.h"
#include "zelphar/tpk_format.h"

namespace zelphar {

inline constexpr const char* kWorkFileTooLargeText = "ファイルが大きすぎます";
inline constexpr const char* kWorkFileMemoryText = "作業ファイルが大きすぎて、メモリに読めません";
inline constexpr const char* kExtractLinkText = "取り出し先がリンクになっているので、取り出しません";
inline constexpr const char* kExtractDigestText =
    "取り出したファイルの確認用の数字が合いません（作業ファイルが壊れている可能性があります）";
inline constexpr const char* kExtractOtherFileText = "取り出し先に、中身の違うファイルがあります: {}";
inline constexpr const char* kExtractFolderText = "作業の置き場が正しくないので、使えません: {}";

Result<WorkFile> read_work_file(const std::filesystem::path& path);

// Copies one embedded file to `destination`; progress gets the bytes of this entry copied
// (or verified) so far, and false cancels (kWorkFileCancelledText). A file already there counts only when it
// is a regular file with the entry's length and digest; it is never replaced. The copy is
// not waited onto the disk: the destination is in the program's per-run folder, and a
// copy cut short by a crash is never used (that folder goes with its run).
Status extract_embedded_file(const std::filesystem::path& work_path, const WorkFileCatalogEntry& entry,
                             const std::filesystem::path& destination, const ByteProgress& progress);

// Creates `folder` and its missing parents private to this user (mode 0700). An existing
// folder must be a real folder, not a link; with require_private also one of this user
// that nobody else may enter.
Status create_private_folder(const std::filesystem::path& folder, bool require_private);

// The folder named by the fingerprint inside `parent` (the per-process temporary folder),
// created private when missing.
Result<std::filesystem::path> prepare_extraction_folder(const std::filesystem::path& parent,
                                                        uint64_t fingerprint);

}  // namespace zelphar
