/*
 * Carries out the commands of a frame on the application's state. apply_all hands them to apply in
 * order, and apply picks the branch for the command's type, which sets a field, calls a function
 * of the tool concerned, or opens a question in app.dialog. Work that reaches outside the state,
 * such as file choosers, uploads and saving, goes through UpdateServices, and closing the program
 * is asked for through FrameRequests. There is one dialog slot, so the helpers copy what they need
 * from the open dialog, empty the slot and then act.
 */
#include "commands/apply.h"

#include <type_traits>

#include "commands/class_change_commands.h"
#include "commands/class_commands.h"
#include "commands/cloud_install.h"
#include "commands/density_commands.h"
#include "commands/drawing_commands.h"
#include "commands/drawing_tools.h"
#include "commands/export_by_class.h"
#include "commands/flight_route_commands.h"
#include "commands/flight_route_import.h"
#include "commands/import_points.h"
#include "commands/landxml_commands.h"
#include "commands/layer_commands.h"
#include "commands/measurement_commands.h"
#include "commands/open_events.h"
#include "commands/overlay_panel_commands.h"
#include "commands/panel_commands.h"
#include "commands/selection_commands.h"
#include "commands/tin_commands.h"
#include "commands/underlay_choice.h"
#include "commands/undo_commands.h"
#include "commands/view_commands.h"
#include "commands/work_file_commands.h"
#include "dialogs/delete_class_logic.h"
#include "dialogs/density_windows_logic.h"
#include "dialogs/tin_windows_logic.h"
#include "os/desktop.h"
#include "shell/messages.h"
#include "state/app_state.h"
#include "state/choice_lists.h"
#include "view/view_navigation.h"

namespace zelphar {
namespace {

// A chooser that returns neither a path nor an error leaves the state as it was, as when the user
// cancels; without a chooser service the command does nothing.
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
  // The copy is taken because open points into app.dialog, which the next line empties. The slot
  // is empty while confirm runs, so confirm may put up a dialog of its own.
  const Dialog d = *open;
  app.dialog.reset();
  // If confirm returns false, the same dialog comes back with the user's entries, unless confirm
  // opened another one, which then stays.
  if (!confirm(app, d, s.open) && !app.dialog) app.dialog = d;
}

void open_without_saving(AppState& app, UpdateServices& s) {
  const OpenOtherDialog* other = dialog_as<OpenOtherDialog>(app.dialog);
  if (!other) return;
  const std::string path = other->path;
  app.dialog.reset();
  // The flag is up just for this call, so the question about unsaved work is passed over once and
  // a later open does not find it set.
  app.session.confirm_bypass = true;
  open_file(app, path, s.open);
  app.session.confirm_bypass = false;
}

void answer_confirm(AppState& app) {
  const PendingConfirm* p = dialog_as<PendingConfirm>(app.dialog);
  if (!p) return;
  // The question is copied and closed before the answer is carried out, so a dialog that
  // confirm_pending opens is not wiped by the reset.
  const PendingConfirm question = *p;
  app.dialog.reset();
  confirm_pending(app, question);
}

// The saving commands close the question that offered them first.
void save_with(AppState& app, const std::function<void(AppState&)>& command) {
  // Without a command the question stays open, so the user can still choose another answer.
  if (!command) return;
  close_dialog<ExitConfirmDialog>(app.dialog);
  close_dialog<OpenOtherDialog>(app.dialog);
  command(app);
}

void set_display_limit(AppState& app, const ViewUploads& view, int64_t setting) {
  const uint64_t cap = display_point_cap(setting);
  // While saved_display_limit is set, the drawn points follow the lifted limit, so the new cap
  // goes to the saved value and nothing is redrawn.
  if (app.view.saved_display_limit) {
    app.view.saved_display_limit = cap;  // the page that lifted the limit puts it back
    return;
  }
  // Stored first, because refresh_point_display reads the limit to choose the points.
  app.view.display_point_limit = cap;
  refresh_point_display(app, view);
  // The drawn subset is chosen anew, so indices into it mean other points now.
  app.view.selected_point.reset();
  app.view.hovered_point.reset();
  app.tabs.of<MeasureTab>().picks.clear();
}

void show_tool_window(ViewState& v, ToolWindow window, bool open) {
  // Each window has a flag of its own, so opening one leaves the other as it is.
  switch (window) {
    case ToolWindow::ClassSettings:
      v.class_settings_open = open;
      break;
    case ToolWindow::ChangeClass:
      v.change_class_open = open;
      break;
  }
}

void switch_theme(AppState& app, UpdateServices& s) {
  // With no save service the callback returns true, as after a successful save, instead of calling
  // an empty function.
  const auto saved = [&s](bool dark) { return !s.save_theme || s.save_theme(dark); };
  if (auto warning = toggle_theme(app.view.dark_theme, saved)) app.messages.pending_message = *warning;
  // Reads dark_theme after toggle_theme has run, so the look follows whatever value that left,
  // with or without a warning.
  if (s.apply_theme) s.apply_theme(app.view.dark_theme);
}

}  // namespace

