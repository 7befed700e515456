// Compares two screenshots of the same scene pixel by pixel: the Windows build's under
// Wine against the Linux build's. Prints their sizes, the largest difference of one
// colour channel and the share of pixels that differ by more than the tolerance.
//
//   compare_pictures A.png B.png CHANNEL_TOLERANCE MAX_DIFFERING_PERCENT
//
// Exit 0 when both have the same size and at most MAX_DIFFERING_PERCENT of the pixels
// differ by more than CHANNEL_TOLERANCE in any channel; 1 otherwise, 2 on bad input.
#include <stb/stb_image.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

struct Picture {
  int width = 0, height = 0;
  std::unique_ptr<unsigned char, void (*)(void*)> rgba{nullptr, stbi_image_free};
};

bool load(const char* path, Picture& p) {
  int channels = 0;
  p.rgba.reset(stbi_load(path, &p.width, &p.height, &channels, 4));
  if (!p.rgba) std::fprintf(stderr, "cannot read %s: %s\n", path, stbi_failure_reason());
  return p.rgba != nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: compare_pictures A.png B.png CHANNEL_TOLERANCE MAX_DIFFERING_PERCENT\n");
    return 2;
  }
  Picture a, b;
  if (!load(argv[1], a) || !load(argv[2], b)) return 2;
  const int tolerance = std::atoi(argv[3]);
  const double max_percent = std::atof(argv[4]);
  std::printf("sizes: %dx%d and %dx%d\n", a.width, a.height, b.width, b.height);
  if (a.width != b.width || a.height != b.height) return 1;
  const size_t pixels = static_cast<size_t>(a.width) * static_cast<size_t>(a.height);
  size_t differing = 0;
  int largest = 0;
  for (size_t i = 0; i < pixels; ++i) {
    int worst = 0;
    for (size_t c = 0; c < 4; ++c)
      worst = std::max(worst, std::abs(int(a.rgba.get()[i * 4 + c]) - int(b.rgba.get()[i * 4 + c])));
    largest = std::max(largest, worst);
    if (worst > tolerance) ++differing;
  }
  const double percent = 100.0 * static_cast<double>(differing) / static_cast<double>(pixels);
  std::printf("largest channel difference: %d; pixels beyond %d: %zu of %zu (%.3f %%, allowed %.3f %%)\n",
              largest, tolerance, differing, pixels, percent, max_percent);
  return percent <= max_percent ? 0 : 1;
}
