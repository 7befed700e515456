#include "zelphar/delaunay_cgal.h"

#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "surfaces/cgal_insert_order.h"

namespace zelphar {

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using VertexBase = CGAL::Triangulation_vertex_base_with_info_2<uint32_t, Kernel>;
using Tds = CGAL::Triangulation_data_structure_2<VertexBase>;
using Delaunay = CGAL::Delaunay_triangulation_2<Kernel, Tds>;

bool finite_point(const PlanPoint& p) {
  return std::isfinite(p.x) && std::isfinite(p.y);
}

}  // namespace

Result<std::vector<TriangleIndices>> delaunay_triangles(std::span<const PlanPoint> points) {
  try {
    // Non-finite positions are left out; the others keep their index as the vertex's info.
    std::vector<PlanPoint> finite;
    std::vector<uint32_t> index_of;
    const bool all_finite =
        std::all_of(points.begin(), points.end(), [](const PlanPoint& p) { return finite_point(p); });
    if (!all_finite) {
      for (size_t i = 0; i < points.size(); ++i) {
        if (!finite_point(points[i])) continue;
        finite.push_back(points[i]);
        index_of.push_back(static_cast<uint32_t>(i));
      }
    }
    const std::span<const PlanPoint> input = all_finite ? points : std::span<const PlanPoint>(finite);
    Delaunay dt;
    // What CGAL's insertion of a range with info does, with the order found on all cores.
    Delaunay::Face_handle hint;
    for (const cgal_order::Entry& e : cgal_order::insertion_order(input)) {
      const Delaunay::Vertex_handle v = dt.insert(Kernel::Point_2(e.x, e.y), hint);
      if (v == Delaunay::Vertex_handle()) continue;
      v->info() = all_finite ? e.index : index_of[e.index];
      hint = v->face();
    }
    std::vector<TriangleIndices> faces;
    if (dt.dimension() < 2) return faces;
    faces.reserve(dt.number_of_faces());
    for (auto f = dt.finite_faces_begin(); f != dt.finite_faces_end(); ++f) {
      faces.push_back({f->vertex(0)->info(), f->vertex(1)->info(), f->vertex(2)->info()});
    }
    return faces;
  } catch (const std::exception&) {
    return Error{"三角網を作れませんでした（座標がおかしい点がないか確かめてください）"};
  }
}

}  // namespace zelphar
