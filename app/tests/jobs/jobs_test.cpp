/*
 * Checks how background work reports back to the thread that polls for it. A job gets its inputs
 * and the sending end of a one-message channel, runs on a thread kept by JobThreads, and shares
 * progress cells through which the polling side also cancels it. The load tests go through this
 * path with real files and with substitute loaders, or call load_job_body directly when no thread
 * is needed. The open queue is tested last, with its process-wide state.
 */
#include "jobs/jobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "jobs/load_job.h"
#include "os/process.h"
#include "shell/open_queue.h"

namespace zelphar {
namespace {

using namespace std::chrono_literals;

// Polls like the UI does, once per "frame", until the message arrives or the channel closes.
template <class T>
Poll wait_for(Receiver<T>& rx, T& out) {
  // Gives up after 2000 tries of 5 ms, about ten seconds, and then returns Empty, so a job that
  // hangs fails its test instead of blocking it.
  for (int i = 0; i < 2000; ++i) {
    const Poll p = rx.try_receive(out);
    if (p != Poll::Empty) return p;
    std::this_thread::sleep_for(5ms);
  }
  return Poll::Empty;
}

TEST(ResultChannel, OneMessageEmptyAndClosed) {
  auto [tx, rx] = make_channel<int>();
  int v = 0;
  EXPECT_EQ(rx.try_receive(v), Poll::Empty);
  EXPECT_TRUE(tx.send(7));
  EXPECT_FALSE(tx.send(8));  // a job sends exactly one message
  EXPECT_EQ(rx.try_receive(v), Poll::Message);
  EXPECT_EQ(v, 7);
  { Sender<int> gone = std::move(tx); }
  // The only message was already taken, so once the sender is gone the channel reads as Closed and
  // no longer as Empty.
  EXPECT_EQ(rx.try_receive(v), Poll::Closed);

  auto [tx2, rx2] = make_channel<std::string>();
  { Receiver<std::string> dropped = std::move(rx2); }
  EXPECT_FALSE(tx2.send("late"));  // nobody waits any more: dropped silently
}

TEST(JobStart, AThrowingJobSendsItsInputsBack) {
  struct Carried {
    PointCloud cloud;
  };
  struct Outcome {
    PointCloud cloud;
    std::string error;
  };
  Carried in;
  in.cloud.positions.assign(1000, Vec3f{1, 2, 3});
  in.cloud.classes.assign(1000, 2);
  auto [tx, rx] = make_channel<Outcome>();
  std::atomic<int> repaints{0};
  JobThreads threads;
  // The result is empty when the job did start. The first function is the work; the second builds
  // the outcome from the inputs and the given text if the work throws.
  auto not_started = start_job(
      threads, nullptr, std::move(in), std::move(tx),
      [](Carried& c) -> Outcome {
        // Thrown before the cloud is moved out, so the inputs are still whole when the second
        // function receives them.
        if (c.cloud.size() > 0) throw std::runtime_error("boom");
        return {std::move(c.cloud), ""};
      },
      [](Carried&& c, const std::string& text) {
        return Outcome{std::move(c.cloud), text};
      },
      "フィルタの途中で予期しない問題が起きました", [&] { ++repaints; });
  EXPECT_FALSE(not_started);
  Outcome out;
  ASSERT_EQ(wait_for(rx, out), Poll::Message);
  // The text is the one given to start_job, not the exception's own "boom".
  EXPECT_EQ(out.error, "フィルタの途中で予期しない問題が起きました");
  EXPECT_EQ(out.cloud.size(), 1000u);  // the cloud came back whole
  EXPECT_EQ(out.cloud.classes[999], 2);
  // The message can arrive before the repaint is called, so the count gets up to half a second to
  // follow.
  for (int i = 0; i < 100 && repaints == 0; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(repaints, 1);
}

// A job's thread stays for the next job (ending it would stop a frame while the system
// takes its memory back); two jobs at once get two threads; stop_all stops and ends them.
TEST(JobThreadsList, ThreadsAreKeptForTheNextJobAndStoppedAtTheEnd) {
  JobThreads threads;
  std::mutex mutex;
  std::vector<std::thread::id> ran_on;
  const auto record = [&] {
    std::lock_guard<std::mutex> lock(mutex);
    ran_on.push_back(std::this_thread::get_id());
  };
  // Waits up to two seconds for all jobs to end. The thread ids are read only after this, when no
  // job can still be adding to them.
  const auto until_idle = [&] {
    for (int i = 0; i < 2000 && threads.running() > 0; ++i) std::this_thread::sleep_for(1ms);
    return threads.running() == 0;
  };
  ASSERT_TRUE(threads.start(record, nullptr));
  ASSERT_TRUE(until_idle());
  ASSERT_TRUE(threads.start(record, nullptr));
  ASSERT_TRUE(until_idle());
  ASSERT_EQ(ran_on.size(), 2u);
  EXPECT_EQ(ran_on[0], ran_on[1]);
  EXPECT_NE(ran_on[0], std::this_thread::get_id());
  EXPECT_EQ(threads.threads(), 1u);

  // One job waits for its cancel while a second starts beside it.
  auto cancelled = std::make_shared<std::atomic<bool>>(false);
  std::atomic<bool> waiting{false};
  // The second function is what stop_all calls to end the job; without it the loop in the first
  // would go on forever. Both hold the flag through a shared pointer.
  ASSERT_TRUE(threads.start(
      [&, cancelled] {
        waiting = true;
        while (!cancelled->load()) std::this_thread::sleep_for(1ms);
      },
      [cancelled] { cancelled->store(true); }));
  while (!waiting) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(threads.start(record, nullptr));
  // Running falls to 1 once the recording job is done, which leaves only the waiting one.
  for (int i = 0; i < 2000 && threads.running() > 1; ++i) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(threads.running(), 1u);
  // The second thread is kept although its job has ended.
  EXPECT_EQ(threads.threads(), 2u);

  threads.stop_all();  // returns only once the waiting job saw its cancel
  EXPECT_TRUE(cancelled->load());
  EXPECT_EQ(threads.running(), 0u);
  EXPECT_EQ(threads.threads(), 0u);
  // The list takes jobs again after a stop.
  ASSERT_TRUE(threads.start(record, nullptr));
  EXPECT_TRUE(until_idle());
  // Three recordings came before the stop and one after it.
  EXPECT_EQ(ran_on.size(), 4u);
}

TEST(ProgressCallbacks, StoreAndAnswerTheCancelCell) {
  JobProgress p = make_job_progress();
  int repaints = 0;
  ProgressSink pair = progress_into(p);
  // Stores the same cells as the first sink and also asks for a repaint, so only its own calls
  // raise the count.
  ProgressSink pair_repaint = progress_store_pair_repaint(p, [&] { ++repaints; });
  EXPECT_TRUE(pair(3, 10));
  EXPECT_EQ(p->done, 3u);
  EXPECT_EQ(p->total, 10u);
  // A total of 0 is stored as it is and replaces the earlier 10.
  EXPECT_TRUE(pair_repaint(0, 0));
  EXPECT_EQ(p->total, 0u);
  EXPECT_EQ(repaints, 1);

  // The offset holds the bytes of the files already finished, and done becomes the offset plus the
  // bytes of the current file: 100 + 20 = 120 below.
  auto offset = std::make_shared<std::atomic<uint64_t>>(0);
  ByteProgress by_offset = progress_store_offset(p, offset);
  EXPECT_TRUE(by_offset(50));
  EXPECT_EQ(p->done, 50u);
  offset->store(100);  // the first file is done
  EXPECT_TRUE(by_offset(20));
  EXPECT_EQ(p->done, 120u);
  ByteProgress done_only = byte_progress_into(p);
  EXPECT_TRUE(done_only(7));
  EXPECT_EQ(p->done, 7u);

  // From here each sink tied to these cells answers false, which tells its loader to stop. The
  // last one has no cells and answers true regardless.
  p->cancel = true;
  EXPECT_FALSE(pair(1, 2));
  EXPECT_FALSE(pair_repaint(1, 2));
  EXPECT_FALSE(by_offset(1));
  EXPECT_FALSE(done_only(1));
  EXPECT_TRUE(progress_always_continue()(1, 2));
}

// A loader that reports forever until told to stop, like a long pass.
LoadResult<PointCloud> endless(const ProgressSink& sink) {
  for (uint64_t i = 0;; ++i) {
    if (!sink(i, 1'000'000)) return LoadError::cancelled();
    std::this_thread::sleep_for(1ms);
  }
}

TEST(LoadJob, LasFileArrivesAsACloud) {
  const std::string path = std::string(ZELPHAR_TESTDATA_DIR) + "/las/pdal/las/sample_c_thin.las";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no test data at " << path;
  std::atomic<int> repaints{0};
  JobThreads threads;
  // This request leaves the choice of format to the file's extension.
  Result<BackgroundJob> job = start_load_job(threads, path, TiffOrLasLoadRequest{}, [&] { ++repaints; });
  ASSERT_TRUE(job);
  EXPECT_EQ(job->source_path, path);
  // LoadMessage is a result type, so it starts as an empty error that the received message
  // replaces.
  LoadMessage msg = error("");
  ASSERT_EQ(wait_for(job->receiver, msg), Poll::Message);
  ASSERT_TRUE(msg) << msg.err().text;
  EXPECT_EQ(msg->source_path, path);
  ASSERT_TRUE(msg->cloud);
  EXPECT_EQ(msg->cloud->size(), 2732u);
  EXPECT_EQ(msg->cloud->class_histogram[6], 2353u);
  EXPECT_GE(msg->seconds, 0.0f);
  EXPECT_GT(job->progress->total.load(), 0u);

  // Every second point with a thinning step of 2; step 0 keeps them all.
  const size_t all = msg->cloud->size();
  // The body is called on this thread, without a channel, so its result can be read at once.
  LoadMessage half = load_job_body(path, LasLoadRequest{2}, make_job_progress(), default_point_loaders());
  ASSERT_TRUE(half);
  // Rounded up, because the first point is always kept: 3 points would leave 2. Here 2732 points
  // leave 1366.
  EXPECT_EQ(half->cloud->size(), (all + 1) / 2);
  LoadMessage zero = load_job_body(path, LasLoadRequest{0}, make_job_progress(), default_point_loaders());
  ASSERT_TRUE(zero);
  EXPECT_EQ(zero->cloud->size(), all);
}

TEST(LoadJob, TextFileArrivesAsACloud) {
  // The process id keeps test processes that run at the same time out of each other's folder.
  const std::string dir =
      testing::TempDir() + "zelphar_text_job_" + std::to_string(zos::current_process_id());
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/points.csv";
  std::ofstream(path) << "# X,Y,Z\n100.0,200.0,5.0\n101.0,201.0,6.0\n102.0,202.0,7.5\n";
  JobThreads threads;
  Result<BackgroundJob> job = start_load_job(
      threads, path,
      TextLoadRequest{{TxtRole::North, TxtRole::East, TxtRole::Elevation}, TxtDelimiter::Comma}, nullptr);
  ASSERT_TRUE(job);
  LoadMessage msg = error("");
  ASSERT_EQ(wait_for(job->receiver, msg), Poll::Message);
  ASSERT_TRUE(msg) << msg.err().text;
  ASSERT_EQ(msg->cloud->size(), 3u);
  // Positions are stored relative to the origin, so it is added back before comparing with the
  // file's value.
  const Vec3d last = to_world(msg->cloud->origin, msg->cloud->positions[2]);
  EXPECT_NEAR(last.z, 7.5, 1e-4);
  std::filesystem::remove_all(dir);
}

TEST(LoadJob, RequestsReachTheirLoaders) {
  PointLoaders loaders;
  // Each substitute loader writes its name and the argument of interest here, so one string shows
  // both the route taken and what was passed on.
  std::string called;
  auto one_point = [] {
    PointCloud c;
    c.positions = {{1, 2, 3}};
    c.classes = {2};
    return c;
  };
  loaders.las = [&](const std::string&, uint64_t step, const LoadLimits&, const ProgressSink&) {
    called = "las" + std::to_string(step);
    return LoadResult<PointCloud>(one_point());
  };
  loaders.text = [&](const std::string&, const TextLoadRequest& r, const LoadLimits&, const ProgressSink&) {
    called = "text" + std::to_string(r.roles.size());
    return LoadResult<PointCloud>(one_point());
  };
  loaders.height_tiff = [&](const std::string&, const LoadLimits&, const ProgressSink&) {
    called = "tiff";
    return LoadResult<PointCloud>(one_point());
  };
  loaders.sima = [&](const std::string&) {
    called = "sima";
    return LoadResult<PointCloud>(one_point());
  };
  struct Case {
    std::string path;
    LoadRequest request;
    std::string loader;
  };
  // The paths cover the edge cases: a step of 0 reaches the loader as 1, "A.TIF" matches in upper
  // case, and a folder named "d.tif" does not turn its .laz file into a TIFF.
  const Case cases[] = {
      {"/d/a.txt", TextLoadRequest{{TxtRole::North, TxtRole::East, TxtRole::Elevation}, TxtDelimiter::Comma},
       "text3"},
      {"/d/a.las", LasLoadRequest{4}, "las4"},
      {"/d/a.las", LasLoadRequest{0}, "las1"},
      {"/d/A.TIF", TiffOrLasLoadRequest{}, "tiff"},
      {"/d/b.tiff", TiffOrLasLoadRequest{}, "tiff"},
      {"/d.tif/b.laz", TiffOrLasLoadRequest{}, "las1"},
      {"/d/a.sim", SimaLoadRequest{}, "sima"},
  };
  for (const Case& c : cases) {
    called.clear();
    LoadMessage m = load_job_body(c.path, c.request, make_job_progress(), loaders);
    EXPECT_TRUE(m) << c.path;
    EXPECT_EQ(called, c.loader) << c.path;
  }
  // Without a loader for a format the request ends with a clear text.
  LoadMessage none = load_job_body("/d/a.txt", TextLoadRequest{}, make_job_progress(), PointLoaders{});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.err().text, load_error_text(LoadError::bad_content(kLoaderMissingText)));
}

TEST(LoadJob, CancelFailureAndThrow) {
  JobThreads threads;
  PointLoaders loaders;
  // Reports until it is told to stop, so the job can end only through its cancel cell.
  loaders.las = [](const std::string&, uint64_t, const LoadLimits&, const ProgressSink& sink) {
    return endless(sink);
  };
  Result<BackgroundJob> job = start_load_job(threads, "/x.las", LasLoadRequest{1}, nullptr, loaders);
  ASSERT_TRUE(job);
  while (job->progress->done.load() < 3) std::this_thread::sleep_for(1ms);
  job->progress->cancel = true;  // the "中断" button
  LoadMessage msg = error("");
  ASSERT_EQ(wait_for(job->receiver, msg), Poll::Message);
  ASSERT_FALSE(msg);
  EXPECT_EQ(msg.err().text, "読み込みを中断しました");

  // Replacing the slot cancels the old job, whose late message goes nowhere.
  JobProgress old_cells;
  {
    Result<BackgroundJob> first = start_load_job(threads, "/a.las", LasLoadRequest{1}, nullptr, loaders);
    ASSERT_TRUE(first);
    // A second hold on the cells, so the cancel flag can be read after the slot has let go of
    // them.
    old_cells = first->progress;
    BackgroundJob slot = std::move(first.value());
    // Assigning an empty job over a running one must set the old job's cancel flag, or its loader
    // would go on reading.
    slot = BackgroundJob{};
    EXPECT_TRUE(old_cells->cancel.load());
  }

  loaders.las = [](const std::string&, uint64_t, const LoadLimits&,
                   const ProgressSink&) -> LoadResult<PointCloud> {
    return LoadError::read_failed("読めません");
  };
  job = start_load_job(threads, "/y.las", LasLoadRequest{1}, nullptr, loaders);
  ASSERT_TRUE(job);
  ASSERT_EQ(wait_for(job->receiver, msg), Poll::Message);
  // A loader's own error keeps its text, whereas the exception thrown below is reported with a
  // fixed one.
  EXPECT_EQ(msg.err().text, load_error_text(LoadError::read_failed("読めません")));

  loaders.las = [](const std::string&, uint64_t, const LoadLimits&,
                   const ProgressSink&) -> LoadResult<PointCloud> { throw std::bad_alloc(); };
  job = start_load_job(threads, "/z.las", LasLoadRequest{1}, nullptr, loaders);
  ASSERT_TRUE(job);
  ASSERT_EQ(wait_for(job->receiver, msg), Poll::Message);
  EXPECT_EQ(msg.err().text, "読み込み中に内部エラーが起きました");
  EXPECT_EQ(job->source_path, "/z.las");  // the record still holds what was being read
}

TEST(OpenQueue, OldestFirstAndTheFirstContextStays) {
  // Static, because the first callback stays registered after this test ends and must not refer to
  // dead locals.
  static int first = 0, second = 0;
  set_open_queue_context([&] { ++first; });
  set_open_queue_context([&] { ++second; });
  EXPECT_EQ(pop_open_request(), std::nullopt);
  push_open_request("/a.las");
  push_open_request("/b.las");
  // Each of the two pushes called the first callback once; the second registration was ignored.
  EXPECT_EQ(first, 2);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(pop_open_request(), "/a.las");
  EXPECT_EQ(pop_open_request(), "/b.las");
  EXPECT_EQ(pop_open_request(), std::nullopt);
}

}  // namespace
}  // namespace zelphar
