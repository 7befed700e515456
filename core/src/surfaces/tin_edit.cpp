/*
 * Edits a triangle mesh in place: it deletes faces or a vertex, adds a face, flips an edge, fills
 * a hole and lists the boundary. Faces are triples of vertex indices in one flat list, and
 * neighbour relations are worked out from it on each call, not stored. Edits that can fail finish
 * their checks before changing the mesh, so an error leaves it as it was. New faces take their
 * turning order from the existing ones. Deleting renumbers the vertices, so indices taken earlier
 * no longer hold.
 */
#include "zelphar/tin_edit.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace zelphar {

namespace {

constexpr const char* kPickThreeText = "3つの違う点を選んでください";
constexpr const char* kCollinearText = "3点が一直線で、面になりません";
constexpr const char* kSameFaceText = "同じ面がすでにあります";
constexpr const char* kEdgeFullText = "辺にもう2枚の面があるので、作れません";
constexpr const char* kNoEdgeText = "その辺はありません";
constexpr const char* kBoundaryFlipText = "外周の辺は入れ替えられません（隣りの三角形がありません）";
constexpr const char* kDuplicateEdgeText = "入れ替えると、同じ辺ができてしまいます";
constexpr const char* kConcaveText = "四角形がへこんでいるので、入れ替えられません";
constexpr const char* kUnusedVertexText = "その点は、どの面にも使われていません";
constexpr const char* kComplexFanText = "まわりの面の並びが複雑なので、削除できません";
constexpr const char* kBadIndexText = "三角網の点の番号がおかしいので、埋められません";
constexpr const char* kNotRimText = "その辺は、穴の縁ではありません";
constexpr const char* kPinchedRimText = "縁が点でつながっていて形が複雑なので、埋められません";
constexpr const char* kOpenRimText = "縁が閉じていないので、埋められません";
constexpr const char* kHoleTooBigText = "穴が大きすぎて、埋められません";
constexpr const char* kNoHoleText = "穴になっていません";
constexpr const char* kOuterRimText = "三角網の外周です（穴ではありません）";
constexpr const char* kTooSlowText = "穴の形が複雑で、時間がかかりすぎるので埋められません";
constexpr const char* kComplexHoleText = "穴の形が複雑で、埋められません";

// Puts the smaller index in the high half, so (7, 3) and (3, 7) share one key.
uint64_t edge_key(uint32_t a, uint32_t b) {
  return (static_cast<uint64_t>(std::min(a, b)) << 32) | std::max(a, b);
}
// Keeps the direction, so the two half-edges of one edge get different keys.
uint64_t directed_key(uint32_t a, uint32_t b) {
  return (static_cast<uint64_t>(a) << 32) | b;
}

std::unordered_map<uint64_t, std::vector<uint32_t>> edge_faces(const Tin& tin) {
  std::unordered_map<uint64_t, std::vector<uint32_t>> map;
  map.reserve(tin.face_count() * 2);
  for (uint32_t f = 0; f < tin.face_count(); ++f) {
    const uint32_t* t = &tin.triangles[3 * f];
    // Face numbers enter each list in ascending order, and a list can hold more than two.
    map[edge_key(t[0], t[1])].push_back(f);
    map[edge_key(t[1], t[2])].push_back(f);
    map[edge_key(t[2], t[0])].push_back(f);
  }
  return map;
}

// True when p lies inside or on the triangle (a, b, c) of orientation o.
bool inside_or_on(const std::vector<Vec3f>& v, int o, uint32_t a, uint32_t b, uint32_t c, uint32_t p) {
  // Multiplying by o makes the inside positive for either turning order. Zero counts as inside, so
  // a ring vertex lying on a new edge blocks that ear.
  return o * triangle_cross(v, a, b, p) >= 0 && o * triangle_cross(v, b, c, p) >= 0 &&
         o * triangle_cross(v, c, a, p) >= 0;
}

bool ear_free(const std::vector<Vec3f>& v, int o, const std::vector<uint32_t>& ring, size_t j) {
  const size_t n = ring.size();
  const uint32_t prev = ring[(j + n - 1) % n], cur = ring[j], next = ring[(j + 1) % n];
  for (size_t k = 0; k < n; ++k) {
    const uint32_t p = ring[k];
    // Compared by index, so another vertex at the same place as a corner still blocks the ear.
    if (p == prev || p == cur || p == next) continue;
    if (inside_or_on(v, o, prev, cur, next, p)) return false;
  }
  return true;
}

// Ear clipping of a simple ring for vertex deletion; empty when some scan finds no ear.
std::vector<uint32_t> clip_ring(const std::vector<Vec3f>& v, int o, std::vector<uint32_t> ring) {
  std::vector<uint32_t> faces;
  while (ring.size() > 3) {
    const size_t n = ring.size();
    bool found = false;
    for (size_t j = 0; j < n; ++j) {
      const uint32_t prev = ring[(j + n - 1) % n], cur = ring[j], next = ring[(j + 1) % n];
      // Positive means the corner bulges outward; cutting a hollow corner would put the face
      // outside the ring.
      if (o * triangle_cross(v, prev, cur, next) > 0 && ear_free(v, o, ring, j)) {
        faces.insert(faces.end(), {prev, cur, next});
        // Each cut removes one corner, so a ring of n gives n - 2 faces: 5 corners give 3.
        ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(j));
        found = true;
        break;
      }
    }
    if (!found) return {};
  }
  faces.insert(faces.end(), ring.begin(), ring.end());
  return faces;
}

}  // namespace

