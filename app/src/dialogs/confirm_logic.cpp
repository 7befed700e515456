#include "dialogs/confirm_logic.h"

#include "state/app_state.h"

namespace zelphar {

// The TIN and density kinds and the drawing-line kinds need records that arrive with the
// TIN, density and drawing editing; until then no such question can be valid.
std::optional<ConfirmQuestion> pending_question(const AppState& app, const PendingConfirm& p) {
  const std::vector<CadLayer>& layers = app.work.drawing_layers;
  switch (p.kind) {
    case ConfirmKind::DeleteAllLayers:
      if (layers.empty()) return std::nullopt;
      return ConfirmQuestion{
          "外部図形を全部消しますか？",
          "ブレイクラインにしていたレイヤがあれば、三角網を作り直します（手直しは消えます）。", "削除する"};
    case ConfirmKind::DeleteLayer: {
      if (p.index >= layers.size()) return std::nullopt;
      const CadLayer& layer = layers[p.index];
      return ConfirmQuestion{"レイヤ「" + layer.name + "」を消しますか？",
                             layer.breakline
                                 ? "ブレイクラインにしているので、三角網を作り直します（手直しは消えます）。"
                                 : "元の図面ファイルは変わりません。",
                             "削除する"};
    }
    default:
      return std::nullopt;
  }
}

void confirm_pending(AppState& app, const PendingConfirm& p) {
  if (!pending_question(app, p)) return;
  std::vector<CadLayer>& layers = app.work.drawing_layers;
  // Rebuilding the active TIN after a breakline layer went comes with the TIN commands.
  if (p.kind == ConfirmKind::DeleteAllLayers) layers.clear();
  if (p.kind == ConfirmKind::DeleteLayer) layers.erase(layers.begin() + static_cast<ptrdiff_t>(p.index));
}

}  // namespace zelphar
