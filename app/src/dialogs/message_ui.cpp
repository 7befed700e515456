// The message window: the status line's text, or the mouse help.

#include <string>

#include "dialogs/dialog_widgets.h"
#include "dialogs/ui_dialogs.h"
#include "shell/messages.h"
#include "state/app_state.h"

namespace zelphar {

void draw_message_window(DialogFrame& f) {
  if (!f.state.messages.pending_message) return;
  const std::string text = *f.state.messages.pending_message;
  bool open = true;
  centre_next_window();
  const std::string title = std::string(message_window_title(text)) + "###message_window";
  if (ImGui::Begin(title.c_str(), &open, kDialogFlags)) {
    ImGui::TextUnformatted(text.c_str());
    if (text == kMouseHelpText) {
      ImGui::Separator();
      ImGui::TextUnformatted("Zelphar\u3000バージョン 1.0.0\u3000作成日 2026.12.14");
      // The document buttons arrive with the help documents.
    }
    if (ImGui::Button("閉じる")) open = false;
  }
  ImGui::End();
  if (!open) f.commands.push_back(CloseMessage{});
}

}  // namespace zelphar
