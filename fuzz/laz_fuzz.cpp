// The LAZ decoder on arbitrary point data: the first bytes choose the items, the chunk
// size, the point count and parallel or sequential reading; the rest is the point data.
// It must end with records or a message, never a crash, a hang or a huge allocation.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_file.h"
#include "fuzz_threads.h"
#include "las/laz_codec.h"

namespace {

struct Shape {
  uint8_t format;
  uint16_t extra;
};
constexpr Shape kShapes[] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 4}, {6, 0}, {7, 0}, {8, 3}};
constexpr uint16_t kBaseLength[] = {20, 28, 26, 34, 57, 63, 30, 36, 38};
constexpr uint32_t kChunkSizes[] = {50000, 1, 7, 0xFFFFFFFFu};
// A few dozen points take every branch of the item codecs; more only repeat them.
constexpr uint64_t kMaxPoints = 64;
// Every chunk starts its models afresh, which costs far more than a few points: a bound on
// the chunks of one input keeps tiny chunk sizes cheap enough to fuzz quickly.
constexpr uint64_t kMaxChunks = 2;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A second thread, so that the parallel reading decodes chunks ahead.
  static const auto threads = zelphar::fuzzing::limit_threads(2);
  if (size < 4) return 0;
  const Shape& shape = kShapes[data[0] % std::size(kShapes)];
  uint16_t rl = static_cast<uint16_t>(kBaseLength[shape.format] + shape.extra);
  las::LazParams p;
  std::string error;
  if (!las::default_laz_params(shape.format, rl, p, error)) return 0;
  p.chunk_size = kChunkSizes[(data[1] >> 1) % std::size(kChunkSizes)];
  if (data[1] & 0x80) p.items[0].version = static_cast<uint16_t>(data[1] & 7);  // wrong versions too
  bool parallel = data[1] & 1;
  uint64_t count = (data[2] | (data[3] << 8)) % kMaxPoints;
  if (p.chunk_size < kMaxPoints) count = std::min<uint64_t>(count, uint64_t{p.chunk_size} * kMaxChunks);

  const std::string path = zelphar::fuzzing::input_file("points.laz", data + 4, size - 4).string();
  auto reader = las::open_laz_reader(path, 0, count, rl, p, parallel, error);
  if (reader) {
    std::vector<uint8_t> out;
    uint64_t n = 0, total = 0;
    while (total < count && reader->read(1000, out, n, error) && n > 0) total += n;
  }
  return 0;
}