// Twice the signed area in plan, positive when counter-clockwise; z plays no part.
double triangle_cross(const std::vector<Vec3f>& v, uint32_t a, uint32_t b, uint32_t c) {
  const float bx = v[b].x - v[a].x, by = v[b].y - v[a].y;
  const float cx = v[c].x - v[a].x, cy = v[c].y - v[a].y;
  return static_cast<double>(bx) * cy - static_cast<double>(by) * cx;
}

// The first face with valid indices and a nonzero area decides for the whole mesh; without one the
// answer is 1. Clockwise faces give -1.
int tin_orientation(const Tin& tin) {
  for (size_t f = 0; f < tin.face_count(); ++f) {
    const uint32_t* t = &tin.triangles[3 * f];
    const size_t n = tin.vertices.size();
    if (t[0] >= n || t[1] >= n || t[2] >= n) continue;
    const double c = triangle_cross(tin.vertices, t[0], t[1], t[2]);
    if (c > 0) return 1;
    if (c < 0) return -1;
  }
  return 1;
}

std::array<uint32_t, 3> orient_triangle(const std::vector<Vec3f>& v, int o, uint32_t a, uint32_t b,
                                        uint32_t c) {
  // Swapping two corners reverses the turn. A triangle without area comes back unchanged.
  if (o * triangle_cross(v, a, b, c) < 0) return {a, c, b};
  return {a, b, c};
}

// Numbers vertices by first use, so a lone face (5, 2, 9) becomes (0, 1, 2). Face indices must be
// valid, as they are used for lookup unchecked.
void tin_drop_unused_vertices(Tin& tin) {
  const size_t used = tin.face_count() * 3;
  std::vector<uint32_t> new_index(tin.vertices.size(), kNoSourcePoint);
  std::vector<Vec3f> vertices;
  std::vector<uint32_t> source;
  for (size_t k = 0; k < used; ++k) {
    uint32_t& i = tin.triangles[k];
    if (new_index[i] == kNoSourcePoint) {
      new_index[i] = static_cast<uint32_t>(vertices.size());
      vertices.push_back(tin.vertices[i]);
      // The source list may be shorter than the vertices, so only entries that exist are carried
      // over.
      if (i < tin.source.size()) source.push_back(tin.source[i]);
    }
    i = new_index[i];
  }
  tin.triangles.resize(used);
  tin.vertices = std::move(vertices);
  tin.source = std::move(source);
}

