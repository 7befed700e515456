#include "dialogs/dialog_widgets.h"
#include "dialogs/work_file_dialogs_logic.h"

namespace zelphar {
namespace {

// A centred question without a close button: the first button's command or CloseDialog.
void question(DialogFrame& f, const char* title, const std::string& text, const char* yes, Command on_yes,
              float min_width = 0) {
  centre_next_window();
  if (min_width > 0) ImGui::SetNextWindowSizeConstraints(ImVec2(min_width, 0), ImVec2(FLT_MAX, FLT_MAX));
  if (ImGui::Begin(title, nullptr, kDialogFlags)) {
    ImGui::TextUnformatted(text.c_str());
    if (ImGui::Button(yes)) f.commands.push_back(std::move(on_yes));
    ImGui::SameLine();
    if (ImGui::Button("キャンセル")) f.commands.push_back(CloseDialog{});
  }
  ImGui::End();
}

}  // namespace

void OverwriteDialog::draw(DialogFrame& f) {
  question(f, "上書き保存", overwrite_text(path), "上書きする", ConfirmOverwriteWorkFile{},
           kOverwriteMinWidth);
}

void RecordedSourceDialog::draw(DialogFrame& f) {
  question(f, "元の点群を開く", recorded_source_text(source_path), "開く", OpenRecordedSource{});
}

}  // namespace zelphar
