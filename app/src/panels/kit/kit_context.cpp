#include "panels/kit/kit_context.h"

#include <imgui_internal.h>

#include <map>
#include <memory>
#include <mutex>

#include "panels/kit/icon_set.h"

namespace zelphar {
namespace {

// The GUI library has no per-context storage for objects, so the kit keeps its own map
// and a shutdown hook of the context removes the entry. The textures are not deleted
// there: the OpenGL context may already be gone, and it takes them along.
std::mutex registry_mutex;
std::map<ImGuiContext*, std::unique_ptr<PanelKitContext>> registry;

void forget_context(ImGuiContext* gui, ImGuiContextHook*) {
  const std::lock_guard lock(registry_mutex);
  registry.erase(gui);
}

}  // namespace

PanelKitContext& panel_kit_context(ImGuiContext* gui) {
  const std::lock_guard lock(registry_mutex);
  std::unique_ptr<PanelKitContext>& entry = registry[gui];
  if (!entry) {
    entry.reset(new PanelKitContext{
        false,
        IconCache([](std::string_view name) { return find_embedded_icon(name); }, upload_icon_texture)});
    ImGuiContextHook hook;
    hook.Type = ImGuiContextHookType_Shutdown;
    hook.Callback = forget_context;
    ImGui::AddContextHook(gui, &hook);
  }
  return *entry;
}

}  // namespace zelphar