void tin_delete_faces(Tin& tin, std::span<const uint32_t> faces) {
  std::vector<uint8_t> gone(tin.face_count(), 0);
  // Repeated face numbers have no further effect, and those out of range are ignored.
  for (uint32_t f : faces)
    if (f < gone.size()) gone[f] = 1;
  size_t kept = 0;
  for (size_t f = 0; f < gone.size(); ++f) {
    if (gone[f]) continue;
    // kept does not run ahead of f, so no face still to be read is overwritten.
    std::copy_n(&tin.triangles[3 * f], 3, &tin.triangles[3 * kept]);
    ++kept;
  }
  tin.triangles.resize(3 * kept);
  tin_drop_unused_vertices(tin);
}

// Removes v and refills the gap when its neighbours form one closed ring; six faces around v
// become four. Returns true if refilled and false if the faces were only removed, as happens on
// the outer boundary.
Result<bool> tin_delete_vertex(Tin& tin, uint32_t v) {
  std::vector<uint32_t> faces;
  std::unordered_map<uint32_t, uint32_t> next;
  for (uint32_t f = 0; f < tin.face_count(); ++f) {
    const uint32_t* t = &tin.triangles[3 * f];
    int at = -1;
    for (int j = 0; j < 3; ++j)
      if (t[j] == v) at = j;
    if (at < 0) continue;
    faces.push_back(f);
    // The edge opposite v, in the face's own turning order.
    const uint32_t first = t[(at + 1) % 3], second = t[(at + 2) % 3];
    // Two links leaving the same neighbour mean the faces overlap or turn differently, so no
    // single ring can be followed.
    if (!next.emplace(first, second).second) return Error{kComplexFanText};
  }
  if (faces.empty()) return Error{kUnusedVertexText};

  std::vector<uint32_t> ring;
  uint32_t s = kNoSourcePoint;
  // Starting from the smallest index makes the result independent of the map's order.
  for (const auto& [first, second] : next) s = std::min(s, first);
  bool simple = true;
  for (uint32_t e = s;;) {
    ring.push_back(e);
    auto it = next.find(e);
    // A missing link means the fan is open. The size test stops a walk caught in a loop that does
    // not include s.
    if (it == next.end() || ring.size() > next.size()) {
      simple = false;
      break;
    }
    e = it->second;
    if (e == s) break;
  }
  // The ring closed without using all the faces, so v joins several separate fans.
  if (simple && ring.size() < faces.size()) simple = false;
  std::vector<uint32_t> added;
  if (simple) added = clip_ring(tin.vertices, tin_orientation(tin), ring);

  // Delete v's faces, then append the new ones; vertex v goes with its last face.
  std::vector<uint32_t> triangles;
  triangles.reserve(tin.triangles.size());
  size_t fi = 0;
  for (uint32_t f = 0; f < tin.face_count(); ++f) {
    // faces was collected in ascending order, so one cursor is enough to skip them.
    if (fi < faces.size() && faces[fi] == f) {
      ++fi;
      continue;
    }
    triangles.insert(triangles.end(), &tin.triangles[3 * f], &tin.triangles[3 * f] + 3);
  }
  triangles.insert(triangles.end(), added.begin(), added.end());
  tin.triangles = std::move(triangles);
  tin_drop_unused_vertices(tin);
  return !added.empty();
}

Status tin_add_face(Tin& tin, uint32_t a, uint32_t b, uint32_t c) {
  const size_t n = tin.vertices.size();
  if (a == b || b == c || a == c || a >= n || b >= n || c >= n) return Error{kPickThreeText};
  if (triangle_cross(tin.vertices, a, b, c) == 0) return Error{kCollinearText};
  // Sorted corners match the same face whatever its starting corner or turning order.
  std::array<uint32_t, 3> want{a, b, c};
  std::sort(want.begin(), want.end());
  const auto faces = edge_faces(tin);
  for (uint32_t f = 0; f < tin.face_count(); ++f) {
    std::array<uint32_t, 3> have{tin.triangles[3 * f], tin.triangles[3 * f + 1], tin.triangles[3 * f + 2]};
    std::sort(have.begin(), have.end());
    if (have == want) return Error{kSameFaceText};
  }
  for (uint64_t k : {edge_key(a, b), edge_key(b, c), edge_key(c, a)}) {
    auto it = faces.find(k);
    // Keeps to at most two faces per edge, which flipping relies on.
    if (it != faces.end() && it->second.size() >= 2) return Error{kEdgeFullText};
  }
  const auto t = orient_triangle(tin.vertices, tin_orientation(tin), a, b, c);
  // Drops any leftover indices, so the new face starts at a multiple of three.
  tin.triangles.resize(tin.face_count() * 3);
  tin.triangles.insert(tin.triangles.end(), t.begin(), t.end());
  return {};
}

