// libFuzzer target: the work-file body parser and the catalogue reader over any bytes.
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz_file.h"
#include "zelphar/tpk_ext.h"
#include "zelphar/tpk_format.h"
#include "zelphar/tpk_read.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto body = zelphar::parse_work_file_body({data, size});
  if (body.ok()) {
    for (const auto& u : body->underlays)
      if (u.pixels) (void)zelphar::decode_underlay_pixels(*u.pixels, u.width, u.height);
    (void)zelphar::serialize_work_file(*body);
  }
  // The same bytes as a file on disk, through the opening with its catalogue.
  (void)zelphar::read_work_file(zelphar::fuzzing::input_file("fuzz.tpk", data, size));
  return 0;
}
