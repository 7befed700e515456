#include "commands/apply.h"

#include <type_traits>

#include "commands/cloud_install.h"
#include "commands/open_events.h"
#include "commands/view_commands.h"
#include "shell/messages.h"
#include "state/app_state.h"
#include "view/view_navigation.h"

namespace zelphar {
namespace {

EditTargets edit_targets(AppState& app) {
  WorkState& w = app.work;
  EditTargets t;
  if (w.cloud) t.classes = w.cloud->classes;
  for (TinEntry& entry : w.tins) t.tins.push_back(&entry.data.tin);
  t.layers = &w.drawing_layers;
  return t;
}

void open_chosen_file(AppState& app, UpdateServices& s) {
  if (!s.choose_point_file) return;
  const ChosenFile chosen = s.choose_point_file();
  if (chosen.path) {
    open_file(app, *chosen.path, s.open);
  } else if (chosen.error) {
    show_message(app, *chosen.error);
  }
}

// A dialog's 開く: the dialog closes only when its load started.
template <class Dialog, class Confirm>
void confirm_dialog(AppState& app, UpdateServices& s, Confirm confirm) {
  const Dialog* open = dialog_as<Dialog>(app.dialog);
  if (!open) return;
  const Dialog d = *open;
  app.dialog.reset();
  if (!confirm(app, d, s.open) && !app.dialog) app.dialog = d;
}

void open_without_saving(AppState& app, UpdateServices& s) {
  const OpenOtherDialog* other = dialog_as<OpenOtherDialog>(app.dialog);
  if (!other) return;
  const std::string path = other->path;
  app.dialog.reset();
  app.session.confirm_bypass = true;
  open_file(app, path, s.open);
  app.session.confirm_bypass = false;
}

void answer_confirm(AppState& app) {
  const PendingConfirm* p = dialog_as<PendingConfirm>(app.dialog);
  if (!p) return;
  const PendingConfirm question = *p;
  app.dialog.reset();
  confirm_pending(app, question);
}

// The saving commands close the question that offered them first.
void save_with(AppState& app, const std::function<void(AppState&)>& command) {
  if (!command) return;
  close_dialog<ExitConfirmDialog>(app.dialog);
  close_dialog<OpenOtherDialog>(app.dialog);
  command(app);
}

}  // namespace

void apply(AppState& app, UpdateServices& s, FrameRequests& r, const Command& command) {
  std::visit(
      [&](const auto& c) {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, OpenChosenFile>) {
          open_chosen_file(app, s);
        } else if constexpr (std::is_same_v<C, OpenFile>) {
          open_file(app, c.path, s.open);
        } else if constexpr (std::is_same_v<C, ShowHelp>) {
          app.messages.pending_message = std::string(kMouseHelpText);
        } else if constexpr (std::is_same_v<C, CloseNotice>) {
          app.messages.status_text.clear();
          app.messages.tool_message.clear();
        } else if constexpr (std::is_same_v<C, CloseMessage>) {
          app.messages.pending_message.reset();
        } else if constexpr (std::is_same_v<C, CloseLoadError>) {
          app.messages.notice_text.reset();
        } else if constexpr (std::is_same_v<C, CloseDialog>) {
          app.dialog.reset();
        } else if constexpr (std::is_same_v<C, ConfirmCrsChoice>) {
          confirm_dialog<CrsChoiceDialog>(app, s, confirm_crs_choice);
        } else if constexpr (std::is_same_v<C, ConfirmTextColumns>) {
          confirm_dialog<TextColumnsDialog>(app, s, confirm_text_columns);
        } else if constexpr (std::is_same_v<C, AnswerConfirm>) {
          answer_confirm(app);
        } else if constexpr (std::is_same_v<C, OpenWithoutSaving>) {
          open_without_saving(app, s);
        } else if constexpr (std::is_same_v<C, CloseWithoutSaving>) {
          app.session.close_confirmed = true;
          close_dialog<ExitConfirmDialog>(app.dialog);
          r.close = true;
        } else if constexpr (std::is_same_v<C, SaveWorkFile>) {
          save_with(app, s.save_work_file);
        } else if constexpr (std::is_same_v<C, SavePointsAs>) {
          save_with(app, s.save_points_as);
        } else if constexpr (std::is_same_v<C, CancelJob>) {
          app.jobs.cancel(c.kind);
        } else if constexpr (std::is_same_v<C, Undo>) {
          if (undo_edit(app.work.edits, edit_targets(app)) == EditChange::Classes)
            refresh_point_display(app, s.view);
        } else if constexpr (std::is_same_v<C, Redo>) {
          if (redo_edit(app.work.edits, edit_targets(app)) == EditChange::Classes)
            refresh_point_display(app, s.view);
        } else if constexpr (std::is_same_v<C, ChooseSelectShape>) {
          choose_select_shape(app, c);
        } else if constexpr (std::is_same_v<C, ChooseClipShape>) {
          choose_clip_shape(app, c.shape);
        } else if constexpr (std::is_same_v<C, StartMeasuring>) {
          start_measuring(app, c.kind);
        } else if constexpr (std::is_same_v<C, StopMeasuring>) {
          stop_measuring(app);
        } else if constexpr (std::is_same_v<C, SetLineDrawing>) {
          set_line_drawing(app, c.on);
        } else if constexpr (std::is_same_v<C, SelectInShape>) {
          select_in_shape(app, c, s.view);
        } else if constexpr (std::is_same_v<C, FinishMeasurement>) {
          finish_measurement(app);
        } else if constexpr (std::is_same_v<C, CommitDrawnLine>) {
          commit_drawn_line(app);
        } else if constexpr (std::is_same_v<C, CloseRangePolygon>) {
          close_range_polygon(app);
        } else if constexpr (std::is_same_v<C, SetSectionLine>) {
          set_section_line(app, c.a, c.b);
        } else if constexpr (std::is_same_v<C, FitViewToBox>) {
          fit_view_to_box(app.view);
        } else {
          static_assert(!sizeof(C), "every command has its case");
        }
      },
      command);
}

void apply_all(AppState& app, UpdateServices& s, FrameRequests& r, std::span<const Command> commands) {
  for (const Command& c : commands) apply(app, s, r, c);
}

}  // namespace zelphar