// std::visit calls the lambda with the command's real type, and if constexpr keeps just the
// matching branch, so the fields of c in a branch are those of that type. A return inside a branch
// ends that command alone; the next one in apply_all still runs.
void apply(AppState& app, UpdateServices& s, FrameRequests& r, const Command& command) {
  std::visit(
      [&](const auto& c) {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, OpenChosenFile>) {
          open_chosen_file(app, s);
        } else if constexpr (std::is_same_v<C, OpenFile>) {
          // The path lives in the command and not in app.dialog, so it needs no copy before the
          // open changes dialogs.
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
          // Drops whichever dialog is open without acting on it, so nothing it offered is carried
          // out.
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
          // close_confirmed records the answer, and r.close asks the frame for the close;
          // App::update passes it to request_close after the panels and dialogs are drawn.
          app.session.close_confirmed = true;
          close_dialog<ExitConfirmDialog>(app.dialog);
          r.close = true;
        } else if constexpr (std::is_same_v<C, SaveWorkFile>) {
          // The refusal is tested before save_with, so the question that offered the saving then
          // stays open.
          if (!refuse_second_work_save(app)) save_with(app, s.save_work_file);
        } else if constexpr (std::is_same_v<C, SavePointsAs>) {
          save_with(app, s.save_points_as);
        } else if constexpr (std::is_same_v<C, CancelJob>) {
          app.jobs.cancel(c.kind);
        } else if constexpr (std::is_same_v<C, Undo>) {
          // The last argument gives the direction: true undoes, false redoes.
          undo_redo(app, s.view, true);
        } else if constexpr (std::is_same_v<C, Redo>) {
          undo_redo(app, s.view, false);
        } else if constexpr (std::is_same_v<C, UndoTinEdit>) {
          undo_tin_edit(app);
        } else if constexpr (std::is_same_v<C, RenameClass>) {
          rename_class(app, c.code, c.name);
        } else if constexpr (std::is_same_v<C, SetClassColour>) {
          set_class_colour(app, c.code, c.colour);
        } else if constexpr (std::is_same_v<C, SetClassVisible>) {
          set_class_visible(app, c.code, c.visible);
        } else if constexpr (std::is_same_v<C, ResetClass>) {
          reset_class_to_default(app, c.code);
        } else if constexpr (std::is_same_v<C, DeleteClass>) {
          delete_class(app, s.view, c.code, c.target);
        } else if constexpr (std::is_same_v<C, ChooseImportFile>) {
          choose_import_file(app, s);
        } else if constexpr (std::is_same_v<C, ConfirmImport>) {
          confirm_import(app, s);
        } else if constexpr (std::is_same_v<C, ApplyClassChange>) {
          apply_class_change(app, s.view);
        } else if constexpr (std::is_same_v<C, UndoInvalidPoints>) {
          undo_invalid_points(app, s.view);
        } else if constexpr (std::is_same_v<C, ReclassToNewClass>) {
          reclass_to_new_class(app, s.view);
        } else if constexpr (std::is_same_v<C, MoveClassByColour>) {
          move_class_by_colour(app, s.view);
        } else if constexpr (std::is_same_v<C, SetColourPicking>) {
          set_colour_picking(app, c.on);
        } else if constexpr (std::is_same_v<C, OpenExportByClass>) {
          open_export_by_class(app);
        } else if constexpr (std::is_same_v<C, ConfirmExportByClass>) {
          export_by_class(app, s);
        } else if constexpr (std::is_same_v<C, ClearMarks>) {
          // clear_marks gets no s.view, so the points are uploaded again here; the marks go first
          // because the vertices are built from them.
          clear_marks(app);
          refresh_point_display(app, s.view);
        } else if constexpr (std::is_same_v<C, ReclassMarked>) {
          reclass_invalid_points(app, s.view, c.code);
        } else if constexpr (std::is_same_v<C, AddNewClass>) {
          // A false result means that no class was added, and the text tells the user so.
          if (!add_new_class(app)) app.messages.operation_message = kNoMoreClassesText;
        } else if constexpr (std::is_same_v<C, ResetClassStyles>) {
          reset_class_styles(app);
        } else if constexpr (std::is_same_v<C, SetDisplayLimit>) {
          set_display_limit(app, s.view, c.setting);
        } else if constexpr (std::is_same_v<C, ShowToolWindow>) {
          show_tool_window(app.view, c.window, c.open);
        } else if constexpr (std::is_same_v<C, ToggleTheme>) {
          switch_theme(app, s);
        } else if constexpr (std::is_same_v<C, AskDeleteClass>) {
          // Asks first; the deletion itself comes with a later DeleteClass, which carries the
          // target class as well.
          ask_delete_class(app, c.code);
        } else if constexpr (std::is_same_v<C, SetClassStyle>) {
          app.work.class_styles[c.code] = c.style;
        } else if constexpr (std::is_same_v<C, ChooseTab>) {
          app.tabs.current = c.tab;
        } else if constexpr (std::is_same_v<C, SetViewDirection>) {
          // Turns the camera alone: target, distance and projection stay as they are.
          app.view.camera.yaw = c.yaw;
          app.view.camera.pitch = c.pitch;
        } else if constexpr (std::is_same_v<C, ToggleViewLock>) {
          toggle_view_lock(app.view);
        } else if constexpr (std::is_same_v<C, FitWholeCloud>) {
          fit_whole_cloud(app.view);
        } else if constexpr (std::is_same_v<C, SetColourMode>) {
          app.view.colour_mode = c.mode;
        } else if constexpr (std::is_same_v<C, SetShading>) {
          app.view.edl_strength = c.strength;
        } else if constexpr (std::is_same_v<C, SetMouseSpeed>) {
          set_mouse_speed(app.view, c.which, c.level);
        } else if constexpr (std::is_same_v<C, SetPointSize>) {
          app.view.point_size_level = c.index;
        } else if constexpr (std::is_same_v<C, ToggleProjection>) {
          // ortho is a number, so a nonzero value becomes 0 and 0 becomes 1.
          app.view.camera.ortho = app.view.camera.ortho ? 0 : 1;
        } else if constexpr (std::is_same_v<C, ChooseTempFolder>) {
          choose_temp_folder(app, s);
        } else if constexpr (std::is_same_v<C, ResetTempFolder>) {
          reset_temp_folder(app);
        } else if constexpr (std::is_same_v<C, SetClassFileOff>) {
          set_class_file_off(app, c.on);
        } else if constexpr (std::is_same_v<C, SetDisplayToggles>) {
          set_display_toggles(app, c);
        } else if constexpr (std::is_same_v<C, RunFilterTool>) {
          run_filter_tool(app, s);
        } else if constexpr (std::is_same_v<C, SavePointsTo>) {
          // Takes the destination and text from the command, whereas SavePointsAs above runs the
          // save_points_as service and closes the question that offered it.
          start_save_points_job(app, s, c.destination, c.text);
        } else if constexpr (std::is_same_v<C, ExportByClass>) {
          start_export_by_class_job(app, s, c.request);
        } else if constexpr (std::is_same_v<C, BuildTin> || std::is_same_v<C, RebuildTin>) {
          // The guard comes before the generation is read, so a refused build goes on to show no
          // result.
          if (!can_run(app)) return;
          // Taken before the build, so that show_tin_result_if_new can tell a new surface from the
          // one that was active. It is an optional because there may be no active surface yet.
          const std::optional<uint64_t> before = active_tin_generation(app);
          std::is_same_v<C, BuildTin> ? build_tin(app) : rebuild_tin(app);
          show_tin_result_if_new(app, before);
        } else if constexpr (std::is_same_v<C, SelectTin>) {
          select_tin(app, c.index);
        } else if constexpr (std::is_same_v<C, AskDeleteTin>) {
          // This opens the question and deletes nothing; AnswerConfirm later passes it to
          // confirm_pending with its kind and index. The other branches that set a PendingConfirm
          // follow the same path, and a dialog that was open is replaced.
          app.dialog = PendingConfirm{ConfirmKind::DeleteTin, c.index};
        } else if constexpr (std::is_same_v<C, SetTinTool>) {
          set_tin_tool(app, c.tool);
        } else if constexpr (std::is_same_v<C, ExportLandXml>) {
          export_landxml(app, s);
        } else if constexpr (std::is_same_v<C, ImportLandXml>) {
          import_landxml(app, s);
        } else if constexpr (std::is_same_v<C, RunDensity>) {
          if (!can_run(app)) return;
          // The count plays the part of the generation above: with 2 results held, before is 2,
          // and a run that adds one leaves 3 to compare with it.
          const size_t before = app.work.density_results.size();
          run_point_density(app);
          show_density_result_if_new(app, before);
        } else if constexpr (std::is_same_v<C, SaveDensityCsv>) {
          save_density_csv(app, s);
        } else if constexpr (std::is_same_v<C, AskDeleteDensity>) {
          app.dialog = PendingConfirm{ConfirmKind::DeleteDensity, c.index};
        } else if constexpr (std::is_same_v<C, OpenBorvaneLink>) {
          app.overlays.borvane.open = true;
        } else if constexpr (std::is_same_v<C, OpenDocument>) {
          zos::open_with_desktop(c.path);  // a failure to start is silent: nothing to add
        } else if constexpr (std::is_same_v<C, ChooseFlightRoute>) {
          choose_flight_route(app, s);
        } else if constexpr (std::is_same_v<C, ChooseUnderlayFile>) {
          choose_underlay_file(app, s);
        } else if constexpr (std::is_same_v<C, CreateLayer>) {
          create_layer_from_field(app);
        } else if constexpr (std::is_same_v<C, MoveLineToLayer>) {
          request_line_move(app, c.target);
        } else if constexpr (std::is_same_v<C, CreateLayerForLine>) {
          create_layer_for_line(app);
        } else if constexpr (std::is_same_v<C, CloseTinInfo>) {
          app.messages.tin_popup_text.reset();
        } else if constexpr (std::is_same_v<C, ChooseSelectShape>) {
          choose_select_shape(app, c);
        } else if constexpr (std::is_same_v<C, ChooseClipShape>) {
          choose_clip_shape(app, c.shape);
        } else if constexpr (std::is_same_v<C, StopMeasuring>) {
          stop_measuring(app);
        } else if constexpr (std::is_same_v<C, SetLineDrawing>) {
          set_line_drawing(app, c.on);
        } else if constexpr (std::is_same_v<C, SelectInShape>) {
          select_in_shape(app, c, s.view);
        } else if constexpr (std::is_same_v<C, FinishMeasurement>) {
          finish_measurement(app);
        } else if constexpr (std::is_same_v<C, CommitDrawnLine>) {
          confirm_line_commit(app);
        } else if constexpr (std::is_same_v<C, CloseRangePolygon>) {
          close_range_polygon(app);
        } else if constexpr (std::is_same_v<C, SetSectionLine>) {
          set_section_line(app, c.a, c.b);
        } else if constexpr (std::is_same_v<C, FitViewToBox>) {
          fit_view_to_box(app.view);
        } else if constexpr (std::is_same_v<C, SetLineTool>) {
          set_line_tool(app, c.tool);
        } else if constexpr (std::is_same_v<C, SetVertexMove>) {
          set_vertex_move(app, c.on);
        } else if constexpr (std::is_same_v<C, AskDeleteLine>) {
          // The 0 is a filler: the question is about the selected line, and without a selection
          // none is put up.
          if (app.overlays.drawing.selected_line) app.dialog = PendingConfirm{ConfirmKind::DeleteLine, 0};
        } else if constexpr (std::is_same_v<C, UndoCadEdit>) {
          request_cad_undo(app);
        } else if constexpr (std::is_same_v<C, OpenLayerChange>) {
          open_layer_change(app);
        } else if constexpr (std::is_same_v<C, ImportDrawing>) {
          start_drawing_import(app, s);
        } else if constexpr (std::is_same_v<C, SaveDrawing>) {
          save_drawing_layers_as(app, s);
        } else if constexpr (std::is_same_v<C, AutoBreaklines>) {
          auto_breaklines_from_drawing(app, s);
        } else if constexpr (std::is_same_v<C, SetTinDisplay>) {
          set_tin_display(app, c.shown, c.faces);
        } else if constexpr (std::is_same_v<C, SetDrawingSwap>) {
          set_drawing_swap(app, c.swap);
        } else if constexpr (std::is_same_v<C, SetLayerFlags>) {
          set_layer_flags(app, c.index, c.visible, c.breakline);
        } else if constexpr (std::is_same_v<C, AskDeleteAllLayers>) {
          app.dialog = PendingConfirm{ConfirmKind::DeleteAllLayers, 0};
        } else if constexpr (std::is_same_v<C, SetUnderlay>) {
          set_underlay(app, s.view, c.index, c.settings);
        } else if constexpr (std::is_same_v<C, RemoveUnderlay>) {
          remove_underlay_at(app, s.view, c.index);
        } else if constexpr (std::is_same_v<C, SetDensityShown>) {
          set_density_shown(app, c.index, c.visible);
        } else if constexpr (std::is_same_v<C, SetTinEntry>) {
          set_tin_entry(app, c.index, c.visible, c.colour, c.name);
        } else if constexpr (std::is_same_v<C, SetLayerStyle>) {
          set_layer_style(app, c.index, c.colour, c.width);
        } else if constexpr (std::is_same_v<C, AskDeleteLayer>) {
          // The list may have become shorter since the command was made; an index past its end
          // opens no question.
          if (c.index < app.work.drawing_layers.size())
            app.dialog = PendingConfirm{ConfirmKind::DeleteLayer, c.index};
        } else if constexpr (std::is_same_v<C, SetLineTargetLayer>) {
          set_line_target_layer(app, c.index);
        } else if constexpr (std::is_same_v<C, OpenWorkFileChosen>) {
          open_work_file(app, s, std::nullopt);
        } else if constexpr (std::is_same_v<C, AskOverwriteWorkFile>) {
          // The path is tested first, so refuse_second_work_save is not asked when there is no
          // work file. The dialog carries the path that the user is then asked to agree to.
          if (app.work.work_file_path && !refuse_second_work_save(app))
            app.dialog = OverwriteDialog{*app.work.work_file_path};
        } else if constexpr (std::is_same_v<C, ConfirmOverwriteWorkFile>) {
          if (const OverwriteDialog* d = dialog_as<OverwriteDialog>(app.dialog)) {
            // Copied before the reset destroys the dialog. confirm_overwrite gets the path the
            // user was shown, not work_file_path as it may be by now.
            const std::string shown = d->path;
            app.dialog.reset();
            confirm_overwrite(app, s, shown);
          }
        } else if constexpr (std::is_same_v<C, OpenRecordedSource>) {
          if (const RecordedSourceDialog* d = dialog_as<RecordedSourceDialog>(app.dialog)) {
            const RecordedSourceDialog agreed = *d;
            app.dialog.reset();
            open_recorded_source(app, s, agreed.work_path, agreed.source_path);
          }
        } else if constexpr (std::is_same_v<C, SelectRange>) {
          select_range_inside_outside(app, s.view, c.adds);
        } else if constexpr (std::is_same_v<C, ClearRange>) {
          clear_range_shape(app);
        } else if constexpr (std::is_same_v<C, RedrawRange>) {
          // Clears the points drawn so far and nothing else; ClearRange goes through
          // clear_range_shape instead.
          app.tabs.of<ClipTab>().range_points.clear();
        } else if constexpr (std::is_same_v<C, SetNewLayerWindow>) {
          app.overlays.new_layer_window = c.open;
        } else if constexpr (std::is_same_v<C, SetFlightRoutePanel>) {
          app.overlays.flight_route_window = c.open;
        } else if constexpr (std::is_same_v<C, SwitchMeasureTool>) {
          switch_measure_tool(app, c.kind);
        } else if constexpr (std::is_same_v<C, RestartMeasurement>) {
          // Drops the points picked for the running measurement and does not touch the finished
          // ones.
          app.tabs.of<MeasureTab>().picks.clear();
        } else if constexpr (std::is_same_v<C, SetMeasurementVisible>) {
          set_measurement_visible(app, c);
        } else if constexpr (std::is_same_v<C, DeleteMeasurement>) {
          delete_measurement(app, c);
        } else if constexpr (std::is_same_v<C, SaveMeasurementReport>) {
          save_measurement_report(app, s);
        } else if constexpr (std::is_same_v<C, EditFlightRoute>) {
          edit_flight_route(app, c);
        } else if constexpr (std::is_same_v<C, FlightRouteAction>) {
          flight_route_request(app, c.request, c.index);
        } else {
          // sizeof(C) is never 0, so the assertion fails whenever this branch is compiled for a
          // type. The condition depends on C, so that happens just for a command without a branch
          // above: a new type added to Command stops the build until it gets one.
          static_assert(!sizeof(C), "every command has its case");
        }
      },
      command);
}

// The order counts, since a command works on the state the earlier ones left: AnswerConfirm after
// CloseDialog finds no question and does nothing. r gathers the requests of the whole batch, and a
// close among them does not stop the commands after it.
void apply_all(AppState& app, UpdateServices& s, FrameRequests& r, std::span<const Command> commands) {
  for (const Command& c : commands) apply(app, s, r, c);
}

}  // namespace zelphar
