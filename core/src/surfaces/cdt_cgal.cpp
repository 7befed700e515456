#include "zelphar/cdt_cgal.h"

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>

#include <cmath>
#include <exception>
#include <limits>
#include <utility>
#include <vector>

#include "surfaces/cgal_insert_order.h"

namespace zelphar {

namespace {

// Vertices the triangulation makes at crossings keep this until they are numbered.
struct VertexId {
  uint32_t index = std::numeric_limits<uint32_t>::max();
};

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using VertexBase = CGAL::Triangulation_vertex_base_with_info_2<VertexId, Kernel>;
using FaceBase = CGAL::Constrained_triangulation_face_base_2<Kernel>;
using Tds = CGAL::Triangulation_data_structure_2<VertexBase, FaceBase>;
// Crossing points are constructed approximately; the predicates stay exact.
using Cdt = CGAL::Constrained_Delaunay_triangulation_2<Kernel, Tds, CGAL::Exact_predicates_tag>;

// Beyond this magnitude the squared terms of the predicates leave the double range.
constexpr double kMaxCoordinate = 1e100;

bool acceptable(const PlanPoint& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::abs(p.x) <= kMaxCoordinate &&
         std::abs(p.y) <= kMaxCoordinate;
}

// What CGAL's insertion of a range with info does, with the order found on all cores.
Result<std::vector<Cdt::Vertex_handle>> insert_points(Cdt& cdt, std::span<const PlanPoint> points) {
  for (const PlanPoint& p : points)
    if (!acceptable(p)) return Error{kBreaklineTriangulationFailedText};
  std::vector<Cdt::Vertex_handle> handles(points.size());
  Cdt::Face_handle hint;
  for (const cgal_order::Entry& e : cgal_order::insertion_order(points)) {
    const Cdt::Vertex_handle v = cdt.insert(Kernel::Point_2(e.x, e.y), hint);
    if (v == Cdt::Vertex_handle()) continue;
    // Two equal positions would share one vertex; the caller merges them before.
    if (v->info().index != VertexId{}.index) return Error{kBreaklineTriangulationFailedText};
    v->info().index = e.index;
    handles[e.index] = v;
    hint = v->face();
  }
  for (const auto& h : handles)
    if (h == Cdt::Vertex_handle()) return Error{kBreaklineTriangulationFailedText};
  return handles;
}

Status insert_edges(Cdt& cdt, const std::vector<Cdt::Vertex_handle>& handles,
                    std::span<const ConstraintEdge> edges, uint64_t max_vertices) {
  for (const ConstraintEdge& e : edges) {
    if (e[0] >= handles.size() || e[1] >= handles.size()) return Error{kBreaklineTriangulationFailedText};
    if (e[0] != e[1]) cdt.insert_constraint(handles[e[0]], handles[e[1]]);
    if (cdt.number_of_vertices() > max_vertices) return Error{kTooManyCrossingsText};
  }
  return {};
}

ConstrainedTriangulation collect(Cdt& cdt, std::span<const PlanPoint> points) {
  ConstrainedTriangulation out;
  out.positions.assign(points.begin(), points.end());
  for (auto v = cdt.finite_vertices_begin(); v != cdt.finite_vertices_end(); ++v) {
    if (v->info().index < points.size()) continue;
    v->info().index = static_cast<uint32_t>(out.positions.size());
    out.positions.push_back({v->point().x(), v->point().y()});
  }
  if (cdt.dimension() < 2) return out;
  out.faces.reserve(cdt.number_of_faces());
  for (auto f = cdt.finite_faces_begin(); f != cdt.finite_faces_end(); ++f)
    out.faces.push_back({f->vertex(0)->info().index, f->vertex(1)->info().index, f->vertex(2)->info().index});
  return out;
}

}  // namespace

Result<ConstrainedTriangulation> constrained_delaunay(std::span<const PlanPoint> points,
                                                      std::span<const ConstraintEdge> edges,
                                                      uint64_t max_vertices) {
  if (points.size() >= std::numeric_limits<uint32_t>::max()) return Error{kBreaklineTriangulationFailedText};
  // CGAL reports failed checks and misuse as exceptions (its checks are compiled in here).
  try {
    Cdt cdt;
    auto handles = insert_points(cdt, points);
    if (!handles) return handles.err();
    if (auto s = insert_edges(cdt, *handles, edges, max_vertices); !s) return s.err();
    return collect(cdt, points);
  } catch (const std::exception&) {
    return Error{kBreaklineTriangulationFailedText};
  } catch (...) {
    return Error{kBreaklineTriangulationFailedText};
  }
}

}  // namespace zelphar
