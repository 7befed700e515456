#pragma once
// What is wrong with a path before anything is asked about it: missing, a folder, not a
// file, unreadable, or a DWG drawing. The texts are the user's, in Japanese.

#include <optional>
#include <string>

namespace zelphar {

std::optional<std::string> open_path_problem(const std::string& path);

}  // namespace zelphar
