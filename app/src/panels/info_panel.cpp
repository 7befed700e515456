// The right column: the running jobs and the cloud's information.

#include <algorithm>

#include "panels/kit/text_styles.h"
#include "panels/panel_widgets.h"
#include "panels/ui_side.h"
#include "state/app_state.h"
#include "zelphar/text_format.h"

namespace zelphar {
namespace {

constexpr float kRightColumnWidth = 280;

}  // namespace

void draw_info_panel(PanelFrame& f) {
  ViewArea& a = f.view.area;
  const AppState& app = f.state;
  const float w = std::min(kRightColumnWidth, a.w);
  if (begin_panel("##info_panel", a.x + a.w - w, a.y, w, a.h)) {
    ImGui::PushTextWrapPos(0);
    if (app.jobs.load) {
      const JobProgress& p = app.jobs.load->progress;
      const uint64_t done = p ? p->done.load() : 0, total = p ? p->total.load() : 0;
      ImGui::TextUnformatted("読み込み中…");
      ImGui::ProgressBar(total ? static_cast<float>(done) / static_cast<float>(total) : 0.0f, ImVec2(-1, 0));
      ImGui::Separator();
    }
    if (app.jobs.save) ImGui::TextUnformatted("保存中…");
    if (app.jobs.export_files) ImGui::TextUnformatted("書き出し中…");
    if (app.work.cloud_info) {
      const CloudInfo& c = *app.work.cloud_info;
      ImGui::TextUnformatted(c.file_name.c_str());
      caption_label(format_text("LAS {}  点形式 {}", c.las_version, unsigned{c.point_format}).c_str());
      caption_label(format_text("南北 {} m  東西 {} m  高さ {} m", fixed(c.north_south, 1),
                                fixed(c.east_west, 1), fixed(c.height_range, 1))
                        .c_str());
      caption_label(format_text("読み込み {} 秒", fixed(c.load_seconds, 1)).c_str());
      ImGui::Separator();
    }
    const MessageState& m = app.messages;
    if (!m.status_text.empty()) ImGui::TextUnformatted(m.status_text.c_str());
    if (!m.tool_message.empty()) ImGui::TextUnformatted(m.tool_message.c_str());
    ImGui::PopTextWrapPos();
    // The rest of the information section (classes, layers, results) arrives with the
    // panels.
  }
  end_panel();
  a.w -= w;
}

}  // namespace zelphar
