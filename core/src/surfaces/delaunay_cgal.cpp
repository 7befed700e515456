#include "zelphar/delaunay_cgal.h"

#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>

#include <cmath>
#include <exception>
#include <utility>

namespace zelphar {

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using VertexBase = CGAL::Triangulation_vertex_base_with_info_2<uint32_t, Kernel>;
using Tds = CGAL::Triangulation_data_structure_2<VertexBase>;
using Delaunay = CGAL::Delaunay_triangulation_2<Kernel, Tds>;

}  // namespace

Result<std::vector<TriangleIndices>> delaunay_triangles(std::span<const PlanPoint> points) {
  try {
    std::vector<std::pair<Kernel::Point_2, uint32_t>> input;
    input.reserve(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
      const PlanPoint& p = points[i];
      if (std::isfinite(p.x) && std::isfinite(p.y))
        input.emplace_back(Kernel::Point_2(p.x, p.y), static_cast<uint32_t>(i));
    }
    Delaunay dt;
    dt.insert(input.begin(), input.end());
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
