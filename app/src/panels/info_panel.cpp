// The right column: データ (the running jobs' progress, the status line, the cloud's
// summary), 点情報 (the picked point and its copy), the memory lines on the ファイル page.

#include <imgui.h>

#include <array>
#include <chrono>

#include "os/memory.h"
#include "panels/info_panel_logic.h"
#include "panels/kit/text_styles.h"
#include "panels/panel_widgets.h"
#include "panels/ui_side.h"
#include "state/app_state.h"

namespace zelphar {
namespace {

constexpr float kRightColumnWidth = 280;

void progress_bar(const JobProgress& p) {
  // A job without progress counts as 0 of 0. The counters are read into locals once, since the job
  // may move them on while the bar is drawn.
  const uint64_t done = p ? p->done.load() : 0, total = p ? p->total.load() : 0;
  // A width of -1 stretches the bar to the right edge of the column; a height of 0 takes the
  // default.
  ImGui::ProgressBar(progress_part(done, total), ImVec2(-1, 0));
}

void cancel_button(PanelFrame& f, JobKind kind) {
  // The load, export and save buttons share one label and can stand in the same frame, so the job
  // kind keeps their IDs apart.
  ImGui::PushID(static_cast<int>(kind));
  if (ImGui::Button("中断")) f.commands.push_back(CancelJob{kind});
  ImGui::PopID();
}

void load_progress(PanelFrame& f, const BackgroundJob& job) {
  ImGui::TextUnformatted(("読み込み中: " + path_file_name(job.source_path)).c_str());
  progress_bar(job.progress);
  const uint64_t done = job.progress ? job.progress->done.load() : 0;
  const uint64_t total = job.progress ? job.progress->total.load() : 0;
  // The steady clock is not moved by changes to the system time, so the elapsed time cannot jump
  // or run backwards.
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - job.start).count();
  if (const std::optional<std::string> line = load_time_line(done, total, elapsed))
    ImGui::TextUnformatted(line->c_str());
  cancel_button(f, JobKind::Load);
}

// Export and save have their own blocks and may show together. Below them stands exactly one of
// three: the load's progress, the open cloud's summary, or the lines for no cloud. A running load
// therefore hides the summary of a cloud that is still open.
void cloud_info(PanelFrame& f) {
  const AppState& app = f.state;
  if (const std::optional<ExportJobHandle>& e = app.jobs.export_files) {
    // A missing file index is reported as 0.
    ImGui::TextUnformatted(
        export_progress_line(e->file_index ? e->file_index->load() : 0, e->file_count).c_str());
    progress_bar(e->progress);
    cancel_button(f, JobKind::Export);
  }
  if (const std::optional<SaveJobHandle>& s = app.jobs.save) {
    ImGui::TextUnformatted("保存中…");
    progress_bar(s->progress);
    cancel_button(f, JobKind::Save);
  }
  if (!app.messages.status_text.empty()) ImGui::TextUnformatted(app.messages.status_text.c_str());
  // The notice bar that shows the tool's message stands only while this column is off.
  if (!app.messages.tool_message.empty()) ImGui::TextUnformatted(app.messages.tool_message.c_str());
  if (app.jobs.load) {
    load_progress(f, *app.jobs.load);
  } else if (app.work.cloud_info) {
    for (const std::string& line : cloud_summary_lines(*app.work.cloud_info))
      ImGui::TextUnformatted(line.c_str());
  } else {
    for (const std::string& line : no_summary_lines(app)) ImGui::TextUnformatted(line.c_str());
  }
}

void info_copy_row(PanelFrame& f, const PickedPointText& p) {
  for (const std::string& line : picked_point_lines(p)) ImGui::TextUnformatted(line.c_str());
  InfoPanelMemory& memory = f.view.info_panel;
  if (ImGui::Button("コピー")) {
    // Whether Shift is held at the moment of the click is passed on and decides the copied text.
    ImGui::SetClipboardText(picked_point_copy(p, ImGui::GetIO().KeyShift).c_str());
    memory.copied_at = ImGui::GetTime();
  }
  item_hover_text(kCopyHoverText);
  ImGui::SameLine();
  if (ImGui::Button("選択を解除")) f.view.selected_point.reset();
  // No timer is needed: the note is judged anew on each draw and goes once kCopiedShownSeconds
  // have passed since the last copy.
  if (memory.copied_at && ImGui::GetTime() - *memory.copied_at < kCopiedShownSeconds)
    ImGui::TextUnformatted(kCopiedText);
}

void memory_section(PanelFrame& f) {
  InfoPanelMemory& memory = f.view.info_panel;
  const double now = ImGui::GetTime();
  // Asks the system at most once per kMemoryProbeSeconds and shows the kept numbers in between.
  // The time is stored and the old numbers dropped before the query, so a failed one leaves no
  // stale lines and is not repeated on the next frame.
  if (!memory.memory_probed_at || now - *memory.memory_probed_at >= kMemoryProbeSeconds) {
    memory.memory_probed_at = now;
    memory.memory.reset();
    if (const std::optional<zos::PhysicalMemory> m = zos::physical_memory())
      memory.memory = std::array<uint64_t, 2>{m->total, m->available};
  }
  if (!memory.memory) return;
  for (const std::string& line : memory_lines((*memory.memory)[0], (*memory.memory)[1]))
    caption_label(line.c_str());
}

void info_section(PanelFrame& f) {
  const AppState& app = f.state;
  // Set on each frame, so the section cannot stay folded while a job runs and its progress and 中断
  // button remain in view.
  if (app.jobs.load || app.jobs.save || app.jobs.export_files) ImGui::SetNextItemOpen(true);
  if (ImGui::CollapsingHeader("データ")) cloud_info(f);
  const ToolTab tab = app.tabs.current;
  if ((tab == ToolTab::Density || tab == ToolTab::Tin) && !app.messages.analysis_message.empty())
    caption_label(app.messages.analysis_message.c_str());
  if (const std::optional<PickedPointText> p = picked_point_text(app)) {
    // Opens the section the first time only; after that the user's own folding holds.
    ImGui::SetNextItemOpen(true, ImGuiCond_Once);
    if (ImGui::CollapsingHeader("点情報")) info_copy_row(f, *p);
  }
  if (tab == ToolTab::File) memory_section(f);
}

}  // namespace

void draw_info_panel(PanelFrame& f) {
  ViewArea& a = f.view.area;
  const float w = std::min(kRightColumnWidth, a.w);
  // Sits against the right edge of the remaining area: with an area at 250 that is 1000 wide, the
  // column starts at 970.
  if (begin_panel("##info_panel", a.x + a.w - w, a.y, w, a.h)) {
    // A wrap position of 0 means the window's right edge. The pop must come before end_panel, as
    // the setting belongs to this window.
    ImGui::PushTextWrapPos(0);
    info_section(f);
    ImGui::PopTextWrapPos();
  }
  end_panel();
  // Only the width shrinks, since the column is taken from the right; in the same example 720 is
  // left, still starting at 250.
  a.w -= w;
}

}  // namespace zelphar
