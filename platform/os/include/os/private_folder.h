#pragma once
// Folders that only this user may use: created 0700 (on Windows with a protected ACL
// for this user alone), and checked to be ours (a real folder, not a link, owned by
// this user, writable by nobody else: on Windows by nobody but the system and the
// administrators) before anything inside them is deleted.

#include <optional>
#include <string>

namespace zos {

// Creates the folder and its missing parents (new ones 0700). True when it then exists
// as a private folder of ours (an existing one that others may write into is refused).
bool create_private_folder(const std::string& path);

// A new private folder in `parent` named `prefix` and a random suffix; none when no new
// name could be had or the folder could not be made.
std::optional<std::string> create_unique_private_folder(const std::string& parent, const std::string& prefix);

// Creates exactly this one folder, new (0700; on Windows the protected ACL), in a parent
// that must exist: false when anything, a link included, already has the name, so a
// folder whose name others can guess is never one they prepared.
bool create_new_private_folder(const std::string& path);

// A program or script that may be started on the user's behalf: a regular file (a link
// is followed) owned by this user or by the system (root; on Windows the system or the
// administrators), that neither group nor others may write.
bool is_trusted_program_file(const std::string& path);

// A folder (not a link to one) owned by this user.
bool is_own_folder(const std::string& path);

// A folder (not a link) owned by this user that neither group nor others may write.
bool is_private_folder(const std::string& path);

// A private folder that nobody else may even enter or list (mode 0700 on POSIX; on
// Windows the same as is_private_folder, whose access rules give others nothing).
bool is_closed_folder(const std::string& path);

// Whether anything exists at the path as a symbolic link (not followed).
bool is_symlink(const std::string& path);

// Removes the folder with everything inside, never following a link: a link inside is
// removed as a link, a sub-folder of another user is kept. Refuses when the folder
// itself is a link, not ours, or writable by others.
bool remove_own_folder_tree(const std::string& path);

}  // namespace zos
