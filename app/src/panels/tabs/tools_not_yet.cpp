/*
 * Draws a single notice in place of a page's tools.
 */
#include "panels/panel_widgets.h"
#include "panels/tabs/tab_frame.h"

namespace zelphar {

void draw_tools_not_yet(TabFrame& f) {
  caption_label(f.dark, "このページの道具は、この版にはまだありません");
}

}  // namespace zelphar