Status tin_flip_edge(Tin& tin, uint32_t a, uint32_t b) {
  const auto faces = edge_faces(tin);
  auto it = faces.find(edge_key(a, b));
  if (it == faces.end()) return Error{kNoEdgeText};
  if (it->second.size() != 2) return Error{kBoundaryFlipText};
  auto other = [&](uint32_t f) {
    for (int j = 0; j < 3; ++j) {
      const uint32_t p = tin.triangles[3 * f + j];
      if (p != a && p != b) return p;
    }
    return a;
  };
  const uint32_t f1 = it->second[0], f2 = it->second[1];
  const uint32_t c = other(f1), d = other(f2);
  // If c and d already share an edge, the flip would create that edge a second time.
  if (c == d || faces.count(edge_key(c, d))) return Error{kDuplicateEdgeText};
  const auto& v = tin.vertices;
  // a and b must lie on opposite sides of cd, and c and d on opposite sides of ab, so the two
  // diagonals cross. A zero product means three points in line, which would leave a flat face.
  if (triangle_cross(v, c, d, b) * triangle_cross(v, c, d, a) >= 0 ||
      triangle_cross(v, a, b, d) * triangle_cross(v, a, b, c) >= 0)
    return Error{kConcaveText};
  const int o = tin_orientation(tin);
  const auto t1 = orient_triangle(v, o, c, d, a);
  const auto t2 = orient_triangle(v, o, c, d, b);
  // Both faces are overwritten in place, so the face count and the other face numbers stay the
  // same.
  std::copy(t1.begin(), t1.end(), &tin.triangles[3 * f1]);
  std::copy(t2.begin(), t2.end(), &tin.triangles[3 * f2]);
  return {};
}

