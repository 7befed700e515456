// Times text point loading (preview, then the two-pass load with roles) on a generated
// CSV of x,y,z,r,g,b,class lines against `wc -l` on the same file.
// Usage: txt_load_bench [lines] [folder] (default 10000000 lines in the temporary folder). Goal: within 4x of
// wc -l.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "os/private_folder.h"
#include "zelphar/txt_io.h"
#include "zelphar/txt_load.h"
#include "zelphar/utf8.h"

using namespace zelphar;
namespace fs = std::filesystem;

namespace {

bool write_csv(const fs::path& p, uint64_t lines) {
  std::ofstream f(p, std::ios::binary);
  if (!f) return false;
  uint64_t s = 12345;
  char line[160];
  for (uint64_t i = 0; i < lines; ++i) {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    const int n = std::snprintf(
        line, sizeof line, "%.3f,%.3f,%.3f,%u,%u,%u,%u\n", -35000.0 + double((s >> 40) % 2000000) * 0.001,
        12000.0 + double((s >> 16) % 2000000) * 0.001, 25.0 + double(s % 50000) * 0.001, unsigned(s >> 56),
        unsigned((s >> 48) & 255), unsigned((s >> 8) & 255), unsigned((s >> 4) % 8));
    f.write(line, n);
  }
  f.close();
  return static_cast<bool>(f);
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  const uint64_t lines = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10'000'000;
  const fs::path folder = argc > 2 ? utf8_path(argv[2]) : fs::temp_directory_path();
  // A private folder: a fixed name in a shared folder could be made to point elsewhere.
  const std::optional<std::string> made =
      zos::create_unique_private_folder(path_utf8(folder), "zelphar_txt_bench_");
  if (!made) {
    std::fprintf(stderr, "cannot make a folder in %s\n", path_utf8(folder).c_str());
    return 1;
  }
  const fs::path dir = utf8_path(*made);
  const fs::path csv = dir / "points.csv";
  if (!write_csv(csv, lines)) {
    std::fprintf(stderr, "cannot write %s\n", path_utf8(csv).c_str());
    fs::remove_all(dir);
    return 1;
  }
  const double mb = double(fs::file_size(csv)) / 1e6;

  // Warm the page cache for both, so that the figures compare parsing, not the disk.
  const std::string wc = "wc -l < '" + path_utf8(csv) + "' > /dev/null";
  if (std::system(wc.c_str()) != 0) std::fprintf(stderr, "wc failed\n");
  auto t0 = std::chrono::steady_clock::now();
  if (std::system(wc.c_str()) != 0) std::fprintf(stderr, "wc failed\n");
  const double wc_s = seconds_since(t0);

  t0 = std::chrono::steady_clock::now();
  auto preview = preview_text_points(csv);
  if (!preview) {
    std::fprintf(stderr, "%s\n", load_error_text(preview.err()).c_str());
    fs::remove_all(dir);
    return 1;
  }
  const std::vector<TxtRole> roles = default_text_column_roles(text_column_count(*preview));
  auto cloud = load_text_points(csv, preview->delimiter, roles, load_limits(), no_progress());
  const double load_s = seconds_since(t0);
  fs::remove_all(dir);
  if (!cloud) {
    std::fprintf(stderr, "%s\n", load_error_text(cloud.err()).c_str());
    return 1;
  }

  std::printf("file: %llu lines, %.0f MB\n", static_cast<unsigned long long>(lines), mb);
  std::printf("wc -l:          %.3f s  (%.0f lines/s)\n", wc_s, double(lines) / wc_s);
  std::printf("preview + load: %.3f s  (%.0f points/s, %llu points)\n", load_s,
              double(cloud->size()) / load_s, static_cast<unsigned long long>(cloud->size()));
  std::printf("ratio load / wc -l: %.2f (goal: at most 4)\n", load_s / wc_s);
  return 0;
}
