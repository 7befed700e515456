// ファイル: every file operation starts here.

#include "panels/kit/tool_buttons.h"
#include "panels/panel_logic.h"
#include "panels/panel_widgets.h"
#include "panels/tabs/tab_frame.h"
#include "panels/titled_group.h"
#include "state/app_state.h"
#include "state/tool_tabs.h"

namespace zelphar {
namespace {

// Every button only queues a command, so nothing is opened or written while the page is drawn.
// Each row.next() has to precede its button, since it places the cursor for it.
void file_tab_body(TabFrame& f) {
  // One reading of the state decides which buttons are enabled for this whole draw.
  const FileButtonsEnabled e = file_buttons_enabled(f.state);
  GroupRow row(kToolRowHeight);
  row.next();
  if (tool_button("開く…", false)) f.commands.push_back(OpenChosenFile{});
  row.next();
  if (tool_button_if(e.import_points, "インポート…")) f.commands.push_back(ChooseImportFile{});
  row.next();
  if (tool_button_if(e.export_by_class, "分類別にエクスポート…")) f.commands.push_back(OpenExportByClass{});
  row.next();
  // Needs both a build that can save points and a state that allows it; either one being false
  // greys the button out.
  if (tool_button_if(f.can_save_points && e.save_points_as, "名前を付けて保存…"))
    f.commands.push_back(SavePointsAs{});
  row.next();
  if (tool_button_if(f.can_save_work && e.save_work_file, "作業を保存（.tqk）…"))
    f.commands.push_back(SaveWorkFile{});
  row.next();
  if (tool_button_if(e.overwrite_work_file, "上書き保存（.tqk）"))
    f.commands.push_back(AskOverwriteWorkFile{});
  row.next();
  if (tool_button("作業を開く（.tqk）…", false)) f.commands.push_back(OpenWorkFileChosen{});
  row.next();
  if (tool_button("飛行ルート（KML）…", false)) f.commands.push_back(ChooseFlightRoute{});
  row.next();
  if (tool_button("Borvane連携…", false)) f.commands.push_back(OpenBorvaneLink{});
  item_hover_text("Borvaneの点群を取り込み、筆界を点群の上に重ねます");
  row.next();
  if (tool_button_if(e.underlay, "GeoTIFF…")) f.commands.push_back(ChooseUnderlayFile{});
  // Still appears while the GeoTIFF button is disabled, because item_hover_text accepts disabled
  // items too.
  item_hover_text("色の画像（写真・地形起伏図）を、点群の下敷きとして表示します");
}

}  // namespace

void FileTab::draw(TabFrame& f) {
  titled_group("ファイル", [&] { file_tab_body(f); });
}

}  // namespace zelphar
