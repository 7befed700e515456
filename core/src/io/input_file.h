#pragma once
// Every reader opens its input here: regular files only, and without waiting on what is
// not one (a FIFO would block the open until a writer came; a device never ends).

#include <filesystem>

#include "os/files.h"
#include "zelphar/result.h"

namespace zelphar {

inline constexpr const char* kInputIsFolderText = "フォルダです";
inline constexpr const char* kInputNotFileText = "ファイルではありません（パイプやデバイスは読めません）";
inline constexpr const char* kInputMissingText = "ファイルがありません";

// The open file, or why not: the texts above, else the system's own. Links are followed.
Result<zos::File> open_input_file(const std::filesystem::path& path);

}  // namespace zelphar
