#include "state/app_lists.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>

#include "zelphar/text_format.h"

namespace zelphar {

std::vector<ClassCount> nonzero_class_counts(const ClassHistogram& histogram, uint8_t first, uint8_t last) {
  std::vector<ClassCount> rows;
  for (unsigned c = first; c <= last; ++c)
    if (histogram[c] != 0) rows.emplace_back(static_cast<uint8_t>(c), histogram[c]);
  return rows;
}

std::vector<uint8_t> class_codes_listed(std::span<const ClassCount> rows, std::span<const uint8_t> further) {
  std::vector<uint8_t> codes;
  for (const ClassCount& r : rows)
    if (r.first != 255) codes.push_back(r.first);
  for (uint8_t c : further)
    if (c != 255) codes.push_back(c);
  return codes;
}

std::vector<uint8_t> empty_class_codes(std::span<const uint8_t> codes, std::span<const ClassCount> rows) {
  std::vector<uint8_t> out;
  for (uint8_t c : codes) {
    bool has_points = false;
    for (const ClassCount& r : rows)
      if (r.first == c && r.second != 0) has_points = true;
    if (!has_points) out.push_back(c);
  }
  return out;
}

std::vector<uint8_t> checked_class_codes(std::span<const ClassCount> rows,
                                         const std::array<uint8_t, 256>& checks) {
  std::vector<uint8_t> out;
  for (const ClassCount& r : rows)
    if (checks[r.first] == 1) out.push_back(r.first);
  return out;
}

std::vector<std::string> class_code_strings(std::span<const uint8_t> codes) {
  std::vector<std::string> out;
  out.reserve(codes.size());
  for (uint8_t c : codes) out.push_back(std::to_string(c));
  return out;
}

std::vector<uint32_t> marked_indices(std::span<const uint8_t> mask, uint32_t first_index) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < mask.size(); ++i)
    if (mask[i] == 1) out.push_back(first_index + static_cast<uint32_t>(i));
  return out;
}

std::vector<uint32_t> indices_of_class(std::span<const uint8_t> classes, uint8_t code) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < classes.size(); ++i)
    if (classes[i] == code) out.push_back(static_cast<uint32_t>(i));
  return out;
}

std::vector<uint32_t> unmarked_positions(std::span<const uint32_t> candidates,
                                         std::span<const uint8_t> mask) {
  std::vector<uint32_t> out;
  for (uint32_t id : candidates)
    if (id >= mask.size() || mask[id] == 0) out.push_back(id);
  return out;
}

std::vector<uint32_t> indices_in_shown_classes(uint32_t start, uint32_t end, std::span<const uint8_t> classes,
                                               const std::array<uint8_t, 256>& shown) {
  std::vector<uint32_t> out;
  for (uint32_t i = start; i < end && i < classes.size(); ++i)
    if (shown[classes[i]] == 1) out.push_back(i);
  return out;
}

namespace {

constexpr size_t kVertexGrain = 16384;

PointVertex point_vertex(uint32_t id, const PointCloud& cloud, std::span<const uint8_t> selection_mask) {
  const Vec3f& p = cloud.positions[id];
  uint32_t cls = cloud.classes[id];
  if (id < selection_mask.size() && selection_mask[id] != 0) cls += 256;
  uint32_t rgb = kNoColourRgb;
  if (cloud.has_colour && id < cloud.colours.size()) {
    const Rgba& c = cloud.colours[id];
    rgb = (uint32_t{c[0]} << 16) | (uint32_t{c[1]} << 8) | c[2];
  }
  return PointVertex{{p.x, p.y, p.z}, cls, rgb};
}

}  // namespace

bool all_inside_cloud(std::span<const uint32_t> ids, const PointCloud& cloud) {
  const size_t valid = std::min(cloud.classes.size(), cloud.positions.size());
  return std::all_of(ids.begin(), ids.end(), [valid](uint32_t id) { return id < valid; });
}

void fill_point_vertices(std::span<const uint32_t> ids, const PointCloud& cloud,
                         std::span<const uint8_t> selection_mask, std::span<PointVertex> out) {
  // A million scattered reads from a large cloud: parallel, each slot filled by its own index.
  tbb::parallel_for(tbb::blocked_range<size_t>(0, std::min(ids.size(), out.size()), kVertexGrain),
                    [&](const tbb::blocked_range<size_t>& r) {
                      for (size_t i = r.begin(); i != r.end(); ++i)
                        out[i] = point_vertex(ids[i], cloud, selection_mask);
                    });
}

PointVertexList build_point_vertices(std::span<const uint32_t> ids, const PointCloud& cloud,
                                     std::span<const uint8_t> selection_mask) {
  PointVertexList out;
  if (all_inside_cloud(ids, cloud)) {
    out.resize(ids.size());
    fill_point_vertices(ids, cloud, selection_mask, out);
    return out;
  }
  const size_t valid = std::min(cloud.classes.size(), cloud.positions.size());
  out.reserve(ids.size());
  for (uint32_t id : ids)
    if (id < valid) out.push_back(point_vertex(id, cloud, selection_mask));
  return out;
}

std::vector<Vec3f> gather_positions(std::span<const uint32_t> ids, const PointCloud& cloud) {
  std::vector<Vec3f> out;
  out.reserve(ids.size());
  for (uint32_t id : ids) out.push_back(cloud.positions[id]);
  return out;
}

std::vector<std::string> measurement_rows(std::span<const Vec3d> points, bool exchange) {
  std::vector<std::string> out;
  out.reserve(points.size());
  for (const Vec3d& p : points) {
    const double a = exchange ? p.y : p.x, b = exchange ? p.x : p.y;
    std::string row = "(";  // GCC 12 warns wrongly about "(" + std::string
    row += fixed(a, 3);
    row += ' ';
    row += fixed(b, 3);
    row += ' ';
    row += fixed(p.z, 3);
    row += ')';
    out.push_back(std::move(row));
  }
  return out;
}

}  // namespace zelphar
