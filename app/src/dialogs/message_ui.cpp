// The message window: the status line's text, or the mouse help.

#include <string>

#include "dialogs/dialog_widgets.h"
#include "dialogs/documents_logic.h"
#include "dialogs/help_logic.h"
#include "dialogs/ui_dialogs.h"
#include "shell/messages.h"
#include "state/app_state.h"

namespace zelphar {

// Stays up while pending_message is set; the close button and the title bar's × end in the same
// CloseMessage.
void draw_message_window(DialogFrame& f) {
  if (!f.state.messages.pending_message) return;
  const std::string text = *f.state.messages.pending_message;
  bool open = true;
  centre_next_window();
  // ImGui takes the window's identity from the part after ###, so a changing title does not make
  // it a new window.
  const std::string title = std::string(message_window_title(text)) + "###message_window";
  if (ImGui::Begin(title.c_str(), &open, kDialogFlags)) {
    ImGui::TextUnformatted(text.c_str());
    if (is_help_text(text)) {
      ImGui::Separator();
      ImGui::TextUnformatted(help_version_line().c_str());
      for (const DocumentButton& b : help_document_buttons(text, shipped_documents())) {
        if (ImGui::Button(b.label)) f.commands.push_back(OpenDocument{b.path});
        // Also follows the last document button, which puts the close button on the same row.
        ImGui::SameLine();
      }
    }
    if (ImGui::Button(kNoticeCloseLabel)) open = false;
  }
  ImGui::End();
  if (!open) f.commands.push_back(CloseMessage{});
}

}  // namespace zelphar
