/*
 * Prepares the texts of the TIN windows and handles the switch from the create window to the
 * result window. A TIN's generation number identifies it, both for reusing computed volumes and
 * for noticing a new build.
 */
#include "dialogs/tin_windows_logic.h"

#include "state/app_state.h"
#include "zelphar/text_format.h"

namespace zelphar {

bool is_failure_message(const std::string& message) {
  // Failure is known only by this opening word, so failure messages must keep it.
  return message.starts_with("できません");
}

CutFill cached_cut_fill(std::optional<CutFillCache>& cache, const TinData& tin, double base) {
  // The base is compared exactly, so the smallest change computes the volumes again.
  if (!cache || cache->generation != tin.generation || cache->base != base)
    cache = CutFillCache{tin.generation, base, tin_cut_fill(tin.tin, base)};
  return cache->volumes;
}

std::vector<std::string> tin_figure_lines(const TinData& t, double origin_z) {
  const TinStats& s = t.stats;
  // Heights get origin_z added back to the local values. A plan area of 12345 ㎡ also reads 1.2345
  // ha.
  return {format_text("三角形: {} 個 / 辺: {} 本", s.triangles, t.edges.size()),
          "平面の面積: " + fixed(s.plan_area, 1) + " ㎡（" + fixed(s.plan_area / 10'000.0, 4) + " ha）",
          "表面積: " + fixed(s.surface_area, 1) + " ㎡",
          "標高: " + fixed(s.z_min + origin_z, 2) + " 〜 " + fixed(s.z_max + origin_z, 2) + " m"};
}

std::vector<std::string> tin_volume_lines(const CutFill& v) {
  // The difference is positive when more lies above the base: 120 above and 45.5 below give 74.5.
  return {"盛り（基準より上）: " + fixed(v.above, 1) + " ㎥",
          "切り（基準より下）: " + fixed(v.below, 1) + " ㎥",
          "差し引き: " + fixed(v.above - v.below, 1) + " ㎥"};
}

std::optional<uint64_t> active_tin_generation(const AppState& app) {
  if (!app.work.active_tin) return std::nullopt;
  return app.work.active_tin->generation;
}

void show_tin_result_if_new(AppState& app, std::optional<uint64_t> before) {
  TinTab& tab = app.tabs.of<TinTab>();
  const std::optional<uint64_t> now = active_tin_generation(app);
  // `before` must be read ahead of the build. An unchanged generation leaves both windows as they
  // are, while a first TIN, with no generation before it, counts as new.
  if (!tab.create_window || !now || now == before) return;
  tab.create_window = false;
  tab.result_window = true;
}

}  // namespace zelphar
