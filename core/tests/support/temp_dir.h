#pragma once
// A fresh folder of the test's own under the system's temporary folder, removed with
// everything in it when the test ends, however it ends.

#include <filesystem>
#include <string>

namespace zelphar::test {

class TempDir {
 public:
  // The folder is named "zelphar_{tag}_{random}".
  explicit TempDir(const std::string& tag);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace zelphar::test
