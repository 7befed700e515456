#include "dialogs/borvane_ui.h"

#include <imgui.h>

#include <string>

#include "dialogs/borvane_logic.h"
#include "shell/update_services.h"
#include "state/app_state.h"
#include "zelphar/text_format.h"

namespace zelphar {
namespace {

constexpr float kSmallGap = 4, kGap = 6;

BorvaneRequests draw_borvane_body(const AppState& app, bool data_found) {
  BorvaneRequests asked;
  ImGui::TextUnformatted(
      "Borvane（ローカル版）の筆界を、開いている点群の範囲だけ読み込み、\n"
      "地面の高さに沿わせた線で重ねます（外部図形のレイヤになります）。");
  ImGui::Dummy(ImVec2(0, kSmallGap));
  ImGui::TextUnformatted(data_found ? "Borvane: 見つかりました"
                                    : "Borvane: 見つかりません（インストールされていないようです）");
  ImGui::TextUnformatted(
      format_text("点群の座標系: 平面直角座標 {}系", unsigned{app.session.plane_zone}).c_str());
  ImGui::Dummy(ImVec2(0, kSmallGap));
  const ImVec4 note = app.view.dark_theme ? ImVec4(255 / 255.f, 150 / 255.f, 60 / 255.f, 1)
                                          : ImVec4(200 / 255.f, 60 / 255.f, 0, 1);
  ImGui::PushStyleColor(ImGuiCol_Text, note);
  ImGui::TextUnformatted(
      "筆界の図は、位置の精度がそれほど高くない所があります。\n"
      "点群とずれて見えることがあるので、参考の表示としてお使いください。");
  ImGui::PopStyleColor();
  ImGui::Dummy(ImVec2(0, kGap));
  ImGui::TextUnformatted("点群の入手: Borvaneを開いてダウンロードし、保存したzipを下のボタンで開きます。");

  ImGui::BeginDisabled(!data_found);
  asked.launch = ImGui::Button("Borvaneを開く");
  ImGui::EndDisabled();
  ImGui::SameLine();
  ImGui::BeginDisabled(app.jobs.archive.has_value());
  asked.zip = ImGui::Button("ダウンロードしたzipを開く…");
  ImGui::EndDisabled();

  const bool cloud = app.work.cloud.has_value();
  ImGui::BeginDisabled(!data_found || !cloud);
  asked.overlay = ImGui::Button("筆界を重ねる");
  ImGui::EndDisabled();
  if (!cloud) {
    ImGui::SameLine();
    ImGui::TextUnformatted("先に点群を開いてください");
  }
  return asked;
}

}  // namespace

void show_borvane_window(AppState& app, UpdateServices& s, FrameRequests& r) {
  if (!app.overlays.borvane.open) return;
  take_zip_result_for_window(app, s);
  if (!app.overlays.borvane.open) return;
  bool open = true;
  BorvaneRequests asked;
  if (ImGui::Begin(kBorvaneWindowTitle, &open))
    asked = draw_borvane_body(app, borvane_data_dir(app).has_value());
  ImGui::End();
  asked.open = open;
  carry_out_borvane_requests(app, s, asked);
  if (asked.launch || asked.zip || asked.overlay || !open) r.repaint = true;
}

}  // namespace zelphar
