// Saves and reopens a work file that embeds the source file of a 20-million-point cloud
// (34 bytes a point, as LAS point format 3) and records the class of every point, and
// compares the throughput with a plain copy of the source file (read, write, flush to
// disk). Goal: saving within 1.5x of the copy's time.
// Usage: tpk_bench [points] [folder] (defaults 20000000 and the system's temporary folder).

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "os/files.h"
#include "os/folders.h"
#include "os/private_folder.h"
#include "plain_copy.h"
#include "zelphar/tpk_read.h"
#include "zelphar/tpk_write.h"
#include "zelphar/utf8.h"

using namespace zelphar;
namespace fs = std::filesystem;

namespace {

constexpr uint64_t kBytesPerPoint = 34;

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void make_source(const fs::path& p, uint64_t bytes) {
  std::string error;
  std::optional<zos::File> file = zos::open_for_writing(path_utf8(p), error);
  if (!file) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return;
  }
  const int fd = file->fd();
  std::vector<uint8_t> piece(8u << 20);
  uint64_t s = 1;
  for (uint8_t& b : piece) b = static_cast<uint8_t>((s = s * 6364136223846793005ULL + 1) >> 56);
  for (uint64_t done = 0; done < bytes;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(bytes - done, piece.size()));
    if (!zos::write_all(fd, piece.data(), n, error)) std::fprintf(stderr, "%s\n", error.c_str());
    done += n;
  }
  zos::flush_to_disk(fd, error);
}

}  // namespace

int main(int argc, char** argv) {
  const uint64_t points = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 20'000'000;
  const std::optional<std::string> made = zos::create_unique_private_folder(
      argc > 2 ? std::string(argv[2]) : zos::system_temp_folder(), "tpk_bench_");
  if (!made) return 1;
  const fs::path dir = utf8_path(*made);
  const uint64_t source_bytes = 375 + points * kBytesPerPoint;
  make_source(dir / "cloud.las", source_bytes);

  WorkFile w;
  w.point_count = points;
  w.cloud_source = CloudSource{0, "cloud.las", 0, {}};
  CloudState state;
  state.point_count = points;
  state.classes.resize(points);
  for (uint64_t i = 0; i < points; ++i) state.classes[i] = static_cast<uint8_t>(i % 7 == 0 ? 2 : 1);
  w.cloud_state = std::move(state);
  const std::vector<EmbedRequest> embeds = {{"cloud.las", dir / "cloud.las"}};
  const double total_mb = static_cast<double>(source_bytes + points) / 1e6;

  const double copy_s = plain_copy(dir / "cloud.las", dir / "copy.las");
  fs::remove(dir / "copy.las");

  auto t0 = std::chrono::steady_clock::now();
  const ProgressSink progress = [](uint64_t, uint64_t) { return true; };
  if (auto s = save_work_file_as_new(dir / "work.tqk", w, embeds, progress); !s.ok()) {
    std::printf("save failed: %s\n", s.err().text.c_str());
    return 1;
  }
  const double save_s = seconds_since(t0);

  t0 = std::chrono::steady_clock::now();
  auto opened = read_work_file(dir / "work.tqk");
  if (!opened.ok()) {
    std::printf("open failed: %s\n", opened.err().text.c_str());
    return 1;
  }
  const double read_s = seconds_since(t0);
  t0 = std::chrono::steady_clock::now();
  auto folder = prepare_extraction_folder(dir / "proc", opened->fingerprint);
  const Status extracted = folder.ok()
                               ? extract_embedded_file(dir / "work.tqk", opened->catalog[0],
                                                       *folder / "cloud.las", [](uint64_t) { return true; })
                               : Status(folder.err());
  if (!extracted.ok()) {
    std::printf("extract failed: %s\n", extracted.err().text.c_str());
    return 1;
  }
  const double extract_s = seconds_since(t0);

  std::printf("points %llu, embedded %.1f MB, classes %.1f MB\n", static_cast<unsigned long long>(points),
              static_cast<double>(source_bytes) / 1e6, static_cast<double>(points) / 1e6);
  std::printf("plain copy        %7.3f s  %8.1f MB/s\n", copy_s,
              static_cast<double>(source_bytes) / 1e6 / copy_s);
  std::printf("save              %7.3f s  %8.1f MB/s\n", save_s, total_mb / save_s);
  std::printf("open (body)       %7.3f s  %8.1f MB/s of classes\n", read_s,
              static_cast<double>(points) / 1e6 / read_s);
  std::printf("extract           %7.3f s  %8.1f MB/s\n", extract_s,
              static_cast<double>(source_bytes) / 1e6 / extract_s);
  std::printf("save / copy ratio %.2f (goal <= 1.5)\n", save_s / copy_s);
  fs::remove_all(dir);
  return 0;
}
