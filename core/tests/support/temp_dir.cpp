/*
 * Claims a new randomly named folder and deletes it again in the destructor. create_directory
 * returns false for a folder that already exists, so path_ only ever names one that this object
 * made. If every attempt fails, the test is marked failed and path_ stays empty, which the
 * destructor takes as nothing to remove.
 */
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <random>
#include <system_error>

namespace zelphar::test {

namespace {

constexpr int kNameAttempts = 100;

std::string random_suffix() {
  static std::mt19937_64 generator{std::random_device{}()};
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s;
  // Each digit takes the low four bits, so twelve digits use 48 bits of one draw.
  for (uint64_t v = generator(), i = 0; i < 12; ++i, v >>= 4) s += kDigits[v & 15];
  return s;
}

}  // namespace

TempDir::TempDir(const std::string& tag) {
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::filesystem::path p = base / ("zelphar_" + tag + "_" + random_suffix());
    std::error_code ec;
    if (std::filesystem::create_directory(p, ec)) {
      path_ = p;
      return;
    }
  }
  ADD_FAILURE() << "no temporary folder could be made under " << base;
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace zelphar::test
