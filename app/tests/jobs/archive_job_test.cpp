// The archive job: started into its slot, its result taken once.

#include "jobs/archive_job.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "state/app_state.h"
#include "support/temp_dir.h"

namespace zelphar {
namespace {

// Runs a zip extraction that must fail and follows it from start to taken result; wait_for polls
// the take function for about four seconds (2000 tries, 2 ms apart) and returns an empty value if
// nothing arrives.
template <class Take>
auto wait_for(AppState& app, Take take) {
  for (int i = 0; i < 2000; ++i) {
    if (auto r = take(app)) return r;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return decltype(take(app)){};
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
  // Arrival is checked before outcome: an empty value here means a timeout, not a refused archive.
  ASSERT_TRUE(got);
  ASSERT_FALSE(*got);
  EXPECT_FALSE(got->err().text.empty());
  EXPECT_TRUE(std::filesystem::is_empty(out));
  EXPECT_FALSE(app.jobs.archive);
}

}  // namespace
}  // namespace zelphar
