/*
 * Turns polygon meshes into quads of four 16-bit points for the store, and store points back into
 * meshes. IntoStore cuts large polygons, welds equal vertices, places and rounds them, and pairs
 * triangles into quads; when the quads exceed the point budget it simplifies the same triangles
 * repeatedly with a falling target. EncodeStoreModel lays the result out as a file, and FromStore
 * goes the other way, from points and object starts to named groups. WeldMesh has to run before
 * placing, because the placing code indexes vertices without checking them.
 */
#include "convert/convert_mesh.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <numbers>
#include <tuple>

#include "core/object_table.h"
#include "model/objects_file.h"
#include "services/numeric.h"

namespace orb {

namespace {

// Stands for a vertex without a new number yet, a triangle without a partner, and a corner whose
// index was out of range.
constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();
// Rounding moves a point by less than one, so a fit to one less stays within the radius.
constexpr double kFitMargin = 1.0;
// The axle direction given to converted objects: parallel to y, upright on the screen.
constexpr uint8_t kConvertedAxis = 2;
// Polygons larger than this are cut as a fan rather than by ear clipping.
constexpr size_t kEarClipLimit = 512;

Vec3 operator-(Vec3 a, Vec3 b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec3 operator+(Vec3 a, Vec3 b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec3 operator*(double s, Vec3 a) {
  return {s * a.x, s * a.y, s * a.z};
}
double Dot(Vec3 a, Vec3 b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec3 Cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Length(Vec3 a) {
  return std::sqrt(Dot(a, a));
}
bool Finite(Vec3 a) {
  return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z);
}
Vec3 ToVec(FilePoint p) {
  return {static_cast<double>(p.x), static_cast<double>(p.y), static_cast<double>(p.z)};
}

// ---- Triangulation ----

struct Point2 {
  double u = 0;
  double v = 0;
};

// Twice the signed area of a, b, c: positive when they turn counterclockwise, zero when they lie
// on a line. (0,0), (1,0), (0,1) gives 1.
double Cross2(Point2 a, Point2 b, Point2 c) {
  return (b.u - a.u) * (c.v - a.v) - (b.v - a.v) * (c.u - a.u);
}

// Needs a counterclockwise triangle. A point on an edge or a corner counts as inside.
bool InTriangle(Point2 p, Point2 a, Point2 b, Point2 c) {
  return Cross2(a, b, p) >= 0 && Cross2(b, c, p) >= 0 && Cross2(c, a, p) >= 0;
}

// ---- Placing meshes in the store ----

// How source coordinates become store coordinates.
struct Placement {
  bool turn = false;  // a half turn about x: y grows downwards, z away from the viewer
  double scale = 1;
  Vec3 from;
  Vec3 to;

  Vec3 Turned(Vec3 v) const { return turn ? Vec3{v.x, -v.y, -v.z} : v; }
  // The turn comes before the shift, so from must be measured in turned coordinates, as
  // MakePlacement does.
  Vec3 Apply(Vec3 v) const { return to + scale * (Turned(v) - from); }
};

// Centres the bounding box on kFitCentre and scales so that the farthest corner lies kFitMargin
// inside kFitRadius. One placement serves the whole list, which keeps the meshes in position
// relative to each other. The indices must be in range.
Placement MakePlacement(const std::vector<Mesh>& meshes, bool fit, bool turn) {
  Placement p;
  if (!fit) return p;
  p.turn = turn;
  constexpr double inf = std::numeric_limits<double>::infinity();
  Vec3 lo{inf, inf, inf};
  Vec3 hi{-inf, -inf, -inf};
  for (const Mesh& m : meshes) {
    for (const auto& face : m.faces) {
      // Going through the faces leaves vertices that no face uses out of the fit; a stray one
      // would shrink the model.
      for (uint32_t i : face) {
        const Vec3 v = p.Turned(m.vertices[i]);
        lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
        hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
      }
    }
  }
  p.from = 0.5 * (lo + hi);
  double reach = 0;
  for (const Mesh& m : meshes) {
    for (const auto& face : m.faces) {
      for (uint32_t i : face) reach = std::max(reach, Length(p.Turned(m.vertices[i]) - p.from));
    }
  }
  // If the corners all fall on one point the reach is 0, and a scale of 1 avoids dividing by it.
  p.scale = reach > 0 ? (kFitRadius - kFitMargin) / reach : 1.0;
  p.to = ToVec(kFitCentre);
  return p;
}

struct PairCandidate {
  double cosine = 0;
  size_t first = 0;   // the earlier triangle
  size_t second = 0;  // the later one
  std::array<uint32_t, 4> quad{};
};

// Not normalised: the length is twice the triangle's area, and zero marks a degenerate triangle.
Vec3 TriangleNormal(const std::vector<Vec3>& pos, const std::array<uint32_t, 3>& t) {
  return Cross(pos[t[1]] - pos[t[0]], pos[t[2]] - pos[t[0]]);
}

bool StrictlyConvex(const std::vector<Vec3>& pos, const std::array<uint32_t, 4>& q, Vec3 normal) {
  for (size_t i = 0; i < 4; ++i) {
    const Vec3 a = pos[q[i]];
    const Vec3 b = pos[q[(i + 1) % 4]];
    const Vec3 c = pos[q[(i + 2) % 4]];
    // Each corner has to turn the same way as the normal. A straight corner gives 0 and is refused
    // too, since such a quad would look like a triangle.
    if (Dot(Cross(b - a, c - b), normal) <= 0) return false;
  }
  return true;
}

// Pairs triangles that share an edge (in opposite directions), lie nearly in one
// plane and make a convex quad; the flattest pairs first.  partner[t] is the
// other triangle of t's pair or kNone; quads[t] the quad of a pair led by t.
void PairTriangles(const std::vector<Vec3>& pos, const std::vector<std::array<uint32_t, 3>>& tris,
                   std::vector<uint32_t>& partner, std::vector<std::array<uint32_t, 4>>& quads) {
  struct EdgeUse {
    uint32_t tri;
    uint32_t edge;  // corner where the edge starts
    bool forward;   // from the lower vertex number to the higher
  };
  // Keyed by the lower and then the higher vertex number, so both directions of an edge meet in
  // one list. More than two triangles may share an edge.
  std::map<std::pair<uint32_t, uint32_t>, std::vector<EdgeUse>> edges;
  for (uint32_t t = 0; t < tris.size(); ++t) {
    for (uint32_t e = 0; e < 3; ++e) {
      const uint32_t a = tris[t][e];
      const uint32_t b = tris[t][(e + 1) % 3];
      edges[{std::min(a, b), std::max(a, b)}].push_back({t, e, a < b});
    }
  }
  const double min_cosine = std::cos(kPairAngleDegrees * std::numbers::pi / 180.0);
  std::vector<PairCandidate> candidates;
  for (const auto& [key, uses] : edges) {
    for (size_t i = 0; i < uses.size(); ++i) {
      for (size_t j = i + 1; j < uses.size(); ++j) {
        // Neighbours with the same winding run through their common edge in opposite directions.
        // The same direction means that one of them faces the other way, and no quad can keep both
        // windings.
        if (uses[i].forward == uses[j].forward || uses[i].tri == uses[j].tri) continue;
        const EdgeUse& f = uses[i].tri < uses[j].tri ? uses[i] : uses[j];
        const EdgeUse& s = uses[i].tri < uses[j].tri ? uses[j] : uses[i];
        const auto& t = tris[f.tri];
        const auto& u = tris[s.tri];
        // The shared edge runs from p1 to p2, p0 is the earlier triangle's third corner and q the
        // later one's. For triangles (0,1,2) and (2,1,3) this gives p1=1, p2=2, p0=0 and q=3,
        // hence the quad 0,1,3,2 in the winding of the first.
        const uint32_t p1 = t[f.edge];
        const uint32_t p2 = t[(f.edge + 1) % 3];
        const uint32_t p0 = t[(f.edge + 2) % 3];
        const uint32_t q = u[(s.edge + 2) % 3];
        // Both triangles use the same three points, back to back, so there is no fourth corner.
        if (q == p0) continue;
        const Vec3 n1 = TriangleNormal(pos, t);
        const Vec3 n2 = TriangleNormal(pos, u);
        const double l1 = Length(n1);
        const double l2 = Length(n2);
        // A triangle without area has no direction, and the cosine would divide by zero.
        if (l1 == 0 || l2 == 0) continue;
        const double cosine = Dot(n1, n2) / (l1 * l2);
        if (cosine < min_cosine) continue;
        const std::array<uint32_t, 4> quad{p0, p1, q, p2};
        // The unit normals are added so that both triangles count alike, however different their
        // areas.
        if (!StrictlyConvex(pos, quad, (1 / l1) * n1 + (1 / l2) * n2)) continue;
        candidates.push_back({cosine, f.tri, s.tri, quad});
      }
    }
  }
  // Largest cosine first; equal ones go by triangle number, which keeps the result the same from
  // run to run.
  std::sort(candidates.begin(), candidates.end(), [](const PairCandidate& a, const PairCandidate& b) {
    return std::tie(b.cosine, a.first, a.second) < std::tie(a.cosine, b.first, b.second);
  });
  partner.assign(tris.size(), kNone);
  quads.assign(tris.size(), {});
  for (const PairCandidate& c : candidates) {
    // Greedy choice: a triangle taken by a flatter pair is gone for the later candidates.
    if (partner[c.first] != kNone || partner[c.second] != kNone) continue;
    partner[c.first] = static_cast<uint32_t>(c.second);
    partner[c.second] = static_cast<uint32_t>(c.first);
    // Stored under the earlier triangle alone, which is where PlaceMesh looks for it.
    quads[c.first] = c.quad;
  }
}

struct Layout {
  std::vector<StoreObject> objects;
  size_t quads_kept = 0;
  size_t paired = 0;
  size_t single = 0;
  size_t left_out = 0;
  // When set, placing stopped at that point and the other fields cover part of the model.
  std::string error;

  // Each face takes four store points whatever its kind, so this number is what IntoStore compares
  // with its budget.
  size_t Faces() const { return quads_kept + paired + single; }
};

std::string PointText(Vec3 v) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "(%.6g, %.6g, %.6g)", v.x, v.y, v.z);
  return buf;
}

// One mesh as store points: rounded, welded again at whole coordinates, its
// triangles paired, the rest repeating their third corner.
bool PlaceMesh(const Mesh& mesh, const Placement& placement, Layout& layout) {
  // The store point number of each source vertex, filled on first use by corner.
  std::vector<uint32_t> id(mesh.vertices.size(), kNone);
  std::vector<Vec3> pos;
  std::vector<FilePoint> points;
  std::map<std::tuple<int16_t, int16_t, int16_t>, uint32_t> seen;
  // Places a vertex when a face first needs it. A vertex without a face is never checked, so it
  // cannot make the model fail the 16-bit range.
  auto corner = [&](uint32_t i) -> bool {
    if (id[i] != kNone) return true;
    const Vec3 v = placement.Apply(mesh.vertices[i]);
    const double r[3] = {RoundHalfEven(v.x), RoundHalfEven(v.y), RoundHalfEven(v.z)};
    for (double c : r) {
      // Tested after rounding: 32767.4 passes as 32767, while 32767.6 becomes 32768 and is
      // refused. Written as a negation so that NaN fails as well.
      if (!(c >= -32768.0 && c <= 32767.0)) {
        layout.error = "the point " + PointText(mesh.vertices[i]) + " does not fit in 16 bits";
        return false;
      }
    }
    const FilePoint p{static_cast<int16_t>(r[0]), static_cast<int16_t>(r[1]), static_cast<int16_t>(r[2])};
    // Vertices that round to the same point share a number: x = 0.9 and x = 1.2 both become 1.
    // This lets triangles meet along an edge after rounding, which PairTriangles needs.
    auto [it, added] = seen.try_emplace({p.x, p.y, p.z}, static_cast<uint32_t>(points.size()));
    if (added) {
      points.push_back(p);
      // Pairing sees the rounded coordinates, so flatness and convexity are judged on the points
      // that get stored.
      pos.push_back(ToVec(p));
    }
    id[i] = it->second;
    return true;
  };

  // Faces in order; a triangle refers to its entry in tris.
  struct Face {
    std::array<uint32_t, 4> quad{};
    uint32_t tri = kNone;
  };
  std::vector<Face> faces;
  std::vector<std::array<uint32_t, 3>> tris;
  for (const auto& face : mesh.faces) {
    std::vector<uint32_t> c;
    std::vector<uint32_t> all;
    for (uint32_t i : face) {
      if (!corner(i)) return false;
      all.push_back(id[i]);
      // c holds the different corners, all the corners as given; rounding may have made some
      // equal.
      if (std::find(c.begin(), c.end(), id[i]) == c.end()) c.push_back(id[i]);
    }
    if (all.size() == 4 && c.size() >= 3) {
      // A face of four corners goes in as it is, a repeated corner too.
      faces.push_back({{all[0], all[1], all[2], all[3]}, kNone});
    } else if (c.size() == 3) {
      // The face remembers its triangle's number because the pairing is known only once the whole
      // mesh has been read.
      faces.push_back({{}, static_cast<uint32_t>(tris.size())});
      tris.push_back({c[0], c[1], c[2]});
    } else {
      ++layout.left_out;  // a face that rounding collapsed
    }
  }
  std::vector<uint32_t> partner;
  std::vector<std::array<uint32_t, 4>> paired_quads;
  PairTriangles(pos, tris, partner, paired_quads);

  StoreObject object;
  object.name = mesh.name;
  auto emit = [&](const std::array<uint32_t, 4>& q) {
    for (uint32_t k : q) object.points.push_back(points[k]);
  };
  // Output keeps the order of the source faces. A pair appears at the place of its earlier
  // triangle; the later one matches no branch below and adds nothing.
  for (const Face& f : faces) {
    if (f.tri == kNone) {
      emit(f.quad);
      ++layout.quads_kept;
    } else if (partner[f.tri] == kNone) {
      const auto& t = tris[f.tri];
      // A lone triangle fills its four slots by repeating the last corner.
      emit({t[0], t[1], t[2], t[2]});
      ++layout.single;
    } else if (partner[f.tri] > f.tri) {
      emit(paired_quads[f.tri]);
      ++layout.paired;
    }
  }
  // A mesh whose faces all collapsed gives no object, so there can be fewer objects than meshes.
  if (object.points.empty()) return true;
  FilePoint lo = object.points[0];
  FilePoint hi = lo;
  for (const FilePoint& p : object.points) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  // The sum is an int, so two large coordinates do not overflow: 30000 and 32000 give 31000.
  auto mid = [](int16_t a, int16_t b) { return static_cast<int16_t>(RoundHalfEven((a + b) / 2.0)); };
  // The axle goes through the middle of the object's box, taken over the points written for it.
  object.axle = {mid(lo.x, hi.x), mid(lo.y, hi.y), mid(lo.z, hi.z)};
  layout.objects.push_back(std::move(object));
  return true;
}

Layout Place(const std::vector<Mesh>& meshes, const Placement& placement) {
  Layout layout;
  for (const Mesh& m : meshes) {
    // Stops at the first mesh that does not fit; layout.error then tells why.
    if (!PlaceMesh(m, placement, layout)) break;
  }
  return layout;
}

// Every quad as two triangles (one when a corner repeats), for the simplifier.
Mesh ToTriangles(const Mesh& mesh) {
  Mesh out;
  out.name = mesh.name;
  out.vertices = mesh.vertices;
  for (const auto& face : mesh.faces) {
    const std::vector<uint32_t> f = DistinctCorners(face);
    // A fan from the first corner: 4,5,6,7 gives 4,5,6 and 4,6,7, while 4,5,6,6 gives 4,5,6 alone.
    for (size_t k = 1; k + 1 < f.size(); ++k) out.faces.push_back({f[0], f[k], f[k + 1]});
  }
  return out;
}

// The mesh cut down to about target triangles (at least one).
Mesh Simplify(const Mesh& mesh, size_t target) {
  if (mesh.faces.size() <= target) return mesh;
  std::vector<float> pos;
  pos.reserve(3 * mesh.vertices.size());
  for (const Vec3& v : mesh.vertices) {
    // The simplifier reads positions as floats. They steer its choices only; the result refers to
    // the original double vertices by index.
    pos.push_back(static_cast<float>(v.x));
    pos.push_back(static_cast<float>(v.y));
    pos.push_back(static_cast<float>(v.z));
  }
  std::vector<unsigned int> indices;
  for (const auto& f : mesh.faces) indices.insert(indices.end(), f.begin(), f.end());
  std::vector<unsigned int> out(indices.size());
  // The library counts indices, three for each triangle.
  const size_t target_indices = 3 * target;
  size_t n = meshopt_simplify(out.data(), indices.data(), indices.size(), pos.data(), mesh.vertices.size(),
                              3 * sizeof(float), target_indices, 1.0f, 0, nullptr);
  // The careful simplifier keeps the topology and may stop early; the sloppy one does not.
  if (n > target_indices + target_indices / 10 + 3) {
    // Reached when the first result is over the target by more than a tenth plus one triangle. For
    // 100 triangles the target is 300 indices, and up to 333, or 111 triangles, is accepted.
    n = meshopt_simplifySloppy(out.data(), indices.data(), indices.size(), pos.data(), mesh.vertices.size(),
                               3 * sizeof(float), target_indices, 1.0f, nullptr);
  }
  Mesh result;
  result.name = mesh.name;
  result.vertices = mesh.vertices;
  for (size_t k = 0; k + 2 < n; k += 3) result.faces.push_back({out[k], out[k + 1], out[k + 2]});
  // The simplifier may remove everything. One original triangle is kept so that the mesh does not
  // vanish.
  if (result.faces.empty()) result.faces.push_back(mesh.faces.front());
  // Welding also renumbers, which drops the vertices that no remaining face uses.
  return WeldMesh(result);
}

Mesh Merged(const MeshModel& model) {
  Mesh all;
  all.name = "model";
  for (const Mesh& m : model.meshes) {
    const auto base = static_cast<uint32_t>(all.vertices.size());
    all.vertices.insert(all.vertices.end(), m.vertices.begin(), m.vertices.end());
    for (const auto& f : m.faces) {
      std::vector<uint32_t> g;
      // An index beyond its own mesh becomes kNone. Adding base to it could hit a vertex of the
      // next mesh and turn a broken face into a wrong one; kNone stays out of range, so the face
      // is dropped later.
      for (uint32_t i : f) g.push_back(i < m.vertices.size() ? base + i : kNone);
      all.faces.push_back(std::move(g));
    }
  }
  return all;
}

// Faces of more than four corners as triangles.
Mesh SmallFaces(const Mesh& mesh) {
  Mesh out;
  out.name = mesh.name;
  out.vertices = mesh.vertices;
  for (const auto& f : mesh.faces) {
    if (f.size() <= 4) {
      out.faces.push_back(f);
      continue;
    }
    // Triangulate gives nothing for a polygon with an index out of range, so such a face
    // disappears at this step.
    for (const auto& t : Triangulate(mesh.vertices, f)) out.faces.push_back({t[0], t[1], t[2]});
  }
  return out;
}

StoreModel Finish(StoreModel r, Layout&& layout) {
  r.objects = std::move(layout.objects);
  r.quads_kept = layout.quads_kept;
  r.paired = layout.paired;
  r.single = layout.single;
  // Added rather than assigned: r already counts the faces that welding dropped before the layout
  // was made.
  r.left_out += layout.left_out;
  return r;
}

}  // namespace

// Keeps the first appearance of each corner, in order: 3,5,3,7 becomes 3,5,7.
std::vector<uint32_t> DistinctCorners(const std::vector<uint32_t>& face) {
  std::vector<uint32_t> out;
  for (uint32_t i : face) {
    if (std::find(out.begin(), out.end(), i) == out.end()) out.push_back(i);
  }
  return out;
}

size_t FaceCount(const MeshModel& model) {
  size_t n = 0;
  for (const Mesh& m : model.meshes) n += m.faces.size();
  return n;
}

// Clips ears one at a time and finishes with a fan, giving n - 2 triangles in the polygon's
// winding. Fewer than three corners, or an index out of range, give an empty list.
std::vector<std::array<uint32_t, 3>> Triangulate(const std::vector<Vec3>& vertices,
                                                 const std::vector<uint32_t>& polygon) {
  std::vector<std::array<uint32_t, 3>> out;
  const size_t n = polygon.size();
  if (n < 3) return out;
  for (uint32_t i : polygon) {
    if (i >= vertices.size()) return out;
  }
  // Holds positions in the polygon, not vertex numbers, so a vertex that the outline visits twice
  // stays two separate corners.
  std::vector<size_t> left(n);
  for (size_t k = 0; k < n; ++k) left[k] = k;
  if (n <= kEarClipLimit) {
    // Newell's normal; the polygon is laid into the plane of its largest component.
    Vec3 normal;
    // Summing over the edges gives the right direction for concave outlines too, where a single
    // corner could point the wrong way.
    for (size_t k = 0; k < n; ++k) {
      const Vec3 a = vertices[polygon[k]];
      const Vec3 b = vertices[polygon[(k + 1) % n]];
      normal = normal + Vec3{(a.y - b.y) * (a.z + b.z), (a.z - b.z) * (a.x + b.x), (a.x - b.x) * (a.y + b.y)};
    }
    const double ax = std::abs(normal.x);
    const double ay = std::abs(normal.y);
    const double az = std::abs(normal.z);
    std::vector<Point2> flat(n);
    for (size_t k = 0; k < n; ++k) {
      const Vec3 v = vertices[polygon[k]];
      // Dropping the largest component avoids flattening the polygon to a line. One axis is
      // mirrored when that component is negative, so the outline runs counterclockwise in the
      // plane, as the ear tests below expect.
      if (az >= ax && az >= ay) {
        flat[k] = {normal.z >= 0 ? v.x : -v.x, v.y};
      } else if (ax >= ay) {
        flat[k] = {normal.x >= 0 ? v.y : -v.y, v.z};
      } else {
        flat[k] = {normal.y >= 0 ? v.z : -v.z, v.x};
      }
    }
    // Each round removes one corner. A pentagon loses two ears, and its last three corners go to
    // the fan below.
    while (left.size() > 3) {
      bool clipped = false;
      for (size_t k = 0; k < left.size() && !clipped; ++k) {
        const size_t a = left[(k + left.size() - 1) % left.size()];
        const size_t b = left[k];
        const size_t c = left[(k + 1) % left.size()];
        // A corner that bends inwards or lies on a straight line is no ear.
        if (Cross2(flat[a], flat[b], flat[c]) <= 0) continue;
        bool empty = true;
        for (size_t other : left) {
          if (other == a || other == b || other == c) continue;
          // Another corner inside or on the border means that cutting here could cross the
          // outline.
          if (InTriangle(flat[other], flat[a], flat[b], flat[c])) {
            empty = false;
            break;
          }
        }
        if (!empty) continue;
        out.push_back({polygon[a], polygon[b], polygon[c]});
        left.erase(left.begin() + static_cast<std::ptrdiff_t>(k));
        // Ends the scan, because the erase has shifted the positions; the next round starts again
        // from the first corner.
        clipped = true;
      }
      // No ear is found in some outlines that cross themselves or have no area. The fan takes the
      // remaining corners, and the loop ends.
      if (!clipped) break;
    }
  }
  // Covers the last three corners, a polygon where clipping got stuck, and one above
  // kEarClipLimit, which arrives here whole.
  for (size_t k = 1; k + 1 < left.size(); ++k)
    out.push_back({polygon[left[0]], polygon[left[k]], polygon[left[k + 1]]});
  return out;
}

// Merges vertices with exactly equal coordinates and numbers them by first use, so vertices that
// no face names drop out. A face with a bad corner or fewer than three different ones is left out,
// and counted if dropped is given.
Mesh WeldMesh(const Mesh& mesh, size_t* dropped) {
  Mesh out;
  out.name = mesh.name;
  std::map<std::tuple<double, double, double>, uint32_t> ids;
  std::vector<uint32_t> remap(mesh.vertices.size(), kNone);
  for (const auto& face : mesh.faces) {
    std::vector<uint32_t> corners;
    std::vector<uint32_t> all;
    bool bad = false;
    for (uint32_t i : face) {
      // Checked before the coordinates become a map key: NaN has no order, and the map relies on
      // one.
      if (i >= mesh.vertices.size() || !Finite(mesh.vertices[i])) {
        bad = true;
        break;
      }
      if (remap[i] == kNone) {
        const Vec3 v = mesh.vertices[i];
        auto [it, added] = ids.try_emplace({v.x, v.y, v.z}, static_cast<uint32_t>(out.vertices.size()));
        if (added) out.vertices.push_back(v);
        remap[i] = it->second;
      }
      all.push_back(remap[i]);
      if (std::find(corners.begin(), corners.end(), remap[i]) == corners.end()) corners.push_back(remap[i]);
    }
    if (bad || corners.size() < 3) {
      if (dropped != nullptr) ++*dropped;
      continue;
    }
    // A face of four keeps its repeated corner, the form in which the store holds a triangle.
    // Other sizes lose their repeats.
    out.faces.push_back(all.size() == 4 ? std::move(all) : std::move(corners));
  }
  return out;
}

// Tries the model as it is first and simplifies only when it needs more points than allowed. Each
// way out without a result sets error.
StoreModel IntoStore(const MeshModel& model, const StoreOptions& options) {
  StoreModel r;
  r.faces_before = FaceCount(model);
  auto stage = [&options](const char* name) {
    if (options.stage) options.stage(name);
  };
  stage("pairing");
  std::vector<Mesh> meshes;
  if (options.objects) {
    for (const Mesh& m : model.meshes) meshes.push_back(WeldMesh(SmallFaces(m), &r.left_out));
  } else {
    // Without objects the meshes become one before welding, so triangles from different meshes can
    // share vertices and form pairs.
    meshes.push_back(WeldMesh(SmallFaces(Merged(model)), &r.left_out));
  }
  // Meshes without faces go before the counts below, or they would use up places in the object
  // table.
  std::erase_if(meshes, [](const Mesh& m) { return m.faces.empty(); });
  if (meshes.empty()) {
    r.error = "it holds no faces";
    return r;
  }
  // Faces that fit, at four points each: 1003 points hold 250. A negative limit counts as 0.
  const size_t budget = static_cast<size_t>(std::max(options.max_points, 0)) / 4;
  if (options.objects && meshes.size() > kMaxObjects) {
    r.error = "its " + std::to_string(meshes.size()) + " meshes are more than the " +
              std::to_string(kMaxObjects) + " objects the table holds";
    return r;
  }
  // Simplifying keeps at least one triangle of each mesh, so more objects than faces could never
  // fit.
  if (options.objects && meshes.size() > budget) {
    r.error = "its " + std::to_string(meshes.size()) + " objects need at least one face each, more than " +
              std::to_string(options.max_points) + " points hold";
    return r;
  }
  // A model already in screen axes must not be turned a second time.
  const bool turn = !model.screen_axes;
  Layout layout = Place(meshes, MakePlacement(meshes, options.fit, turn));
  if (!layout.error.empty()) {
    r.error = layout.error;
    return r;
  }
  if (layout.Faces() == 0) {
    r.error = "no face is left once its corners are rounded";
    return r;
  }
  if (layout.Faces() <= budget) return Finish(std::move(r), std::move(layout));
  if (options.exact) {
    r.error = "it needs " + std::to_string(4 * layout.Faces()) + " points, more than " +
              std::to_string(options.max_points) + ", and --exact keeps it from being simplified";
    return r;
  }

  stage("simplifying");
  std::vector<Mesh> tris;
  size_t total = 0;
  for (const Mesh& m : meshes) {
    tris.push_back(ToTriangles(m));
    total += tris.back().faces.size();
  }
  // Aim at two triangles a quad, then closer as the pairing shows what it gives.
  double target = std::min(static_cast<double>(total), 2.0 * static_cast<double>(budget));
  // Each attempt starts from the full triangles rather than the last result, so errors do not add
  // up. A budget of 0 makes the target 0, skips the loop and ends in the error below.
  for (int attempt = 0; attempt < 32 && target >= 1; ++attempt) {
    std::vector<Mesh> simple;
    for (const Mesh& m : tris) {
      // Meshes shrink in proportion: 300 and 100 triangles with a target of 200 get 150 and 50.
      const double share = static_cast<double>(m.faces.size()) * target / static_cast<double>(total);
      simple.push_back(Simplify(m, std::max<size_t>(1, static_cast<size_t>(share))));
    }
    // The fit is computed anew, since simplifying can remove the outermost corners.
    Layout attempt_layout = Place(simple, MakePlacement(simple, options.fit, turn));
    if (!attempt_layout.error.empty()) {
      r.error = attempt_layout.error;
      return r;
    }
    if (attempt_layout.Faces() <= budget) {
      r.simplified = true;
      return Finish(std::move(r), std::move(attempt_layout));
    }
    const double ratio = static_cast<double>(budget) / static_cast<double>(attempt_layout.Faces());
    // With a budget of 250, a target of 500 that gave 300 faces becomes floor(500 * 250 / 300 *
    // 0.98) = 408. The first term makes the target fall by at least one each time.
    target = std::min(target - 1, std::floor(target * ratio * 0.98));
  }
  r.error = "it cannot be simplified to fit in " + std::to_string(options.max_points) + " points";
  return r;
}

Bytes EncodeStoreModel(const StoreModel& store, bool objects_file) {
  std::vector<FilePoint> points;
  std::vector<StoredObject> objects;
  for (const StoreObject& o : store.objects) {
    // An object's start is the number of its first point, counted from 1: after an object of four
    // points the next starts at 5. The point count plus one must fit in a signed 16-bit number.
    objects.push_back(
        {static_cast<uint16_t>(points.size() + 1), o.axle.x, o.axle.y, o.axle.z, kConvertedAxis});
    points.insert(points.end(), o.points.begin(), o.points.end());
  }
  // A main file carries the points alone; axles and starts go into an objects file. Names are
  // written to neither.
  if (!objects_file) return EncodeMainFile(points);
  return EncodeObjectsFile(static_cast<int16_t>(points.size() + 1), objects, points);
}

void TurnToFileAxes(MeshModel& model) {
  // The flag makes a second call harmless; turning twice would bring the screen axes back.
  if (!model.screen_axes) return;
  // Flipping two axes is a rotation, not a mirror image, so the faces keep their winding and the
  // corner order stays.
  for (Mesh& m : model.meshes) {
    // 0 - v rather than -v: no negative zeros in the file.
    for (Vec3& v : m.vertices) v = {v.x, 0.0 - v.y, 0.0 - v.z};
  }
  model.screen_axes = false;
}

StoreFaces FromStore(const std::vector<FilePoint>& points, const std::vector<uint16_t>& starts) {
  StoreFaces r;
  r.model.screen_axes = true;
  // Points left over after the last full quad are counted in loose and not read.
  const size_t quads = points.size() / 4;
  r.loose = points.size() % 4;
  // Slots count from 1, so this is one past the last point.
  const size_t end_of_model = points.size() + 1;
  // Group 0 holds the quads outside every object; group k object k.
  auto owner = [&](size_t slot) -> size_t {
    // An object reaches to the next one's start, the last to the end of the model. With 12 points
    // and starts 1 and 9, slots 1 and 5 belong to object 1 and slot 9 to object 2.
    for (size_t k = 0; k < starts.size(); ++k) {
      const size_t end =
          k + 1 < starts.size() ? std::clamp<size_t>(starts[k + 1], 1, end_of_model) : end_of_model;
      if (starts[k] <= slot && slot < end) return k + 1;
    }
    return 0;
  };
  std::vector<Mesh> groups(starts.size() + 1);
  // One map for each group, so groups do not share vertices even where their points coincide.
  std::vector<std::map<std::tuple<int16_t, int16_t, int16_t>, uint32_t>> ids(groups.size());
  groups[0].name = "model";
  for (size_t k = 1; k < groups.size(); ++k) groups[k].name = "object_" + std::to_string(k);
  for (size_t q = 0; q < quads; ++q) {
    // The first corner decides for the whole quad.
    const size_t g = owner(4 * q + 1);
    Mesh& m = groups[g];
    std::vector<uint32_t> corners;
    std::vector<uint32_t> all;
    for (size_t c = 0; c < 4; ++c) {
      const FilePoint p = points[4 * q + c];
      auto [it, added] = ids[g].try_emplace({p.x, p.y, p.z}, static_cast<uint32_t>(m.vertices.size()));
      if (added) m.vertices.push_back(ToVec(p));
      all.push_back(it->second);
      if (std::find(corners.begin(), corners.end(), it->second) == corners.end())
        corners.push_back(it->second);
    }
    // Four different corners make a quad, three a triangle; with fewer there is no area, and the
    // face is left out.
    if (corners.size() == 4) {
      ++r.quads;
    } else if (corners.size() == 3) {
      ++r.triangles;
    } else {
      ++r.left_out;
      continue;
    }
    // A quad whose corners repeat keeps its four, so that it comes back as it is.
    m.faces.push_back(std::move(all));
  }
  for (Mesh& m : groups) {
    // Empty groups are skipped but the names keep their numbers, so object_3 may follow object_1.
    // The vertices are already unique; welding drops those that came from left-out quads alone.
    if (!m.faces.empty()) r.model.meshes.push_back(WeldMesh(m));
  }
  return r;
}

}  // namespace orb
