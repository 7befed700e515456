#include "zelphar/tiff_io.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "io/input_file.h"
#include "zelphar/file_bytes.h"
#include "zelphar/utf8.h"

namespace zelphar {

// The file is read through our own procedures so that the descriptor's life is ours:
// libtiff neither maps it (a file cut short under a mapping would kill the process)
// nor closes it on a failed open.
struct TiffFile::State {
  zos::File file;
  uint64_t position = 0;  // libtiff's, kept here: reads are positional
  // libtiff reads the header and directories a few bytes at a time: small reads are
  // served from a window of the file read at once, which saves a system call each.
  std::vector<uint8_t> window;
  uint64_t window_at = 0;
  size_t window_bytes = 0;
  uint64_t size_at_open = 0;
  TIFF* tif = nullptr;
  uint64_t buffer_limit = 0;
  std::string last_error;
  ~State() {
    if (tif) TIFFClose(tif);
  }
};

TiffFile::TiffFile() = default;
TiffFile::TiffFile(TiffFile&&) noexcept = default;
TiffFile& TiffFile::operator=(TiffFile&&) noexcept = default;
TiffFile::~TiffFile() = default;
::tiff* TiffFile::handle() const {
  return state_ ? state_->tif : nullptr;
}
uint64_t TiffFile::buffer_limit() const {
  return state_ ? state_->buffer_limit : 0;
}
std::string TiffFile::last_error() const {
  if (state_ && !state_->last_error.empty()) return state_->last_error;
  return "復号できませんでした";
}

namespace {

using State = TiffFile::State;

constexpr size_t kReadWindow = 64u << 10;
constexpr size_t kSmallRead = kReadWindow / 2;

bool window_holds(const State& s, size_t n) {
  return s.position >= s.window_at && s.position - s.window_at + n <= s.window_bytes;
}

tmsize_t read_proc(thandle_t h, void* buf, tmsize_t size) {
  auto* s = static_cast<State*>(h);
  if (size < 0) return -1;
  const auto n = static_cast<size_t>(size);
  std::string error;
  size_t got = 0;
  if (n < kSmallRead && s->window.empty())  // no larger than the file, so a small file costs no large buffer
    s->window.resize(static_cast<size_t>(std::clamp<uint64_t>(s->size_at_open, 1, kReadWindow)));
  if (n >= kSmallRead || n > s->window.size()) {
    if (!zos::read_at(s->file.fd(), s->position, buf, n, got, error)) return -1;
  } else {
    if (!window_holds(*s, n)) {
      s->window_bytes = 0;
      if (!zos::read_at(s->file.fd(), s->position, s->window.data(), s->window.size(), s->window_bytes,
                        error))
        return -1;
      s->window_at = s->position;
    }
    // Short only at the end of the file, as a read of the file itself would be.
    got = std::min(n, s->window_bytes - static_cast<size_t>(s->position - s->window_at));
    std::memcpy(buf, s->window.data() + (s->position - s->window_at), got);
  }
  s->position += got;
  return static_cast<tmsize_t>(got);
}

tmsize_t write_proc(thandle_t, void*, tmsize_t) {
  return -1;
}

toff_t seek_proc(thandle_t h, toff_t off, int whence) {
  auto* s = static_cast<State*>(h);
  // libtiff passes negative offsets for SEEK_CUR and SEEK_END in the unsigned type.
  const auto delta = static_cast<int64_t>(off);
  int64_t base = 0;
  if (whence == SEEK_CUR) base = static_cast<int64_t>(s->position);
  if (whence == SEEK_END) base = static_cast<int64_t>(zos::query_open(s->file.fd()).size);
  if (whence == SEEK_SET) base = 0;
  const int64_t to = base + delta;
  if (to < 0) return static_cast<toff_t>(-1);
  s->position = static_cast<uint64_t>(to);
  return static_cast<toff_t>(to);
}

int close_proc(thandle_t) {
  return 0;
}

toff_t size_proc(thandle_t h) {
  return static_cast<toff_t>(zos::query_open(static_cast<State*>(h)->file.fd()).size);
}

int map_proc(thandle_t, void**, toff_t*) {
  return 0;
}
void unmap_proc(thandle_t, void*, toff_t) {}

int error_handler(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
  char text[512];
  std::vsnprintf(text, sizeof text, fmt, ap);
  auto* s = static_cast<State*>(user);
  s->last_error = module && *module ? std::string(module) + ": " + text : std::string(text);
  return 1;
}

int warning_handler(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

const TIFFFieldInfo kGeoTiffFields[] = {
    {kTagModelPixelScale, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1,
     const_cast<char*>("ModelPixelScaleTag")},
    {kTagModelTiepoint, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1,
     const_cast<char*>("ModelTiepointTag")},
    {kTagModelTransformation, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1,
     const_cast<char*>("ModelTransformationTag")},
    {kTagGeoKeyDirectory, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_SHORT, FIELD_CUSTOM, 1, 1,
     const_cast<char*>("GeoKeyDirectoryTag")},
    {kTagGdalNoData, -1, -1, TIFF_ASCII, FIELD_CUSTOM, 1, 0, const_cast<char*>("GDALNoDataValue")},
};

TIFFExtendProc parent_extender = nullptr;

void extend_tags(TIFF* tif) {
  TIFFMergeFieldInfo(tif, kGeoTiffFields, sizeof kGeoTiffFields / sizeof kGeoTiffFields[0]);
  if (parent_extender) parent_extender(tif);
}

}  // namespace

void register_geotiff_tags() {
  static std::once_flag once;
  std::call_once(once, [] { parent_extender = TIFFSetTagExtender(extend_tags); });
}

bool is_tiff_path(const std::filesystem::path& path) {
  const std::string ext = lower_extension(path);
  return ext == "tif" || ext == "tiff";
}

LoadError tiff_error_text(std::string_view description) {
  return LoadError::bad_content("TIFFを読めませんでした（" + std::string(description) + "）");
}

LoadResult<TiffFile> open_tiff(const std::filesystem::path& path, uint64_t byte_limit) {
  register_geotiff_tags();
  auto state = std::make_unique<State>();
  Result<zos::File> file = open_input_file(path);
  if (!file) return LoadError::read_failed(file.err().text);
  state->file = std::move(*file);
  state->size_at_open = zos::query_open(state->file.fd()).size;
  state->buffer_limit = std::clamp(byte_limit, kTiffMinBufferLimit, kTiffMaxBufferLimit);

  TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetMaxSingleMemAlloc(opts, static_cast<tmsize_t>(state->buffer_limit));
  TIFFOpenOptionsSetErrorHandlerExtR(opts, error_handler, state.get());
  TIFFOpenOptionsSetWarningHandlerExtR(opts, warning_handler, state.get());
  // "m": no memory mapping; classic and BigTIFF in either byte order are read alike.
  state->tif = TIFFClientOpenExt(path_utf8(path).c_str(), "rm", state.get(), read_proc, write_proc, seek_proc,
                                 close_proc, size_proc, map_proc, unmap_proc, opts);
  TIFFOpenOptionsFree(opts);
  if (!state->tif) {
    return tiff_error_text(state->last_error.empty() ? "TIFFの形式ではありません" : state->last_error);
  }
  // JPEG in YCbCr is handed out as RGB by the codec.
  uint16_t compression = 0, photometric = 0;
  if (TIFFGetField(state->tif, TIFFTAG_COMPRESSION, &compression) && compression == COMPRESSION_JPEG &&
      TIFFGetField(state->tif, TIFFTAG_PHOTOMETRIC, &photometric) && photometric == PHOTOMETRIC_YCBCR)
    TIFFSetField(state->tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
  TiffFile f;
  f.state_ = std::move(state);
  return f;
}

bool tiff_is_height_grid(const TiffFile& f) {
  TIFF* tif = f.handle();
  uint16_t spp = 1, bits = 0, photometric = 0;
  if (!TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &spp)) spp = 1;
  if (spp != 1) return false;
  if (!TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits) || bits < 9) return false;
  if (TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) && photometric == PHOTOMETRIC_PALETTE)
    return false;
  return true;
}

