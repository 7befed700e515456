#pragma once
// The peer of the TIN figures: CGAL called as its manual shows, on the vertices and edges
// the program triangulates, with the faces read out into an index list. Built with CGAL's
// checks compiled in, as the core builds it, so the figure compares the work around it.

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "zelphar/triangulation.h"

namespace bench {

namespace bare {
// Vertices the triangulation makes at crossings keep the default.
struct Id {
  uint32_t index = UINT32_MAX;
};
using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using VertexBase = CGAL::Triangulation_vertex_base_with_info_2<Id, Kernel>;
using Delaunay = CGAL::Delaunay_triangulation_2<Kernel, CGAL::Triangulation_data_structure_2<VertexBase>>;
using FaceBase = CGAL::Constrained_triangulation_face_base_2<Kernel>;
using Cdt = CGAL::Constrained_Delaunay_triangulation_2<
    Kernel, CGAL::Triangulation_data_structure_2<VertexBase, FaceBase>, CGAL::Exact_predicates_tag>;

inline std::vector<std::pair<Kernel::Point_2, Id>> with_info(std::span<const zelphar::PlanPoint> points) {
  std::vector<std::pair<Kernel::Point_2, Id>> input;
  input.reserve(points.size());
  for (size_t i = 0; i < points.size(); ++i)
    input.emplace_back(Kernel::Point_2(points[i].x, points[i].y), Id{static_cast<uint32_t>(i)});
  return input;
}

template <class T>
std::vector<zelphar::TriangleIndices> faces(const T& t) {
  std::vector<zelphar::TriangleIndices> out;
  out.reserve(t.number_of_faces());
  for (auto f = t.finite_faces_begin(); f != t.finite_faces_end(); ++f)
    out.push_back({f->vertex(0)->info().index, f->vertex(1)->info().index, f->vertex(2)->info().index});
  return out;
}
}  // namespace bare

// Counter-clockwise faces of the Delaunay triangulation of the points.
inline std::vector<zelphar::TriangleIndices> bare_delaunay(std::span<const zelphar::PlanPoint> points) {
  const auto input = bare::with_info(points);
  bare::Delaunay dt;
  dt.insert(input.begin(), input.end());
  return bare::faces(dt);
}

// Faces of the constrained triangulation; vertices made at crossings read as UINT32_MAX.
inline std::vector<zelphar::TriangleIndices> bare_constrained(
    std::span<const zelphar::PlanPoint> points, std::span<const zelphar::ConstraintEdge> edges) {
  const auto input = bare::with_info(points);
  bare::Cdt cdt;
  cdt.insert(input.begin(), input.end());
  std::vector<bare::Cdt::Vertex_handle> handles(points.size());
  for (auto v = cdt.finite_vertices_begin(); v != cdt.finite_vertices_end(); ++v)
    handles[v->info().index] = v;
  for (const zelphar::ConstraintEdge& e : edges) cdt.insert_constraint(handles[e[0]], handles[e[1]]);
  return bare::faces(cdt);
}

}  // namespace bench
