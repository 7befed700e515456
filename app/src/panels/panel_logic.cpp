#include "panels/panel_logic.h"

#include "state/app_state.h"
#include "zelphar/text_format.h"

namespace zelphar {
namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

std::string notice_bar_text(const std::string& status_text, const std::string& tool_message) {
  std::string s = status_text + " " + tool_message;
  size_t a = 0, b = s.size();
  while (a < b && is_space(s[a])) ++a;
  while (b > a && is_space(s[b - 1])) --b;
  return s.substr(a, b - a);
}

bool notice_bar_shown(const AppState& app) {
  return !app.view.right_column_visible &&
         (!app.messages.status_text.empty() || !app.messages.tool_message.empty());
}

bool right_column_shown(const AppState& app) {
  return app.view.right_column_visible || app.jobs.load || app.jobs.save || app.jobs.export_files;
}

StatusBarTexts status_bar_texts(const AppState& app) {
  StatusBarTexts t;
  const WorkState& w = app.work;
  if (!w.cloud_info) {
    t.counts = kNoCloudStatusText;
  } else {
    t.counts = format_text("全 {} 点（表示 {}）", w.cloud_info->point_total, w.cloud_info->points_shown);
    if (w.thinned_on_load)
      t.thinning = format_text("間引いて読込（{}個に1個）。作業保存（.tqk）だけ可", w.load_thin_step);
  }
  const uint8_t zone = app.session.plane_zone;
  t.zone = zone != 0 ? format_text("平面直角座標 第{}系", unsigned{zone}) : "指定しない";
  return t;
}

}  // namespace zelphar
