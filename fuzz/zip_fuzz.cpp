// libFuzzer target: the ZIP reader over any bytes; nothing may appear outside its folder.
#include <cstdint>
#include <filesystem>

#include "fuzz_file.h"
#include "fuzz_threads.h"
#include "zelphar/zip_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const auto threads = zelphar::fuzzing::limit_threads(1);
  namespace fs = std::filesystem;
  const fs::path archive = zelphar::fuzzing::input_file("in.zip", data, size);
  const fs::path root = archive.parent_path();
  auto r = zelphar::extract_las_from_zip(archive, root / "out", [](float) { return true; });
  if (r.ok() && r->parent_path() != root / "out") __builtin_trap();
  for (const fs::directory_entry& e : fs::directory_iterator(root))
    if (e.path() != archive && e.path() != root / "out") __builtin_trap();
  std::error_code ec;
  fs::remove_all(root / "out", ec);
  return 0;
}
