#pragma once
// Where the writing jobs put their files: the per-class export names that count up
// instead of replacing, the points each class file takes, and the destinations of files
// taken out of a work file, whose names come from the file itself.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zelphar/result.h"

namespace zelphar {

// Each of / \ : * ? " < > | becomes "_".
std::string sanitize_file_name(std::string_view name);

inline constexpr uint64_t kMaxExportNameNumber = 100'000;
inline constexpr const char* kExportNamesUsedText =
    "同じ名前のファイルが多すぎて、書き出す名前を決められませんでした。別のフォルダを選んでください";

// "{stem}_{class}.{ext}" in the folder, or "{stem}_{class}_{n}.{ext}" with the first n from 2
// whose name is free. A name whose existence cannot be tested is taken (the writer itself
// never replaces a file); so are the names in `chosen`, given to files not written yet.
Result<std::filesystem::path> export_file_path(const std::filesystem::path& folder, std::string_view stem,
                                               std::string_view class_name, bool text,
                                               std::span<const std::filesystem::path> chosen = {});

// One flag per point: its range flag is 1 and its class is `code` (only the points both
// lists cover). "書き出す点がありません" when no point is chosen.
Result<std::vector<uint8_t>> class_export_selection(std::span<const uint8_t> classes,
                                                    std::span<const uint8_t> range_flags, uint8_t code);

inline constexpr const char* kBadExtractNameText =
    "作業ファイルの中に使えない名前のファイルがあるため、取り出しませんでした";

// The destination of each embedded file, all checked before anything is written: a name
// must be one plain file name (no separators, no "." or "..", no drive, nothing absolute,
// no control or reserved character, no device name such as CON or COM1.txt).
Result<std::vector<std::filesystem::path>> extraction_destinations(const std::filesystem::path& folder,
                                                                   std::span<const std::string> names);

}  // namespace zelphar
