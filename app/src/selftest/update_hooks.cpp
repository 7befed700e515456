#include "selftest/update_hooks.h"

#include <algorithm>
#include <array>

#include "commands/class_change_commands.h"
#include "commands/class_commands.h"
#include "commands/cloud_install.h"
#include "commands/save_points.h"
#include "commands/tin_commands.h"
#include "commands/undo_commands.h"
#include "commands/view_commands.h"
#include "commands/work_file_commands.h"
#include "jobs/filter_job.h"
#include "jobs/underlay_job.h"
#include "selftest/analysis_hook.h"
#include "selftest/import_hook.h"
#include "selftest/invalid_points_hook.h"
#include "selftest/route_hook.h"
#include "selftest/self_test_exit.h"
#include "selftest/tin_tool_hook.h"
#include "state/app_state.h"
#include "zelphar/text_format.h"

namespace zelphar {
namespace {

// The filter test's entry n names this tool: the two chains first, then the rest.
constexpr std::array<uint8_t, 19> kFilterTestOrder = {0, 13, 12, 8, 9,  10, 11, 1,  2, 3,
                                                      4, 5,  6,  7, 14, 15, 16, 17, 18};
constexpr size_t kWorkEditStride = 1000;
constexpr uint8_t kWorkEditClass = 9;
constexpr uint8_t kEditTestSourceClass = 1, kEditTestTargetClass = 3;

bool cloud_ready(const AppState& app) {
  return app.work.cloud.has_value() && !app.jobs.load;
}

// The range's class change from class 1 to class 3, and with the word "2" its undo.
void edit_test(AppState& app, UpdateServices& s, const std::string& word) {
  app.tabs.class_choices.change_from = kEditTestSourceClass;
  app.tabs.class_choices.target = kEditTestTargetClass;
  apply_class_change(app, s.view);
  print_hook_line(
      s, "編集: " + app.messages.operation_message + " / 変更後の点数 " + class_counts_text(app) + "\n");
  if (word != "2") return;
  undo_redo(app, s.view, true);
  print_hook_line(
      s, "編集: " + app.messages.operation_message + " / 戻した後の点数 " + class_counts_text(app) + "\n");
}

// The hooks of every install, once each install is in place.
void install_tests(AppState& app, UpdateServices& s) {
  HookState& h = app.selftest.hooks;
  if (h.installs == h.installs_seen || !app.work.cloud) return;
  h.installs_seen = h.installs;
  if (app.selftest.plan.section_test) set_section_line(app, PlanPoint{-40, -5}, PlanPoint{40, 10.0});
  if (app.selftest.plan.edit_test) edit_test(app, s, *app.selftest.plan.edit_test);
}

void save_test(AppState& app, UpdateServices& s, FrameRequests& r) {
  SelfTestState& t = app.selftest;
  if (!t.plan.save_test) return;
  if (!t.save_test_done && cloud_ready(app) && !app.jobs.save) {
    t.save_test_done = true;
    t.hooks.save_waiting = true;
    save_points_as(app, s, *t.plan.save_test);
    return;  // a refusal is printed next frame, as a result would be
  }
  if (t.hooks.save_waiting && !app.jobs.save) {
    t.hooks.save_waiting = false;
    print_hook_line(s, "保存: " + app.messages.status_text + "\n");
    r.close = true;
  }
}

void filter_test(AppState& app, const FrameInput& input, UpdateServices& s) {
  SelfTestState& t = app.selftest;
  HookState& h = t.hooks;
  if (!t.plan.filter_test || *t.plan.filter_test >= kFilterTestOrder.size()) return;
  if (!h.filter_started && cloud_ready(app) && !app.jobs.filter) {
    h.filter_started = true;
    app.tabs.of<FilterTab>().kind = static_cast<FilterKind>(kFilterTestOrder[*t.plan.filter_test]);
    h.filter_start = input.now;
    run_filter_tool(app, s);
    h.filter_chain = app.jobs.filter_chain.running;
    h.filter_running = app.jobs.filter.has_value();
    return;
  }
  if (!h.filter_running || app.jobs.filter) return;
  h.filter_running = false;  // the result has been applied
  if (h.filter_chain) {
    print_hook_line(s, "自動分類の結果: " + app.messages.operation_message + " / 分類の内訳 " +
                           class_counts_text(app) + "\n");
  } else {
    print_hook_line(s, format_text("フィルタ: 無効点 {} 点 / {} 秒\n", marked_points(app),
                                   fixed(input.now - h.filter_start.value_or(input.now), 1)));
    if (t.plan.invalid_test) run_invalid_points_test(app, s);
  }
}

void export_test(AppState& app, UpdateServices& s, FrameRequests& r) {
  HookState& h = app.selftest.hooks;
  if (!app.selftest.plan.export_dir || !h.export_waiting || app.jobs.export_files) return;
  h.export_waiting = false;
  print_hook_line(s, "書き出し結果: " + app.messages.pending_message.value_or("") + "\n");
  r.close = true;
}

void overlay_test(AppState& app, UpdateServices& s) {
  SelfTestState& t = app.selftest;
  if (!t.plan.overlay_path || t.hooks.overlay_started || !cloud_ready(app)) return;
  if (!app.work.underlays.empty() || app.jobs.underlay) return;
  t.hooks.overlay_started = true;
  start_underlay_load_job(app, s.open.repaint, *t.plan.overlay_path);
}

// Class 9 on every 1000th point, without undo, as a change the saved file must carry.
void mark_every_thousandth(AppState& app, UpdateServices& s) {
  std::vector<uint8_t>& classes = app.work.cloud->classes;
  for (size_t i = 0; i < classes.size(); i += kWorkEditStride) classes[i] = kWorkEditClass;
  show_changed_classes(app, s.view);
}

void work_save_test(AppState& app, UpdateServices& s, FrameRequests& r) {
  SelfTestState& t = app.selftest;
  HookState& h = t.hooks;
  if (!t.plan.work_save) return;
  if (h.work_save_waiting) {
    if (app.jobs.work_file) return;
    h.work_save_waiting = false;
    print_hook_line(s, "TPK保存: " + app.messages.status_text + "\n");
    r.close = true;
    return;
  }
  const bool asking = dialog_as<ImportDialog>(app.dialog) || dialog_as<TextColumnsDialog>(app.dialog);
  if (h.work_save_started || !cloud_ready(app) || asking || app.jobs.work_file) return;
  if (t.plan.work_wait_imports && app.work.imported_sets.empty()) return;
  if (t.plan.overlay_path && app.work.underlays.empty()) return;
  if (t.plan.kml_test && app.work.flight_routes.empty()) return;
  if (t.plan.borvane && !t.parcel_test_done) return;
  h.work_save_started = true;
  if (t.plan.work_edit) mark_every_thousandth(app, s);
  print_hook_line(s, format_text("TPK保存の直前: 点{} 分類9={} インポート{}\n", app.work.cloud->size(),
                                 class_point_count(app, kWorkEditClass), app.work.imported_sets.size()));
  save_work_file(app, s, *t.plan.work_save, t.plan.work_overwrite);
  h.work_save_waiting = true;  // printed when the job is done, at once when none started
}

void work_open_test(AppState& app, UpdateServices& s, FrameRequests& r) {
  SelfTestState& t = app.selftest;
  HookState& h = t.hooks;
  if (!t.plan.work_open || h.work_open_done) return;
  if (!h.work_open_started) {
    if (!cloud_ready(app)) return;
    h.work_open_started = true;
    open_work_file(app, s, *t.plan.work_open);
  }
  // An extraction loads the source cloud again and restores onto it: the state is
  // printed once all of that is done.
  if (app.jobs.work_file || app.jobs.load || app.session.pending_work) return;
  h.work_open_done = true;
  const WorkState& w = app.work;
  print_hook_line(s, format_text("TPK開く(別の起動): {} / 三角網{} レイヤ{} 点密度{} KML{}\n",
                                 app.messages.status_text, w.tins.size(), w.drawing_layers.size(),
                                 w.density_results.size(), w.flight_routes.size()));
  r.close = true;
}

void tin_popup_test(AppState& app) {
  if (!app.selftest.plan.tin_popup || !app.work.active_tin || app.messages.tin_popup_text) return;
  app.messages.tin_popup_text = tin_edit_limit_message(app);
}

// A screenshot told to wait for an underlay or the parcels gives up when they never come.
void shot_wait_bound(AppState& app, const FrameInput& input, UpdateServices& s, FrameRequests& r) {
  SelfTestState& t = app.selftest;
  if (!t.plan.shot || t.idle_frames > 0) return;
  // Without a cloud to load (or with its load failed) the wait is bounded just the same.
  const bool loading = app.jobs.load.has_value();
  const bool waiting = (t.plan.overlay && app.work.underlays.empty() && !app.jobs.underlay) ||
                       (t.plan.borvane && !t.parcel_test_done);
  if (loading || !waiting) {
    t.hooks.shot_wait_start.reset();
    return;
  }
  if (!t.hooks.shot_wait_start) t.hooks.shot_wait_start = input.now;
  if (input.now - *t.hooks.shot_wait_start < kShotWaitSeconds) return;
  if (s.log)
    s.log(format_text("画面保存をやめました（{}秒待っても{}が揃いませんでした）", fixed(kShotWaitSeconds, 0),
                      t.plan.overlay ? "下絵" : "筆界"));
  mark_self_test_failed();
  r.close = true;
}

}  // namespace

size_t marked_points(const AppState& app) {
  return static_cast<size_t>(std::count(app.work.selection_mask.begin(), app.work.selection_mask.end(), 1));
}

void print_hook_line(const UpdateServices& s, const std::string& line) {
  if (s.print) s.print(line);
}

std::string class_counts_text(const AppState& app) {
  std::string out = "[";
  for (const auto& [code, n] : app.work.class_counts) {
    if (out.size() > 1) out += ", ";
    out += format_text("({}, {})", code, n);
  }
  return out + "]";
}

void run_update_hooks(AppState& app, const FrameInput& input, UpdateServices& s, FrameRequests& r) {
  if (!app.selftest.plan.any) return;
  install_tests(app, s);
  save_test(app, s, r);
  filter_test(app, input, s);
  export_test(app, s, r);
  run_analysis_hook(app, input, s);
  run_import_hook(app, s, r);
  run_route_hook(app, s);
  work_save_test(app, s, r);
  work_open_test(app, s, r);
  tin_popup_test(app);
  run_tin_tool_hook(app, s, r);
  overlay_test(app, s);
  shot_wait_bound(app, input, s, r);
}

}  // namespace zelphar
