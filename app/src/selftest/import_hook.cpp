#include "selftest/import_hook.h"

#include "commands/import_points.h"
#include "commands/merge_import.h"
#include "commands/save_points.h"
#include "dialogs/import_logic.h"
#include "selftest/update_hooks.h"
#include "state/app_state.h"
#include "zelphar/text_format.h"

namespace zelphar {
namespace {}  // namespace

void run_import_hook(AppState& app, UpdateServices& s, FrameRequests& r) {
  SelfTestState& t = app.selftest;
  HookState& h = t.hooks;
  if (!t.plan.import_test) return;
  if (h.import_step == 0 && app.work.cloud && !app.jobs.load) {
    h.import_step = 1;
    print_hook_line(
        s, format_text("取り込み前: 点数 {} / 分類 {}\n", app.work.cloud->size(), class_counts_text(app)));
    import_points(app, s.open, *t.plan.import_test);
    return;
  }
  if (h.import_step == 1) {
    ImportDialog* d = dialog_as<ImportDialog>(app.dialog);
    if (!d) return;
    h.import_step = 2;
    for (size_t i = 0; i < d->rows.size(); ++i)
      print_hook_line(s, format_text("取り込み候補: {}（{}点）{}\n", d->rows[i].name,
                                     i < d->counts.size() ? d->counts[i] : 0,
                                     validate_class_name(app, *d, i).value_or("None")));
    ImportMerge merge{d->path, d->rows, std::move(d->points), d->keep_points};
    app.dialog.reset();
    merge_imported_points(app, s.view, merge);
    print_hook_line(
        s, format_text("取り込み後: 点数 {} / 分類 {} / {}\n", app.work.cloud ? app.work.cloud->size() : 0,
                       class_counts_text(app), app.messages.operation_message));
    if (t.plan.import_save) {
      h.import_save_waiting = true;
      save_points_as(app, s, *t.plan.import_save);
    } else if (!t.plan.work_save) {
      r.close = true;
    }
    return;
  }
  if (h.import_save_waiting && !app.jobs.save) {
    h.import_save_waiting = false;
    print_hook_line(s, "保存: " + app.messages.status_text + "\n");
    r.close = true;
  }
}

}  // namespace zelphar
