#pragma once
// What the user reads when writing a file failed.

#include <string>

namespace zelphar {

inline constexpr const char* kAlreadyThereText =
    "同じ名前のファイルが、すでにあります。別の名前にしてください（上書きはしません）。";

// The known causes (name taken, disk full, read-only, no right to write there) in words,
// with the system's text as the detail; any other error after "保存できませんでした: ".
std::string save_error_text(const std::string& error);

}  // namespace zelphar
