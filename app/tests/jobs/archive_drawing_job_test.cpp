// The archive and drawing-import jobs: started into their slots, their results taken once.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "jobs/archive_job.h"
#include "jobs/drawing_job.h"
#include "state/app_state.h"
#include "support/temp_dir.h"

namespace zelphar {
namespace {

// Starts the drawing import and archive jobs on an AppState and takes their results the way the
// program does. A start function fills a slot in app.jobs, and the matching take function yields
// nothing until the job is done, then hands over the result and empties the slot. wait_for polls a
// take function up to 2000 times, 2 ms apart, so it gives up after about four seconds with an
// empty value.
template <class Take>
auto wait_for(AppState& app, Take take) {
  for (int i = 0; i < 2000; ++i) {
    if (auto r = take(app)) return r;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return decltype(take(app)){};
}

TEST(DrawingImportJob, ReadsTheDrawingAndRefusesADwg) {
  zelphar_test::TempDir dir;
  const std::string dxf = dir.file("plan.dxf"), dwg = dir.file("plan.dwg");
  // The smallest useful drawing: one LINE on layer ROAD from (0, 0, 5) to (10, 0, 5), hence
  // exactly one layer.
  std::ofstream(dxf)
      << "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\nROAD\n10\n0\n20\n0\n30\n5\n11\n10\n21\n0\n31\n5\n"
         "0\nENDSEC\n0\nEOF\n";
  std::ofstream(dwg) << "AC1032";
  AppState app;
  ASSERT_TRUE(start_drawing_import_job(app, dxf));
  const auto read = wait_for(app, take_drawing_result);
  ASSERT_TRUE(read);
  // Two levels are unwrapped: the outer value says that the job finished, the inner one whether
  // reading succeeded.
  ASSERT_TRUE(*read) << read->err().text;
  ASSERT_EQ((*read)->layers.size(), 1u);
  EXPECT_EQ((*read)->layers[0].name, "ROAD");
  EXPECT_FALSE(app.jobs.drawing_import);
  EXPECT_FALSE(take_drawing_result(app));

  // Can start only because taking the first result freed the slot.
  ASSERT_TRUE(start_drawing_import_job(app, dwg));
  const auto refused = wait_for(app, take_drawing_result);
  ASSERT_TRUE(refused);
  ASSERT_FALSE(*refused);
  EXPECT_NE(refused->err().text.find(kDwgReadUnsupportedText), std::string::npos) << refused->err().text;
}

TEST(ZipExtractJob, ANonArchiveGivesTheReadersTextAndLeavesTheFolderEmpty) {
  zelphar_test::TempDir dir;
  const std::string zip = dir.file("download.zip"), out = dir.file("out");
  std::ofstream(zip) << "not an archive";
  std::filesystem::create_directories(out);
  AppState app;
  ASSERT_TRUE(start_zip_extract_job(app, zip, out));
  EXPECT_FALSE(start_zip_extract_job(app, zip, out));  // one at a time
  const auto got = wait_for(app, take_zip_result);
  ASSERT_TRUE(got);
  ASSERT_FALSE(*got);
  EXPECT_FALSE(got->err().text.empty());
  // The output folder existed beforehand, so being empty means that the failed job wrote nothing
  // into it.
  EXPECT_TRUE(std::filesystem::is_empty(out));
  EXPECT_FALSE(app.jobs.archive);
}

}  // namespace
}  // namespace zelphar
