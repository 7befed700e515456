#pragma once
// Saving a work file: header and body built in memory, then the catalogue of embedded
// files streamed after them, all into a new temporary file beside the target that is
// forced to disk and only then put in place in one step. A save under a new name never
// replaces anything; an overwrite replaces only an existing work file.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "zelphar/point_cloud.h"
#include "zelphar/result.h"
#include "zelphar/safe_publish.h"
#include "zelphar/tpk_format.h"

namespace zelphar {

inline constexpr size_t kTpkCopyPiece = 8u << 20;  // 8 MiB

inline constexpr const char* kSaveTargetExistsText = kNewFileExistsText;
inline constexpr const char* kOverwriteMissingText = "上書きするファイルが見つかりません";
inline constexpr const char* kOverwriteNotWorkFileText =
    "上書きするファイルが、作業ファイル（.tpk）ではありません";
inline constexpr const char* kTooManyEmbedsText = "埋め込むファイルが多すぎます";
inline constexpr const char* kDuplicateEmbedText = "埋め込むファイルの名前が重なっています";
inline constexpr const char* kSaveBreaklinesText =
    "ブレイクラインが多すぎて保存できません（外部図形のチェックを減らしてください）";

// Refuses, with a text naming the limit, any content the reader would refuse: a saved
// work file must always open again. Runs before any file is touched.
Status check_work_file_save_limits(const WorkFile& work);

// progress: (embedded bytes copied so far, their total); false cancels (kWorkFileCancelledText).
Status write_work_file(const std::filesystem::path& target, const WorkFile& work,
                       const std::vector<EmbedRequest>& embeds, const ProgressSink& progress, bool overwrite);

inline Status save_work_file_as_new(const std::filesystem::path& target, const WorkFile& work,
                                    const std::vector<EmbedRequest>& embeds, const ProgressSink& progress) {
  return write_work_file(target, work, embeds, progress, false);
}
inline Status save_work_file_overwrite(const std::filesystem::path& target, const WorkFile& work,
                                       const std::vector<EmbedRequest>& embeds,
                                       const ProgressSink& progress) {
  return write_work_file(target, work, embeds, progress, true);
}

}  // namespace zelphar
