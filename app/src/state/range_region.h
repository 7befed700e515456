#pragma once
// The range the clipping page has drawn, as the filters, the clipped subset and the
// renderer's clip copy take it, and the classes whose points are candidates.

#include <optional>

#include "state/tool_tabs.h"
#include "zelphar/class_table.h"
#include "zelphar/region.h"

namespace zelphar {

// Cloud-local: the shape as drawn, the height band less the range's reference height
// (each bound only while its switch is on), the keep-inside choice. None without a shape.
std::optional<Region> range_region(const ClipTab& clip);

// 1 for every class code whose row is visible; codes beyond the table count as visible.
ClassMask visible_classes(const ClassTable& table);

}  // namespace zelphar
