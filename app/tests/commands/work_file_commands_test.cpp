// The work-file commands' refusals and naming rules, through the commands and the file
// dialog service (the program-level runs are in gui/work_file_program_test).

#include "commands/work_file_commands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "commands/work_file_gather.h"
#include "commands/work_file_restore.h"
#include "os/process.h"
#include "os/publish.h"
#include "shell/frame_update.h"
#include "shell/temp_area.h"
#include "support/app_fixture.h"
#include "zelphar/las_io.h"
#include "zelphar/save.h"
#include "zelphar/tpk_read.h"
#include "zelphar/tpk_write.h"
#include "zelphar/utf8.h"

namespace zelphar {
namespace {

namespace fs = std::filesystem;
using zelphar_test::HomeTest;
using zelphar_test::TestServices;

// A cloud open from site.las, and a file dialog that answers `chosen`.
struct Setting {
  AppState app;
  TestServices t;
  std::string chosen;
  std::vector<FileRequest> requests;

  // The dialog callback keeps a pointer to this object, so a Setting must stay where it was built
  // and not be copied or moved.
  Setting(const std::string& source) {
    app.work.cloud = zelphar_test::line_cloud(5);
    app.work.source_path = source;
    app.session.process_folder = process_temp_folder_path();
    t.services.choose_file = [this](const FileRequest& r) {
      requests.push_back(r);
      ChosenFile c;
      c.path = chosen;
      return c;
    };
  }
  // No message reads as an empty string, so tests can compare without checking for a value first.
  std::string message() const { return app.messages.pending_message.value_or(""); }
  void finish_job() {
    // The deadline keeps a stuck job from hanging the run: the loop then ends and the caller's
    // checks fail.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (app.jobs.work_file && std::chrono::steady_clock::now() < deadline) {
      FrameRequests r;
      // Polling is what takes the result of a finished job and clears jobs.work_file, which ends
      // the loop.
      poll_work_file_job(app, t.services, r);
    }
  }
};

using WorkFileCommands = HomeTest;

TEST_F(WorkFileCommands, RefusesTargetsAndSourcesThatWouldLoseOrMisplaceWork) {
  const std::string source = file("site.las");
  const std::string target = home.file("a.tqk");
  // Each case changes a working setting in one respect and returns the message that the save must
  // then show.
  std::vector<std::pair<const char*, std::function<std::string(Setting&)>>> cases = {
      {"target in the temporary area",
       [&](Setting& f) {
         // The parent of the process folder is used, so the refusal covers the whole temporary
         // area and not just this program's own folder.
         f.chosen = path_utf8(utf8_path(*process_temp_folder_path()).parent_path() / "a.tqk");
         return std::string(kTargetInTempText);
       }},
      {"target is the source",
       [&](Setting& f) {
         f.chosen = source;
         return std::string(kTargetIsSourceText);
       }},
      {"missing source",
       [&](Setting& f) {
         f.app.work.source_path = home.file("gone.las");
         return kNoSourceFileText + home.file("gone.las");
       }},
      {"source is a link",
       [&](Setting& f) {
         const std::string link = home.file("link.las");
         // Without links (Wine), a folder at the name is no file either.
         if (!zos_test::make_link(source, link, false)) fs::create_directory(link);
         f.app.work.source_path = link;
         return kNoSourceFileText + link;
       }},
      {"imported file gone",
       [&](Setting& f) {
         ImportedSet set;
         set.source_path = home.file("gone_import.las");
         f.app.work.imported_sets.push_back(set);
         return kMissingImportText + set.source_path;
       }},
  };
  for (auto& [name, setup] : cases) {
    SCOPED_TRACE(name);
    Setting f(source);
    // The usual target is set before the case runs, because two of the cases choose another one.
    f.chosen = target;
    const std::string expected = setup(f);
    save_work_file(f.app, f.t.services, std::nullopt, false);
    EXPECT_EQ(f.message(), expected);
    // A refusal comes before any job starts, so there is nothing to wait for and no file at the
    // target.
    EXPECT_FALSE(f.app.jobs.work_file);
    EXPECT_FALSE(fs::exists(target));
    // The class-settings file is written only when the save goes ahead.
    EXPECT_FALSE(fs::exists(utf8_path(source + ".分類設定.txt")));
  }
}

TEST_F(WorkFileCommands, EmbeddedNamesOfSourceAndImportsNeverClash) {
  // The source already has the form that imports get, their index and an underscore before the
  // name, which provokes the clash.
  Setting f(file("0_b.las"));
  AppState& app = f.app;
  ImportedSet b;
  b.source_path = file("b.las");
  ImportedSet b_again;
  b_again.source_path = file("0_b_2.las");
  app.work.imported_sets = {b, b_again};
  Result<WorkSavePlan> plan = gather_work_file(app, "");
  ASSERT_TRUE(plan) << plan.err().text;
  std::vector<std::string> names;
  for (const EmbedRequest& e : plan->embeds) names.push_back(e.name);
  // The source keeps its name. Import 0 would be 0_b.las, which is taken, so it becomes 0_b_2.las.
  // Import 1 gets 1_0_b_2.las, which is free although its own file name was already used.
  EXPECT_EQ(names, (std::vector<std::string>{"0_b.las", "0_b_2.las", "1_0_b_2.las"}));
  // The record has to carry the name as changed, since it is what ties the import to its embedded
  // file.
  EXPECT_EQ(plan->model.import_records[0].embedded_name, "0_b_2.las");
}

TEST_F(WorkFileCommands, SaveDialogProposesTheSourceStemAndASecondSaveReplacesNothing) {
  Setting f(file("site.las"));
  AppState& app = f.app;
  const std::string chosen = f.chosen = home.file("out.tqk");
  // A class name of its own lets the test find the settings again in the stored work file.
  app.work.class_table[2].name = "地面（確認済み）";
  save_work_file(app, f.t.services, std::nullopt, false);
  ASSERT_EQ(f.requests.size(), 1u);
  EXPECT_EQ(f.requests[0].default_name, "site.tqk");
  ASSERT_TRUE(app.jobs.work_file);
  // The settings file beside the source is already there when the command returns, before the job
  // has been polled.
  EXPECT_TRUE(fs::exists(utf8_path(home.file("site.las.分類設定.txt"))));
  f.finish_job();
  EXPECT_EQ(f.message(), kWorkSavedText + chosen);
  EXPECT_EQ(app.work.work_file_path, chosen);
  Result<WorkFile> stored = read_work_file(chosen);
  ASSERT_TRUE(stored);
  EXPECT_NE(stored->class_settings_text.find("地面（確認済み）"), std::string::npos);
  // A second save under the same name replaces nothing.
  const uintmax_t size = fs::file_size(chosen);
  // A further measurement gives the second save more to write, so a replaced file would show in
  // its size.
  app.work.measurements.push_back({{2, {{1000, 2000, 50}, {1001, 2000, 50}}}});
  save_work_file(app, f.t.services, std::nullopt, false);
  f.finish_job();
  EXPECT_TRUE(f.message().starts_with(kWorkNotSavedText)) << f.message();
  EXPECT_EQ(fs::file_size(chosen), size);
}

TEST_F(WorkFileCommands, AWorkFileNamingAnOutsideSourceAsksBeforeReadingIt) {
  Setting f(file("site.las"));
  AppState& app = f.app;
  app.work.cloud.reset();
  app.work.source_path.reset();
  WorkFile w;
  // The work file gives the cloud as a full path and embeds nothing, as the empty list in the save
  // below shows.
  w.source_cloud_name = file("elsewhere.las");
  w.point_count = 5;
  const std::string path = home.file("outside.tqk");
  ASSERT_TRUE(save_work_file_as_new(path, w, {}, no_progress()));
  open_work_file(app, f.t.services, path);
  const RecordedSourceDialog* asked = dialog_as<RecordedSourceDialog>(app.dialog);
  ASSERT_NE(asked, nullptr);
  EXPECT_EQ(asked->source_path, w.source_cloud_name);
  // Until the user answers, no load may start and nothing else may be asked of the services.
  EXPECT_FALSE(app.jobs.load);
  EXPECT_TRUE(f.t.log->taken().empty());

  WorkFile relative = w;
  relative.source_cloud_name = "relative.las";
  const std::string second = home.file("relative.tqk");
  ASSERT_TRUE(save_work_file_as_new(second, relative, {}, no_progress()));
  // The first question is removed, so a dialog found at the end could only come from the second
  // file.
  app.dialog.reset();
  open_work_file(app, f.t.services, second);
  // A bare relative name is reported as missing at once and is not offered in a question.
  EXPECT_EQ(f.message(), std::string(kSourceMissingText) + "relative.las");
  EXPECT_FALSE(app.dialog);
}

}  // namespace
}  // namespace zelphar

