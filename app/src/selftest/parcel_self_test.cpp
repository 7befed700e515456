/*
 * Waits frame by frame for a cloud, then overlays the parcels on it and prints the outcome. While
 * there is no cloud, two clocks kept in the self-test state decide when to give up, which marks
 * the run failed and closes the window. Both endings set the same done flag, so later frames do
 * nothing.
 */
#include "selftest/parcel_self_test.h"

#include "dialogs/borvane_logic.h"
#include "selftest/self_test_exit.h"
#include "shell/update_services.h"
#include "state/app_state.h"

namespace zelphar {
namespace {

// A load, a work file's extraction, an open waiting for its dialog's answer: a cloud may
// still come.
bool cloud_on_its_way(const AppState& app) {
  return app.jobs.load || app.jobs.work_file || app.jobs.archive || app.dialog ||
         app.session.pending_open_path || app.session.pending_work;
}

void give_up_waiting(AppState& app, const FrameInput& input, UpdateServices& s, FrameRequests& r) {
  SelfTestState& t = app.selftest;
  if (!t.parcel_wait_start) t.parcel_wait_start = input.now;
  if (cloud_on_its_way(app))
    t.parcel_idle_since.reset();
  else if (!t.parcel_idle_since)
    t.parcel_idle_since = input.now;
  // Work in progress clears the idle clock: idle from 100, a job from 105 to 108, and the end
  // comes at 118, not 110.
  const bool idle_too_long =
      t.parcel_idle_since && input.now - *t.parcel_idle_since >= kParcelTestIdleSeconds;
  const bool too_long = input.now - *t.parcel_wait_start >= kParcelTestLimitSeconds;
  if (!idle_too_long && !too_long) {
    // Asks for another frame, since the clocks are checked only here.
    r.repaint_after(kJobPollMs);
    return;
  }
  t.parcel_test_done = true;
  if (s.log) s.log(kParcelTestGaveUpText);
  mark_self_test_failed();
  r.close = true;
}

}  // namespace

void step_parcel_self_test(AppState& app, const FrameInput& input, UpdateServices& s, FrameRequests& r) {
  SelfTestState& t = app.selftest;
  if (!t.plan.borvane || t.parcel_test_done) return;
  if (!app.work.cloud) {
    give_up_waiting(app, input, s, r);
    return;
  }
  if (app.jobs.load) return;
  // Set before the overlay, so a failed one is not tried again.
  t.parcel_test_done = true;
  const Result<std::string> done = overlay_parcels_on_cloud(app);
  if (s.print) s.print(done ? *done + "\n" : "筆界: " + done.err().text + "\n");
  r.repaint = true;
}

}  // namespace zelphar
