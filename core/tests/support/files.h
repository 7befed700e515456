#pragma once
// Whole files in and out, for tests that write fixtures or read back what was written.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zelphar::test {

std::string read_text(const std::filesystem::path& p);
std::vector<uint8_t> read_bytes(const std::filesystem::path& p);

// Writes `bytes` as the whole file at p and returns p.
std::filesystem::path write_file(const std::filesystem::path& p, std::string_view bytes);
std::filesystem::path write_file(const std::filesystem::path& p, const std::vector<uint8_t>& bytes);
// The same for the file `name` in `dir`.
std::filesystem::path write_file(const std::filesystem::path& dir, const std::string& name,
                                 std::string_view bytes);

// A symbolic link (to a folder when `to_folder`); false where the system lets this user
// make none (Wine 8, Windows without developer mode): the test then skips the rest.
bool make_link(const std::filesystem::path& target, const std::filesystem::path& link,
               bool to_folder = false);
inline constexpr const char* kNoLinksText = "this system lets the user make no symbolic links";

}  // namespace zelphar::test
