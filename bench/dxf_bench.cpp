// Times reading drawings: a DXF of 200,000 vertices in 3-D polylines through the whole
// drawing import, and a 100 MB DXF of 3-D polylines through the file reading and the DXF
// layer beside `wc -l` on the same file (goal: within 3x), on all threads and on one.
// Usage: dxf_bench [megabytes] (default 100).

#include <tbb/global_control.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dxf/dxf.h"
#include "os/folders.h"
#include "os/private_folder.h"
#include "zelphar/drawing_io.h"
#include "zelphar/file_bytes.h"
#include "zelphar/utf8.h"

using namespace zelphar;
namespace fs = std::filesystem;

namespace {

constexpr int kRuns = 5;

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct Times {
  std::vector<double> s;
  void add(double t) { s.push_back(t); }
  double best() const { return *std::min_element(s.begin(), s.end()); }
  double median() const {
    std::vector<double> v = s;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  }
};

// 3-D polylines of 100 vertices each until `vertices` or `bytes` is reached.
std::string polylines_dxf(size_t vertices, size_t bytes) {
  dxf::Writer w;
  (void)w.add_layer("Breaklines", 0xFF8000);
  std::vector<dxf::Point> line;
  uint64_t s = 42;
  size_t made = 0;
  size_t estimated = 0;
  while (made < vertices && estimated < bytes) {
    line.clear();
    for (int i = 0; i < 100; ++i) {
      s = s * 6364136223846793005ULL + 1442695040888963407ULL;
      line.push_back({-12000.0 + static_cast<double>(s >> 44) * 0.001,
                      30000.0 + static_cast<double>((s >> 20) & 0xFFFFF) * 0.001,
                      20.0 + static_cast<double>(s & 0xFFFF) * 0.001});
    }
    (void)w.add_3d_polyline("Breaklines", line);
    made += line.size();
    estimated += line.size() * 150;  // bytes of one VERTEX with its handle and owner
  }
  return w.to_ascii();
}

}  // namespace

int main(int argc, char** argv) {
  const size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100;
  const std::optional<std::string> made =
      zos::create_unique_private_folder(zos::system_temp_folder(), "zelphar_dxf_bench_");
  if (!made) return 1;
  const fs::path dir = utf8_path(*made);

  // The drawing import at its point limit.
  const fs::path small = dir / "200k.dxf";
  std::ofstream(small, std::ios::binary) << polylines_dxf(kMaxDrawingReadPoints, SIZE_MAX);
  auto t0 = std::chrono::steady_clock::now();
  auto drawing = load_drawing(small);
  const double t_small = seconds_since(t0);
  if (!drawing.ok()) {
    std::printf("読み込み失敗: %s\n", drawing.err().text.c_str());
    return 1;
  }
  size_t points = 0;
  for (const auto& l : drawing->layers)
    for (const auto& p : l.polylines) points += p.size();
  const double small_mb = static_cast<double>(fs::file_size(small)) / 1e6;
  std::printf("load_drawing: %zu vertices, %.1f MB in %.3f s (%.1f MB/s)\n", points, small_mb, t_small,
              small_mb / t_small);

  // The DXF layer on a large file, against wc -l. The machine may be shared: every
  // figure is the best of several runs, with the median beside it.
  const fs::path big = dir / "big.dxf";
  std::ofstream(big, std::ios::binary) << polylines_dxf(SIZE_MAX, megabytes * 1'000'000);
  const double big_mb = static_cast<double>(fs::file_size(big)) / 1e6;
  const std::string wc = "wc -l '" + path_utf8(big) + "' > /dev/null";
  (void)std::system(wc.c_str());  // warm the page cache
  Times t_wc, t_bytes, t_parse, t_parse_one, t_total;
  size_t big_points = 0, point_bytes = 0;
  for (int run = 0; run < kRuns; ++run) {
    t0 = std::chrono::steady_clock::now();
    (void)std::system(wc.c_str());
    t_wc.add(seconds_since(t0));

    t0 = std::chrono::steady_clock::now();
    auto bytes = read_file_bytes(big, UINT64_MAX);
    t_bytes.add(seconds_since(t0));
    const auto t1 = std::chrono::steady_clock::now();
    const dxf::ReadResult read = bytes.ok() ? dxf::read_dxf(*bytes) : dxf::ReadResult{};
    t_parse.add(seconds_since(t1));
    t_total.add(seconds_since(t0));
    if (!read.ok) {
      std::printf("読み込み失敗: %s\n", bytes.ok() ? read.error.c_str() : bytes.err().text.c_str());
      return 1;
    }
    big_points = point_bytes = 0;
    for (const auto& e : read.document.entities) {
      big_points += e.points.size();
      point_bytes += e.points.capacity() * sizeof(dxf::Point);
    }

    tbb::global_control one_thread(tbb::global_control::max_allowed_parallelism, 1);
    t0 = std::chrono::steady_clock::now();
    (void)dxf::read_dxf(*bytes);
    t_parse_one.add(seconds_since(t0));
  }
  std::printf("%.1f MB, %zu vertices (held in %.1f MB, %.2f of the file); best / median of %d runs:\n",
              big_mb, big_points, static_cast<double>(point_bytes) / 1e6,
              static_cast<double>(point_bytes) / 1e6 / big_mb, kRuns);
  auto line = [big_mb](const char* what, const Times& t) {
    std::printf("  %-28s %.3f / %.3f s (%.0f MB/s)\n", what, t.best(), t.median(), big_mb / t.best());
  };
  line("wc -l", t_wc);
  line("read_file_bytes", t_bytes);
  line("read_dxf (all threads)", t_parse);
  line("read_dxf (one thread)", t_parse_one);
  line("read_file_bytes + read_dxf", t_total);
  std::printf("ratio (read_file_bytes + read_dxf) / wc -l = %.2f best, %.2f median (goal <= 3)\n",
              t_total.best() / t_wc.best(), t_total.median() / t_wc.median());
  fs::remove_all(dir);
  return 0;
}
