#pragma once
// The system's side of creating private folders.

#include <string>
#include <vector>

namespace zos::detail {

enum class FolderCreation { Created, Exists, Failed };

// Creates one folder that only this user may use (0700; on Windows a protected ACL
// naming this user alone).
FolderCreation create_one_private_folder(const std::string& path);

// The folders to create, outermost first, for the path and its missing parents: every
// prefix ending before a separator, then the path, without drive or share roots.
std::vector<std::string> folder_steps(const std::string& path);

}  // namespace zos::detail
