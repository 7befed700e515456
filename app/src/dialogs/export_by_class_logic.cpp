/*
 * Turns a chosen range into one byte per point, counts the classes under it, and keeps the result
 * in the dialog. The dialog opens uncounted; the first count fills the rows and ticks them, and
 * checked_class_codes reads the ticks back in row order. Later counts run only when the range
 * changes.
 */
#include "dialogs/export_by_class_logic.h"

#include <algorithm>

#include "state/app_state.h"
#include "state/range_region.h"

namespace zelphar {

ExportByClassDialog export_dialog_for(const AppState& app) {
  ExportByClassDialog d;
  const std::vector<uint8_t>& mask = app.work.selection_mask;
  if (std::any_of(mask.begin(), mask.end(), [](uint8_t b) { return b != 0; })) {
    d.range = ExportRange::Marked;
  } else if (range_region(app.tabs.of<ClipTab>())) {
    d.range = ExportRange::Drawn;
  }
  return d;
}

std::vector<uint8_t> export_range_mask(const AppState& app, ExportRange range) {
  if (!app.work.cloud) return {};
  const PointCloud& cloud = *app.work.cloud;
  switch (range) {
    case ExportRange::Marked: {
      const std::vector<uint8_t>& mask = app.work.selection_mask;
      // A mask of another length cannot be matched to this cloud's points, so none of them counts
      // as marked.
      return mask.size() == cloud.size() ? mask : std::vector<uint8_t>(cloud.size(), 0);
    }
    case ExportRange::Drawn: {
      std::vector<uint8_t> flags(cloud.size(), 0);
      const std::optional<Region> region = range_region(app.tabs.of<ClipTab>());
      if (!region) return flags;
      const Result<IndexList> inside = select_in_region(cloud, *region, all_classes_mask());
      // A failed selection leaves every flag 0, the same as an empty range.
      if (inside)
        for (const uint32_t i : *inside) flags[i] = 1;
      return flags;
    }
    case ExportRange::Whole:
      break;
  }
  return std::vector<uint8_t>(cloud.size(), 1);
}

void count_classes_in_range(const AppState& app, ExportByClassDialog& d) {
  // Without this return each frame would recount the cloud and tick again what the user has
  // cleared.
  if (d.counted && d.counted_range == d.range) return;
  std::array<uint64_t, 256> counts{};
  if (app.work.cloud) {
    const std::vector<uint8_t> mask = export_range_mask(app, d.range);
    const std::vector<uint8_t>& classes = app.work.cloud->classes;
    const size_t n = std::min(mask.size(), classes.size());
    for (size_t i = 0; i < n; ++i) counts[classes[i]] += mask[i];
  }
  d.rows.clear();
  d.checked.fill(false);
  // Points of classes 5, 2, 2 give the rows (2, 2) and (5, 1): walking by code keeps the rows
  // sorted.
  for (size_t code = 0; code < counts.size(); ++code) {
    if (counts[code] == 0) continue;
    d.rows.emplace_back(static_cast<uint8_t>(code), counts[code]);
    d.checked[code] = true;
  }
  d.counted = true;
  d.counted_range = d.range;
}

std::vector<uint8_t> checked_class_codes(const ExportByClassDialog& d) {
  std::vector<uint8_t> codes;
  for (const auto& [code, n] : d.rows)
    if (d.checked[code]) codes.push_back(code);
  return codes;
}

}  // namespace zelphar
