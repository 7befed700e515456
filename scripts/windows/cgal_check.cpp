// What the core asks of CGAL, built for Windows with Boost.Multiprecision standing in for
// GMP: a Delaunay triangulation and a constrained one with the exact-predicates kernel.
#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>

#include <cstdio>
#include <utility>
#include <vector>

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Vb = CGAL::Triangulation_vertex_base_with_info_2<unsigned, Kernel>;
using Tds = CGAL::Triangulation_data_structure_2<Vb>;
using Delaunay = CGAL::Delaunay_triangulation_2<Kernel, Tds>;
using Cdt = CGAL::Constrained_Delaunay_triangulation_2<Kernel>;

int main() {
  std::vector<std::pair<Kernel::Point_2, unsigned>> points;
  for (unsigned i = 0; i < 1000; ++i) points.emplace_back(Kernel::Point_2(i % 37 * 1.5, i / 37 * 2.25), i);
  // Four points on one circle: only exact predicates decide this consistently.
  points.emplace_back(Kernel::Point_2(1e-9, 0), 1000);
  Delaunay dt(points.begin(), points.end());
  Cdt cdt;
  cdt.insert_constraint(Kernel::Point_2(0, 0), Kernel::Point_2(50, 60));
  cdt.insert(Kernel::Point_2(10, 30));
  cdt.insert(Kernel::Point_2(40, 5));
  const bool ok =
      dt.is_valid() && dt.number_of_vertices() == 1001 && cdt.is_valid() && cdt.number_of_faces() > 0;
  std::printf("CGAL %s: %zu Delaunay faces, %zu constrained faces\n", ok ? "works" : "FAILED",
              static_cast<size_t>(dt.number_of_faces()), static_cast<size_t>(cdt.number_of_faces()));
  return ok ? 0 : 1;
}
