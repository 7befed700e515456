/*
 * Moves whole files in binary mode, so bytes pass unchanged and Windows translates no newlines.
 * The write overloads all end in the string_view one, which replaces whatever the file held.
 * Stream failures are not reported: a file that cannot be opened reads as empty, and a failed
 * write still returns its path.
 */
#include "support/files.h"

#include <fstream>
#include <iterator>

namespace zelphar::test {

std::string read_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<uint8_t> read_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::filesystem::path write_file(const std::filesystem::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return p;
}

std::filesystem::path write_file(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
  return write_file(p, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::filesystem::path write_file(const std::filesystem::path& dir, const std::string& name,
                                 std::string_view bytes) {
  return write_file(dir / name, bytes);
}

bool make_link(const std::filesystem::path& target, const std::filesystem::path& link, bool to_folder) {
  // With an error_code these calls report a refusal through ec instead of throwing, so it reaches
  // the test as false.
  std::error_code ec;
  if (to_folder) {
    std::filesystem::create_directory_symlink(target, link, ec);
  } else {
    std::filesystem::create_symlink(target, link, ec);
  }
  return !ec;
}

}  // namespace zelphar::test