namespace zelphar {
namespace {

// Frames until neither the extraction nor the load runs (at most a few seconds).
void frames_until_idle(AppState& app, TestServices& t) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // pending_work is part of the condition because the restore comes after both jobs. Stopping when
  // they end could leave the work half restored.
  while ((app.jobs.work_file || app.jobs.load || app.session.pending_work) &&
         std::chrono::steady_clock::now() < deadline) {
    FrameRequests r;
    update_before_panels(app, {}, t.services, r);
  }
}

TEST_F(WorkFileCommands, ReopeningReadsTheCloudInPlaceAndTakesItOnlyWhenTheExtractionChecksOut) {
  const std::string las = home.file("site.las");
  const std::string tqk = home.file("site.tqk");
  {
    Setting f(las);
    const PointCloud& c = *f.app.work.cloud;
    // The cloud has to exist as a real LAS file, since the save embeds the source file.
    ASSERT_TRUE(save_las_from_memory(las, c.origin, c.positions, c.classes, nullptr, nullptr, no_progress()));
    LoadResult<PointCloud> read = load_las(utf8_path(las), 1, load_limits(), no_progress());
    ASSERT_TRUE(read);
    f.app.work.cloud = std::move(*read);  // as the program holds it, origin and all
    f.chosen = tqk;
    save_work_file(f.app, f.t.services, std::nullopt, false);
    f.finish_job();
    ASSERT_EQ(f.message(), kWorkSavedText + tqk);
  }
  Result<WorkFile> stored = read_work_file(tqk);
  ASSERT_TRUE(stored && stored->catalog.size() == 1u);
  // The entry tells where the embedded cloud lies in the work file. The damage below and the size
  // check at the end both use it.
  const WorkFileCatalogEntry entry = stored->catalog[0];
  const std::string intact = home.file("intact.tqk");
  // The copy must be made before the damage, so that the two files differ in one byte only.
  fs::copy_file(tqk, intact);
  {
    // The last byte of the last point record: the file still reads, its digest no longer agrees.
    std::fstream damage(utf8_path(tqk), std::ios::in | std::ios::out | std::ios::binary);
    // Data from 100 with length 50 would end at byte 149, hence the minus one. Opening for both
    // reading and writing keeps the rest of the file.
    damage.seekp(static_cast<std::streamoff>(entry.data_offset + entry.data_length - 1));
    damage.put('\x7f');
  }
  for (const bool damaged : {false, true}) {
    SCOPED_TRACE(damaged ? "damaged" : "intact");
    Setting f(las);
    f.app.work.cloud.reset();
    f.app.work.source_path.reset();
    // The load really runs here, so the real point loaders are put into the services.
    f.t.services.open.loaders = default_point_loaders();
    const std::string path = damaged ? tqk : intact;
    open_work_file(f.app, f.t.services, path);
    ASSERT_TRUE(f.app.jobs.work_file);
    // Both jobs start together: the cloud is read from inside the work file while the extraction
    // is still checking it. The after_extraction flag marks a load whose result must wait for that
    // check.
    ASSERT_TRUE(f.app.jobs.load);
    EXPECT_TRUE(f.app.jobs.load->after_extraction);
    frames_until_idle(f.app, f.t);
    ASSERT_FALSE(f.app.jobs.work_file || f.app.jobs.load);
    if (damaged) {
      // The changed byte does not stop the cloud from being read, so only the failed extraction
      // can keep it out.
      EXPECT_FALSE(f.app.work.cloud);
      EXPECT_TRUE(f.message().starts_with(kExtractFailedText)) << f.message();
      continue;
    }
    ASSERT_TRUE(f.app.work.cloud);
    EXPECT_EQ(f.app.work.cloud->size(), 5u);
    EXPECT_EQ(f.message(), kWorkOpenedText + path);
    // Later saves take the cloud from its checked copy, not from inside the work file.
    ASSERT_TRUE(f.app.work.source_path);
    // The new source is the extracted copy, with exactly the length of the embedded data.
    EXPECT_EQ(fs::file_size(utf8_path(*f.app.work.source_path)), entry.data_length);
    EXPECT_FALSE(same_path(*f.app.work.source_path, path));
  }
}

// The end of a save wakes the frame loop, and the frame that takes the result asks for the
// next one at once: a load read in place and the restore wait for that result.
TEST_F(WorkFileCommands, TheEndOfASaveWakesTheFrameLoop) {
  const std::string las = home.file("site.las");
  Setting f(las);
  const PointCloud& c = *f.app.work.cloud;
  ASSERT_TRUE(save_las_from_memory(las, c.origin, c.positions, c.classes, nullptr, nullptr, no_progress()));
  // The counter is atomic and shared because the callback may run on the job's thread, and the
  // lambda's copy keeps it alive as long as the callback exists.
  auto wakes = std::make_shared<std::atomic<int>>(0);
  f.t.services.open.repaint = [wakes] { ++*wakes; };
  f.chosen = home.file("site.tqk");
  save_work_file(f.app, f.t.services, std::nullopt, false);
  ASSERT_TRUE(f.app.jobs.work_file);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The loop only waits and does not poll, since polling would take the result itself and hide a
  // missing wake.
  while (*wakes == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_GT(*wakes, 0) << "the frame loop was left to find the end by its poll timer";
  FrameRequests r;
  // One poll must be enough, so the job has to have its result ready before it wakes the loop.
  poll_work_file_job(f.app, f.t.services, r);
  EXPECT_FALSE(f.app.jobs.work_file);
  EXPECT_TRUE(r.repaint);
  EXPECT_EQ(f.message(), kWorkSavedText + f.chosen);
}

TEST_F(WorkFileCommands, TemporariesOfAKilledSaveAreSweptAndThoseOfARunningOneKept) {
  const std::string work = file("site.tqk");
  const std::string dead = file(zos::temp_file_name(4194302, 0, "tpk"));  // above any pid in use here
  // This process is running, so a temporary that carries its id may belong to a save still under
  // way and has to stay.
  const std::string alive = file(zos::temp_file_name(zos::current_process_id(), 3, "tpk"));
  const std::string other = file(".tmp_4194302_0.tpk");  // not one of our names
  // The prefix is right but the process id is empty, so the name doesn't match and the file is
  // left alone.
  const std::string odd = file(".tmp_zelphar__0.tpk");
  // The work file's path shows where to look: the temporaries lie beside it in the same folder.
  remove_stale_save_temporaries(work);
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_TRUE(fs::exists(alive));
  EXPECT_TRUE(fs::exists(other));
  EXPECT_TRUE(fs::exists(odd));
  EXPECT_TRUE(fs::exists(work));
}

}  // namespace
}  // namespace zelphar
