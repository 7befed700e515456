#pragma once
// 分類別にエクスポート: the dialog's opening and its 書き出す…, which asks for the folder and
// starts the export job.

namespace zelphar {

struct AppState;
struct UpdateServices;

void open_export_by_class(AppState& app);
// Refused for a cloud thinned on load; with no class checked the dialog stays with the
// reason; a cancelled folder dialog keeps the dialog open.
void export_by_class(AppState& app, UpdateServices& services);

}  // namespace zelphar
