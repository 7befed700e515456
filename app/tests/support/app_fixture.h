#pragma once
// Shared pieces of the application tests: a home folder of the test's own, loaders that
// record which one ran, a synthetic cloud and waiting for a load job.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "commands/open_events.h"
#include "os/folders.h"
#include "selftest/self_test_plan.h"
#include "shell/frame_update.h"
#include "state/app_state.h"
#include "support/temp_dir.h"

namespace zelphar_test {

// n points on a line from (0,0,0) to (n-1, n-1, 1) around the origin (1000, 2000, 50).
inline zelphar::PointCloud line_cloud(size_t n, uint8_t cls = 2) {
  zelphar::PointCloud c;
  c.origin = {1000, 2000, 50};
  for (size_t i = 0; i < n; ++i) {
    c.positions.push_back({static_cast<float>(i), static_cast<float>(i), 0.5f});
    c.classes.push_back(cls);
  }
  c.class_histogram[cls] = n;
  c.source_point_count = n;
  c.bounds_min = {1000, 2000, 49};
  c.bounds_max = {1000.0 + static_cast<double>(n), 2000.0 + static_cast<double>(n), 51};
  return c;
}

struct LoaderLog {
  std::mutex mutex;
  std::vector<std::string> calls;  // "las:<step>", "text", "tiff", "sima"
  size_t points = 5;
  void add(std::string s) {
    std::lock_guard<std::mutex> lock(mutex);
    calls.push_back(std::move(s));
  }
  std::vector<std::string> taken() {
    std::lock_guard<std::mutex> lock(mutex);
    return calls;
  }
};

inline zelphar::PointLoaders recording_loaders(std::shared_ptr<LoaderLog> log) {
  using namespace zelphar;
  PointLoaders l;
  l.las = [log](const std::string&, uint64_t step, const LoadLimits&,
                const ProgressSink&) -> LoadResult<PointCloud> {
    log->add("las:" + std::to_string(step));
    return line_cloud(log->points);
  };
  l.text = [log](const std::string&, const TextLoadRequest&, const LoadLimits&,
                 const ProgressSink&) -> LoadResult<PointCloud> {
    log->add("text");
    return line_cloud(log->points);
  };
  l.height_tiff = [log](const std::string&, const LoadLimits&,
                        const ProgressSink&) -> LoadResult<PointCloud> {
    log->add("tiff");
    return line_cloud(log->points);
  };
  l.sima = [log](const std::string&) -> LoadResult<PointCloud> {
    log->add("sima");
    return line_cloud(log->points);
  };
  return l;
}

// The self-test hooks of opening and of the frame start as a run with these variables
// set would have them; the rest of the plan stays.
inline void use_hooks(zelphar::AppState& app, std::vector<std::string> variables) {
  std::vector<char*> env;
  for (std::string& v : variables) env.push_back(v.data());
  env.push_back(nullptr);
  const zelphar::SelfTestPlan p = zelphar::read_self_test_plan(env.data());
  zelphar::SelfTestPlan& plan = app.selftest.plan;
  plan.direct_load = p.direct_load;
  plan.crs_dialog = p.crs_dialog;
  plan.text_auto = p.text_auto;
  plan.overlay = p.overlay;
  plan.borvane = p.borvane;
  plan.tin_bench = p.tin_bench;
}

// The plan of an environment of these "NAME=value" entries.
inline zelphar::SelfTestPlan plan_of(std::vector<std::string> entries) {
  std::vector<char*> env;
  for (std::string& e : entries) env.push_back(e.data());
  env.push_back(nullptr);
  return zelphar::read_self_test_plan(env.data());
}

// The open dialog when it is a `Dialog`, else null.
template <class Dialog>
Dialog* open_dialog(zelphar::AppState& app) {
  return zelphar::dialog_as<Dialog>(app.dialog);
}

// Services whose routes the test controls.
struct TestServices {
  std::shared_ptr<LoaderLog> log = std::make_shared<LoaderLog>();
  std::vector<std::string> routes;          // "work:<path>", "kml:<path>", "underlay:<path>"
  std::vector<std::string> queue;           // open requests, oldest first
  std::vector<size_t> uploads;              // point counts handed to the renderer
  std::vector<zelphar::PointVertex> drawn;  // the last drawn list
  std::vector<std::string> printed, logged;
  zelphar::UpdateServices services;

  TestServices() {
    using namespace zelphar;
    OpenServices& o = services.open;
    o.loaders = recording_loaders(log);
    o.open_work_file = [this](AppState&, const std::string& p) { routes.push_back("work:" + p); };
    o.import_flight_route = [this](AppState&, const std::string& p) { routes.push_back("kml:" + p); };
    o.start_underlay_load = [this](AppState&, const std::string& p) { routes.push_back("underlay:" + p); };
    services.pop_open_request = [this]() -> std::optional<std::string> {
      if (queue.empty()) return std::nullopt;
      std::string p = queue.front();
      queue.erase(queue.begin());
      return p;
    };
    // Takes the drawn list as the renderer does, a piece at a time.
    services.view.set_points = [this](size_t count, const zelphar::PointVertexFill& fill) {
      drawn.resize(count);
      for (size_t first = 0; first < count; first += zelphar::kPointFillBatch)
        fill(first, std::span(drawn).subspan(first, std::min(count - first, zelphar::kPointFillBatch)));
      uploads.push_back(count);
    };
    services.view.set_point_list = [this](std::span<const zelphar::PointVertex> points) {
      drawn.assign(points.begin(), points.end());
      uploads.push_back(points.size());
    };
    services.shown_points = [this] { return uploads.empty() ? 0 : static_cast<uint64_t>(uploads.back()); };
    services.print = [this](const std::string& s) { printed.push_back(s); };
    services.log = [this](const std::string& s) { logged.push_back(s); };
  }
};

// Runs frames until the load slot has been emptied (at most a few seconds).
inline void frames_until_loaded(zelphar::AppState& app, TestServices& t, zelphar::FrameInput in = {}) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (app.jobs.load && std::chrono::steady_clock::now() < deadline) {
    zelphar::FrameRequests r;
    zelphar::update_before_panels(app, in, t.services, r);
    if (app.jobs.load) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_FALSE(app.jobs.load) << "the load job did not answer";
}

// HOME pointed at a fresh folder, so settings files stay in the test's own place.
class HomeTest : public testing::Test {
 protected:
  void SetUp() override {
    zos::set_environment_variable("HOME", home.path().c_str());
    zos::set_environment_variable("USERPROFILE", std::nullopt);
  }
  // A one-byte file of that name in the home folder: what the open tests need to exist.
  std::string file(const std::string& name) {
    const std::string p = home.file(name);
    std::ofstream(p) << "x";
    return p;
  }
  TempDir home;
};

}  // namespace zelphar_test