Result<uint32_t> tin_fill_hole(Tin& tin, uint32_t a, uint32_t b) {
  const size_t n = tin.vertices.size();
  if (a >= n || b >= n || a == b) return Error{kNoEdgeText};
  const size_t used = tin.face_count() * 3;
  // Checked up front because the steps below read vertices through these indices.
  for (size_t k = 0; k < used; ++k)
    if (tin.triangles[k] >= n) return Error{kBadIndexText};

  std::unordered_set<uint64_t> directed, undirected;
  directed.reserve(used);
  undirected.reserve(used);
  for (size_t k = 0; k < used; k += 3) {
    const uint32_t* t = &tin.triangles[k];
    for (int j = 0; j < 3; ++j) {
      directed.insert(directed_key(t[j], t[(j + 1) % 3]));
      undirected.insert(edge_key(t[j], t[(j + 1) % 3]));
    }
  }
  std::unordered_map<uint32_t, uint32_t> prev;
  std::unordered_set<uint32_t> pinch;
  for (uint64_t d : directed) {
    const uint32_t x = static_cast<uint32_t>(d >> 32), y = static_cast<uint32_t>(d);
    // The opposite half-edge exists, so this is an inner edge and not part of a rim.
    if (directed.count(directed_key(y, x))) continue;
    // Links are stored backwards, from end to start. A second link for one vertex means two rims
    // touch there, and the walk could not tell which to follow.
    if (!prev.emplace(y, x).second) pinch.insert(y);
  }
  const bool ab = directed.count(directed_key(a, b)) > 0, ba = directed.count(directed_key(b, a)) > 0;
  if (ab == ba) return Error{kNotRimText};
  // An inner edge has both half-edges, a rim edge only one; the walk goes against it.
  const uint32_t s = ab ? b : a;

  std::vector<uint32_t> rim{s};
  std::unordered_set<uint32_t> in_rim{s};
  for (uint32_t e = s;;) {
    if (pinch.count(e)) return Error{kPinchedRimText};
    auto it = prev.find(e);
    if (it == prev.end()) return Error{kOpenRimText};
    e = it->second;
    if (e == s) break;
    if (rim.size() >= kMaxHoleRim) return Error{kHoleTooBigText};
    // The walk met a vertex other than its start twice, so the rim is not a simple ring.
    if (!in_rim.insert(e).second) return Error{kPinchedRimText};
    rim.push_back(e);
  }
  if (rim.size() < 3) return Error{kNoHoleText};

  const int o = tin_orientation(tin);
  const auto& v = tin.vertices;
  // Twice the signed area of the rim. Walked against the faces, a hole turns the same way as the
  // mesh and the outer boundary turns the other way, so the sign tells them apart.
  double shoelace = 0;
  for (size_t i = 0; i < rim.size(); ++i) {
    const Vec3f& p = v[rim[i]];
    const Vec3f& q = v[rim[(i + 1) % rim.size()]];
    shoelace += static_cast<double>(p.x) * q.y - static_cast<double>(p.y) * q.x;
  }
  if (!(shoelace * o > 0)) return Error{kOuterRimText};

  std::vector<uint32_t> added;
  std::unordered_set<uint64_t> diagonals;
  uint64_t budget = kHoleFillBudget;
  while (rim.size() > 3) {
    const size_t m = rim.size();
    // A scan tests up to m corners against m vertices each. A rim of 5 costs 25 + 16 = 41 in all.
    const uint64_t cost = static_cast<uint64_t>(m) * m;
    if (budget < cost) return Error{kTooSlowText};
    budget -= cost;
    bool found = false;
    for (size_t j = 0; j < m; ++j) {
      const uint32_t p = rim[(j + m - 1) % m], c = rim[j], q = rim[(j + 1) % m];
      if (!(o * triangle_cross(v, p, c, q) > 0)) continue;
      const uint64_t diag = edge_key(p, q);
      // An edge that already exists, in the mesh or among the new faces, must not be made again.
      if (undirected.count(diag) || diagonals.count(diag)) continue;
      if (!ear_free(v, o, rim, j)) continue;
      diagonals.insert(diag);
      // This order runs against the neighbouring faces' half-edges, so the new face turns the same
      // way as they do.
      added.insert(added.end(), {p, c, q});
      rim.erase(rim.begin() + static_cast<std::ptrdiff_t>(j));
      found = true;
      break;
    }
    if (!found) return Error{kComplexHoleText};
  }
  // The last three corners were not tested in the loop, so their turn is checked here.
  if (!(o * triangle_cross(v, rim[0], rim[1], rim[2]) > 0)) return Error{kComplexHoleText};
  added.insert(added.end(), rim.begin(), rim.end());
  // The mesh changes only from here on, after every failing case has returned.
  tin.triangles.resize(used);
  tin.triangles.insert(tin.triangles.end(), added.begin(), added.end());
  return static_cast<uint32_t>(added.size() / 3);
}

// An edge used by exactly one face is on the boundary, so rims of holes are listed as well as the
// outer one. Each pair has its smaller index first, and the order of the list is unspecified
// because it follows the hash map.
std::vector<TinEdge> tin_boundary_edges(const Tin& tin) {
  std::unordered_map<uint64_t, uint32_t> count;
  for (size_t k = 0; k + 2 < tin.triangles.size(); k += 3) {
    const uint32_t* t = &tin.triangles[k];
    for (int j = 0; j < 3; ++j) ++count[edge_key(t[j], t[(j + 1) % 3])];
  }
  std::vector<TinEdge> out;
  for (const auto& [k, c] : count)
    if (c == 1) out.emplace_back(static_cast<uint32_t>(k >> 32), static_cast<uint32_t>(k));
  return out;
}

}  // namespace zelphar