std::optional<uint16_t> geokey_value(const TiffFile& f, uint16_t key) {
  uint16_t count = 0;
  const uint16_t* v = nullptr;
  if (!TIFFGetField(f.handle(), kTagGeoKeyDirectory, &count, &v) || !v || count < 4) return std::nullopt;
  constexpr size_t kHeader = 4, kEntry = 4;
  const size_t entries = std::min<size_t>(v[3], (count - kHeader) / kEntry);
  for (size_t i = 0; i < entries; ++i) {
    const uint16_t* e = v + kHeader + i * kEntry;
    // A location of 0 keeps the value in the entry; others point into another tag.
    if (e[0] == key && e[1] == 0) return e[3];
  }
  return std::nullopt;
}

std::optional<int> plane_zone_of_epsg(uint16_t code) {
  // JGD2011, JGD2000 and Tokyo datum plane-rectangular systems I..XIX.
  if (code >= 6669 && code <= 6687) return code - 6668;
  if (code >= 2443 && code <= 2461) return code - 2442;
  if (code >= 30161 && code <= 30179) return code - 30160;
  return std::nullopt;
}

std::optional<int> tiff_plane_zone(const std::filesystem::path& path) {
  LoadResult<TiffFile> f = open_tiff(path, kTiffUnderlayByteLimit);
  if (!f) return std::nullopt;
  const std::optional<uint16_t> code = geokey_value(*f, kGeoKeyProjectedCs);
  return code ? plane_zone_of_epsg(*code) : std::nullopt;
}

}  // namespace zelphar
