/*
 * Checks that extracting from a work file vets the whole list of names first: one unfit name means
 * no job, a notice and an untouched disk.
 */
#include "jobs/work_file_job.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "jobs/output_names.h"
#include "state/app_state.h"
#include "support/temp_dir.h"

namespace zelphar {
namespace {

TEST(WorkFileExtractJob, AnUnsafeNameRefusesTheWholeExtractBeforeAnythingIsCreated) {
  for (const char* bad :
       {"../点群.las", "sub/点群.las", "/tmp/x.las", "..", "CON.txt", "com1.las", "a:b.las"}) {
    zelphar_test::TempDir dir;
    const std::filesystem::path folder = std::filesystem::path(dir.path()) / "取り出し";
    AppState app;
    // The first entry is fine, so an extract that checked names one by one while writing would
    // already have created the folder. The work file w.tqk is never written here; the refusal must
    // come from the name.
    std::vector<WorkFileCatalogEntry> entries = {{"first.las", 0, 10}, {bad, 10, 10}};
    EXPECT_FALSE(start_work_file_extract_job(app, (std::filesystem::path(dir.path()) / "w.tqk").string(),
                                             entries, folder.string()))
        << bad;
    EXPECT_FALSE(app.jobs.work_file) << bad;
    EXPECT_EQ(app.messages.notice_text, std::string(kBadExtractNameText)) << bad;
    EXPECT_FALSE(std::filesystem::exists(folder)) << bad;
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << bad;
  }
}

}  // namespace
}  // namespace zelphar
