// Every reader given something that is no plain file (a FIFO nobody writes into, a
// folder, a device that never ends, a link whose target is gone) answers at once with
// its own message instead of waiting or reading for ever.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "io/input_file.h"
#include "support/files.h"
#include "support/special_files.h"
#include "support/temp_dir.h"
#include "zelphar/las_io.h"
#include "zelphar/load_limits.h"
#include "zelphar/progress.h"
#include "zelphar/tiff_io.h"
#include "zelphar/tpk_format.h"
#include "zelphar/tpk_read.h"
#include "zelphar/tpk_write.h"
#include "zelphar/txt_io.h"
#include "zelphar/txt_load.h"
#include "zelphar/zip_io.h"

namespace zelphar {
namespace {

namespace fs = std::filesystem;

struct Reader {
  const char* name;
  // The message for the input, or "" when the reader wrongly took it.
  std::function<std::string(const fs::path&, const fs::path& work)> read;
};

template <class R>
std::string load_message(const R& r) {
  return r.ok() ? std::string() : load_error_text(r.err());
}

template <class R>
std::string message(const R& r) {
  return r.ok() ? std::string() : r.err().text;
}

const Reader kReaders[] = {
    {"work file", [](const fs::path& p, const fs::path&) { return message(read_work_file(p)); }},
    {"zip",
     [](const fs::path& p, const fs::path& work) {
       return message(extract_las_from_zip(p, work / "out", [](float) { return true; }));
     }},
    {"text preview", [](const fs::path& p, const fs::path&) { return load_message(preview_text_points(p)); }},
    {"text",
     [](const fs::path& p, const fs::path&) {
       const TxtRole roles[] = {TxtRole::North, TxtRole::East, TxtRole::Elevation};
       return load_message(
           load_text_points(p, TxtDelimiter::Whitespace, roles, load_limits(), no_progress()));
     }},
    {"tiff", [](const fs::path& p, const fs::path&) { return load_message(open_tiff(p, 1 << 20)); }},
    {"las", [](const fs::path& p, const fs::path&) { return load_message(read_las_info(p)); }},
    {"work-file save with this embedded",
     [](const fs::path& p, const fs::path& work) {
       const Status s = save_work_file_as_new(work / "w.tqk", WorkFile{}, {{"a.las", p}}, no_progress());
       return s.ok() ? std::string() : s.err().text;
     }},
};

TEST(NonRegularInput, EveryReaderAnswersAtOnceWithItsMessage) {
  const test::TempDir tmp("non_regular");
  const fs::path& dir = tmp.path();
  const zos::Fifo fifo = test::make_fifo(dir, "fifo.in");
  fs::create_directory(dir / "folder.in");
  std::vector<std::pair<std::string, fs::path>> inputs = {
      {"fifo", test::path_of(fifo)},
      {"folder", dir / "folder.in"},
      {"device", utf8_path(zos::endless_device_path())},
  };
  if (test::make_link(dir / "gone", dir / "dangling.in"))
    inputs.push_back({"dangling link", dir / "dangling.in"});
  for (const Reader& reader : kReaders) {
    for (const auto& [kind, path] : inputs) {
      SCOPED_TRACE(std::string(reader.name) + " given a " + kind);
      fs::create_directory(dir / "work");
      const auto started = std::chrono::steady_clock::now();
      const std::string text = reader.read(path, dir / "work");
      EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
      EXPECT_FALSE(text.empty());
      // What is there is named, not hidden behind the system's vague text.
      if (kind == "fifo" || kind == "device") {
        EXPECT_TRUE(text.find(kInputNotFileText) != std::string::npos || text == kTpkNotWorkFileText) << text;
      }
      // Nothing is left behind: no temporary, no work file, no extracted copy.
      EXPECT_TRUE(fs::is_empty(dir / "work") || fs::is_empty(dir / "work" / "out")) << text;
      fs::remove_all(dir / "work");
    }
  }
}

}  // namespace
}  // namespace zelphar
