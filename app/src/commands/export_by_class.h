#pragma once
// 分類別にエクスポート: the dialog's opening and its 書き出す…, which asks for the folder and
// starts the export job.

#include <string>

namespace zelphar {

struct AppState;
struct UpdateServices;

void open_export_by_class(AppState& app);
// Refused for a cloud thinned on load; with no class checked the dialog stays with the
// reason; a cancelled folder dialog keeps the dialog open.
void export_by_class(AppState& app, UpdateServices& services);
// The same into `folder`, with no folder dialog (the export self-test names it).
void export_by_class_to(AppState& app, UpdateServices& services, const std::string& folder);

}  // namespace zelphar
