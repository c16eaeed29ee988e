#include "convert/convert_mesh.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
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

// Adds corner i to the n distinct corners of c unless it is one of them.
void AddDistinct(std::array<uint32_t, 4>& c, size_t& n, uint32_t i) {
  const auto end = c.begin() + static_cast<std::ptrdiff_t>(n);
  if (std::find(c.begin(), end, i) == end) c[n++] = i;
}

// ---- Hashing ----

uint64_t Mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

// The same hash for 0 and -0, which weld: each coordinate's bits times an odd
// constant of its own, mixed once.
uint64_t HashPosition(Vec3 v) {
  const double c[3] = {v.x + 0.0, v.y + 0.0, v.z + 0.0};
  uint64_t bits[3] = {};
  std::memcpy(bits, c, sizeof bits);
  return Mix(bits[0] * 0x9e3779b97f4a7c15ULL ^ bits[1] * 0xc2b2ae3d27d4eb4fULL ^
             bits[2] * 0x165667b19e3779f9ULL);
}

// Whole store points welded, by a table keyed by the packed coordinates.
class PointWelder {
 public:
  explicit PointWelder(std::vector<FilePoint>& points) : points_(points) {}
  uint32_t Point(FilePoint p) {
    const uint32_t id = table_.Find(Mix(Key(p)), points_.size(), [&](uint32_t i) {
      const FilePoint& q = points_[i];
      return q.x == p.x && q.y == p.y && q.z == p.z;
    });
    if (id == points_.size()) points_.push_back(p);
    return id;
  }

 private:
  static uint64_t Key(FilePoint p) {
    return static_cast<uint64_t>(static_cast<uint16_t>(p.x)) |
           static_cast<uint64_t>(static_cast<uint16_t>(p.y)) << 16 |
           static_cast<uint64_t>(static_cast<uint16_t>(p.z)) << 32;
  }
  std::vector<FilePoint>& points_;
  IdTable table_;
};

// ---- Placing meshes in the store ----

// How source coordinates become store coordinates.
struct Placement {
  bool turn = false;  // into the store's axes: y grows downwards, z away from the viewer
  bool z_up = false;  // from z up and y away (a quarter turn about x), else from y up (a half turn)
  double scale = 1;
  Vec3 from;
  Vec3 to;

  Vec3 Turned(Vec3 v) const {
    if (!turn) return v;
    return z_up ? Vec3{v.x, -v.z, v.y} : Vec3{v.x, -v.y, -v.z};
  }
  Vec3 Apply(Vec3 v) const { return to + scale * (Turned(v) - from); }
};

Placement MakePlacement(const std::vector<WeldedMesh>& meshes, bool fit, bool turn, bool z_up) {
  Placement p;
  if (!fit) return p;
  p.turn = turn;
  p.z_up = z_up;
  // The vertices that faces use, each looked at once and in order.
  std::vector<std::vector<bool>> used(meshes.size());
  for (size_t k = 0; k < meshes.size(); ++k) {
    used[k].assign(meshes[k].vertices.size(), false);
    for (const auto& face : meshes[k].faces) {
      for (uint32_t i : face) {
        if (i != kNoCorner) used[k][i] = true;
      }
    }
  }
  constexpr double inf = std::numeric_limits<double>::infinity();
  Vec3 lo{inf, inf, inf};
  Vec3 hi{-inf, -inf, -inf};
  for (size_t k = 0; k < meshes.size(); ++k) {
    for (size_t i = 0; i < used[k].size(); ++i) {
      if (!used[k][i]) continue;
      const Vec3 v = p.Turned(meshes[k].vertices[i]);
      lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
      hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
    }
  }
  p.from = 0.5 * (lo + hi);
  double reach = 0;
  for (size_t k = 0; k < meshes.size(); ++k) {
    for (size_t i = 0; i < used[k].size(); ++i) {
      if (used[k][i]) reach = std::max(reach, Length(p.Turned(meshes[k].vertices[i]) - p.from));
    }
  }
  p.scale = reach > 0 ? (kFitRadius - kFitMargin) / reach : 1.0;
  p.to = ToVec(kFitCentre);
  return p;
}

struct PairCandidate {
  double cosine = 0;
  uint32_t first = 0;   // the earlier triangle
  uint32_t second = 0;  // the later one
  std::array<uint32_t, 4> quad{};
};

bool Better(const PairCandidate& a, const PairCandidate& b) {
  return std::tie(b.cosine, a.first, a.second) < std::tie(a.cosine, b.first, b.second);
}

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

// Of the triangles on one edge, each is looked at with the next this many (in
// the order of the faces): a file that puts thousands on one edge costs no
// more than a few times as many triangles elsewhere.
constexpr size_t kEdgeUsesLooked = 8;

// Pairs triangles that share an edge (in opposite directions), lie nearly in one
// plane and make a convex quad; the flattest pairs first.  The edges are found
// by sorting their keys, so that the work grows as the triangles do.  partner[t] is the other triangle of t's
// pair or kNone; quads[t] the quad of a pair led by t.
void PairTriangles(const std::vector<Vec3>& pos, const std::vector<std::array<uint32_t, 3>>& tris,
                   std::vector<uint32_t>& partner, std::vector<std::array<uint32_t, 4>>& quads) {
  struct EdgeUse {
    uint64_t key;   // lower vertex number, higher one
    uint32_t slot;  // 3 * triangle + the corner where the edge starts
    bool forward;   // from the lower vertex number to the higher
  };
  std::vector<EdgeUse> uses;
  uses.reserve(3 * tris.size());
  for (uint32_t t = 0; t < tris.size(); ++t) {
    for (uint32_t e = 0; e < 3; ++e) {
      const uint32_t a = tris[t][e];
      const uint32_t b = tris[t][(e + 1) % 3];
      const uint64_t key = static_cast<uint64_t>(std::min(a, b)) << 32 | std::max(a, b);
      uses.push_back({key, 3 * t + e, a < b});
    }
  }
  std::sort(uses.begin(), uses.end(), [](const EdgeUse& a, const EdgeUse& b) {
    return std::tie(a.key, a.slot) < std::tie(b.key, b.slot);
  });
  const double min_cosine = std::cos(kPairAngleDegrees * std::numbers::pi / 180.0);
  std::vector<PairCandidate> candidates;
  for (size_t begin = 0; begin < uses.size();) {
    size_t end = begin + 1;
    while (end < uses.size() && uses[end].key == uses[begin].key) ++end;
    for (size_t i = begin; i < end; ++i) {
      for (size_t j = i + 1; j < std::min(end, i + 1 + kEdgeUsesLooked); ++j) {
        const uint32_t ti = uses[i].slot / 3;
        const uint32_t tj = uses[j].slot / 3;
        if (uses[i].forward == uses[j].forward || ti == tj) continue;
        const EdgeUse& f = ti < tj ? uses[i] : uses[j];
        const EdgeUse& s = ti < tj ? uses[j] : uses[i];
        const uint32_t fe = f.slot % 3;
        const uint32_t se = s.slot % 3;
        const auto& t = tris[f.slot / 3];
        const auto& u = tris[s.slot / 3];
        const uint32_t p1 = t[fe];
        const uint32_t p2 = t[(fe + 1) % 3];
        const uint32_t p0 = t[(fe + 2) % 3];
        const uint32_t q = u[(se + 2) % 3];
        if (q == p0) continue;
        const Vec3 n1 = TriangleNormal(pos, t);
        const Vec3 n2 = TriangleNormal(pos, u);
        const double l1 = Length(n1);
        const double l2 = Length(n2);
        if (l1 == 0 || l2 == 0) continue;
        const double cosine = Dot(n1, n2) / (l1 * l2);
        if (cosine < min_cosine) continue;
        const std::array<uint32_t, 4> quad{p0, p1, q, p2};
        if (!StrictlyConvex(pos, quad, (1 / l1) * n1 + (1 / l2) * n2)) continue;
        candidates.push_back({cosine, f.slot / 3, s.slot / 3, quad});
      }
    }
    begin = end;
  }
  std::stable_sort(candidates.begin(), candidates.end(), Better);
  partner.assign(tris.size(), kNone);
  quads.assign(tris.size(), {});
  for (const PairCandidate& c : candidates) {
    if (partner[c.first] != kNone || partner[c.second] != kNone) continue;
    partner[c.first] = c.second;
    partner[c.second] = c.first;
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

// One mesh rounded to store points and welded again at whole coordinates: its
// quads as given and its triangles, in the order of its faces.
struct Rounded {
  std::string name;
  std::vector<FilePoint> points;
  std::vector<Vec3> pos;
  // Faces in order; a triangle refers to its entry in tris.
  struct Face {
    std::array<uint32_t, 4> quad{};
    uint32_t tri = kNone;
  };
  std::vector<Face> faces;
  std::vector<std::array<uint32_t, 3>> tris;
  size_t quads = 0;
};

// Past `room` faces (quads and pairs of triangles) the mesh cannot fit, and the
// rest of its corners are only checked.
bool RoundMesh(const WeldedMesh& mesh, const Placement& placement, Rounded& out, Layout& layout,
               size_t room) {
  out.name = mesh.name;
  std::vector<uint32_t> id(mesh.vertices.size(), kNone);
  PointWelder welder(out.points);
  bool over = false;
  auto corner = [&](uint32_t i) -> bool {
    if (id[i] != kNone) return true;
    const Vec3 v = placement.Apply(mesh.vertices[i]);
    const double r[3] = {RoundHalfEven(v.x), RoundHalfEven(v.y), RoundHalfEven(v.z)};
    for (double c : r) {
      if (!(c >= -32768.0 && c <= 32767.0)) {
        layout.error = "the point " + PointText(mesh.vertices[i]) + " does not fit in 16 bits";
        return false;
      }
    }
    id[i] = over ? 0
                 : welder.Point(
                       {static_cast<int16_t>(r[0]), static_cast<int16_t>(r[1]), static_cast<int16_t>(r[2])});
    return true;
  };
  out.faces.reserve(mesh.faces.size() / 2 <= room ? mesh.faces.size() : 2 * room + 2);
  for (const auto& face : mesh.faces) {
    if (over) {
      for (uint32_t i : face) {
        if (i != kNoCorner && !corner(i)) return false;
      }
      continue;
    }
    std::array<uint32_t, 4> all{};
    std::array<uint32_t, 4> c{};
    size_t n = 0;
    size_t distinct = 0;
    for (uint32_t i : face) {
      if (i == kNoCorner) continue;
      if (!corner(i)) return false;
      all[n++] = id[i];
      AddDistinct(c, distinct, id[i]);
    }
    if (n == 4 && distinct >= 3) {
      // A face of four corners goes in as it is, a repeated corner too.
      out.faces.push_back({all, kNone});
      ++out.quads;
    } else if (distinct == 3) {
      out.faces.push_back({{}, static_cast<uint32_t>(out.tris.size())});
      out.tris.push_back({c[0], c[1], c[2]});
    } else {
      ++layout.left_out;  // a face that rounding collapsed
    }
    over = out.quads + (out.tris.size() + 1) / 2 > room;
  }
  out.pos.reserve(out.points.size());
  for (const FilePoint& p : out.points) out.pos.push_back(ToVec(p));
  return true;
}

// The rounded mesh as a store object: its triangles paired, the rest repeating
// their third corner.
void PlaceMesh(const Rounded& mesh, Layout& layout) {
  std::vector<uint32_t> partner;
  std::vector<std::array<uint32_t, 4>> paired_quads;
  PairTriangles(mesh.pos, mesh.tris, partner, paired_quads);

  StoreObject object;
  object.name = mesh.name;
  auto emit = [&](const std::array<uint32_t, 4>& q) {
    for (uint32_t k : q) object.points.push_back(mesh.points[k]);
  };
  for (const Rounded::Face& f : mesh.faces) {
    if (f.tri == kNone) {
      emit(f.quad);
      ++layout.quads_kept;
    } else if (partner[f.tri] == kNone) {
      const auto& t = mesh.tris[f.tri];
      emit({t[0], t[1], t[2], t[2]});
      ++layout.single;
    } else if (partner[f.tri] > f.tri) {
      emit(paired_quads[f.tri]);
      ++layout.paired;
    }
  }
  if (object.points.empty()) return;
  FilePoint lo = object.points[0];
  FilePoint hi = lo;
  for (const FilePoint& p : object.points) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  auto mid = [](int16_t a, int16_t b) { return static_cast<int16_t>(RoundHalfEven((a + b) / 2.0)); };
  object.axle = {mid(lo.x, hi.x), mid(lo.y, hi.y), mid(lo.z, hi.z)};
  layout.objects.push_back(std::move(object));
}

// The meshes in the store.  Unless exact, a layout that cannot fit in budget
// faces (two triangles a quad at best) is only counted, not paired, and only
// until it is past the budget: its faces are then a lower bound.
Layout Place(const std::vector<WeldedMesh>& meshes, const Placement& placement, size_t budget, bool exact) {
  Layout layout;
  std::vector<Rounded> rounded(meshes.size());
  size_t least = 0;
  for (size_t k = 0; k < meshes.size(); ++k) {
    const size_t room = exact ? std::numeric_limits<size_t>::max() : budget - std::min(least, budget);
    if (!RoundMesh(meshes[k], placement, rounded[k], layout, room)) return layout;
    least += rounded[k].quads + (rounded[k].tris.size() + 1) / 2;
  }
  if (!exact && least > budget) {
    layout.quads_kept = least;
    return layout;
  }
  for (const Rounded& r : rounded) PlaceMesh(r, layout);
  return layout;
}

// Every face as triangles (one when a corner repeats), for the simplifier;
// with once, a triangle that repeats an earlier one (the same corners, the
// same way round) is given once, since the careful simplifier's work grows
// with the square of the triangles on one edge.
std::vector<unsigned int> TriangleIndices(const WeldedMesh& mesh, bool once = true) {
  std::vector<unsigned int> out;
  out.reserve(3 * mesh.faces.size());
  IdTable table;
  // The triangle turned so that its least corner comes first.
  auto key = [](uint32_t a, uint32_t b, uint32_t c) {
    if (b < a && b < c) return std::array<uint32_t, 3>{b, c, a};
    if (c < a && c < b) return std::array<uint32_t, 3>{c, a, b};
    return std::array<uint32_t, 3>{a, b, c};
  };
  auto key_of = [&](uint32_t t) { return key(out[3 * t], out[3 * t + 1], out[3 * t + 2]); };
  auto hash = [](const std::array<uint32_t, 3>& t) { return Mix(Mix(Mix(t[0]) ^ t[1]) ^ t[2]); };
  auto add = [&](uint32_t a, uint32_t b, uint32_t c) {
    const std::array<uint32_t, 3> k = key(a, b, c);
    const size_t count = out.size() / 3;
    const uint32_t t = table.Find(hash(k), count, [&](uint32_t u) { return key_of(u) == k; });
    if (t == count) out.insert(out.end(), {a, b, c});
  };
  for (const auto& face : mesh.faces) {
    std::array<uint32_t, 4> f{};
    size_t n = 0;
    for (uint32_t i : face) {
      if (i != kNoCorner) AddDistinct(f, n, i);
    }
    for (size_t k = 1; k + 1 < n; ++k) {
      if (once) {
        add(f[0], f[k], f[k + 1]);
      } else {
        out.insert(out.end(), {f[0], f[k], f[k + 1]});
      }
    }
  }
  return out;
}

std::vector<float> FloatPositions(const WeldedMesh& mesh) {
  std::vector<float> pos;
  pos.reserve(3 * mesh.vertices.size());
  for (const Vec3& v : mesh.vertices) {
    pos.push_back(static_cast<float>(v.x));
    pos.push_back(static_cast<float>(v.y));
    pos.push_back(static_cast<float>(v.z));
  }
  return pos;
}

// The triangles out[0, n) of the mesh's vertices as a mesh of their own.
WeldedMesh WeldTriangles(const WeldedMesh& mesh, const std::vector<unsigned int>& out, size_t n) {
  WeldedMesh result;
  result.name = mesh.name;
  MeshWelder welder(result);
  for (size_t k = 0; k + 2 < n; k += 3) {
    const uint32_t c[3] = {welder.Vertex(mesh.vertices[out[k]]), welder.Vertex(mesh.vertices[out[k + 1]]),
                           welder.Vertex(mesh.vertices[out[k + 2]])};
    welder.Face(c, 3);
  }
  return result;
}

// Meshes of more triangles than this (a repeated one counted) are first cut
// coarsely, by the fast simplifier, which merges vertices on a grid, to about
// kCoarseTo, so that the careful simplifier's attempts start from that: its
// work grows with the triangles it is given, and past this it is most of a
// conversion's time.  Below kCoarseTo the fast cut loses small parts.
constexpr size_t kCoarseAbove = 1 << 15;
constexpr size_t kCoarseTo = 1 << 14;

// The triangles of the faces, a triangle that repeats another counted too.
size_t TriangleCount(const WeldedMesh& mesh) {
  size_t n = 0;
  for (const auto& face : mesh.faces) {
    std::array<uint32_t, 4> f{};
    size_t d = 0;
    for (uint32_t i : face) {
      if (i != kNoCorner) AddDistinct(f, d, i);
    }
    if (d >= 3) n += d - 2;
  }
  return n;
}

void CutCoarsely(WeldedMesh& mesh, std::vector<unsigned int>& indices) {
  const std::vector<float> pos = FloatPositions(mesh);
  std::vector<unsigned int> out(indices.size());
  const size_t n =
      meshopt_simplifySloppy(out.data(), indices.data(), indices.size(), pos.data(), mesh.vertices.size(),
                             3 * sizeof(float), 3 * kCoarseTo, 1.0f, nullptr);
  // Nothing left: it found no grid between too many and none.
  if (n >= 3) mesh = WeldTriangles(mesh, out, n);
  indices = TriangleIndices(mesh);
}

// The careful simplifier's work grows with the square of the triangles around one
// vertex (a polygon fanned from one corner, thousands of triangles on one edge): a mesh
// with a vertex more crowded than this is cut by the fast simplifier alone.
constexpr size_t kCrowdedVertex = 1024;

bool HasCrowdedVertex(const std::vector<unsigned int>& indices, size_t vertices) {
  std::vector<uint32_t> around(vertices, 0);
  for (const unsigned int i : indices) {
    if (i < vertices && ++around[i] > kCrowdedVertex) return true;
  }
  return false;
}

// The mesh (its triangles given) cut down to about target triangles (at least one);
// by the fast simplifier alone unless careful.
WeldedMesh Simplify(const WeldedMesh& mesh, const std::vector<unsigned int>& indices, size_t target,
                    bool careful) {
  std::vector<unsigned int> out;
  size_t n = indices.size();
  if (n / 3 <= target) {
    out = indices;
  } else {
    const std::vector<float> pos = FloatPositions(mesh);
    out.resize(indices.size());
    const size_t target_indices = 3 * target;
    if (careful) {
      n = meshopt_simplify(out.data(), indices.data(), indices.size(), pos.data(), mesh.vertices.size(),
                           3 * sizeof(float), target_indices, 1.0f, 0, nullptr);
    }
    // The careful simplifier keeps the topology and may stop early; the sloppy one does not.
    if (!careful || n > target_indices + target_indices / 10 + 3) {
      n = meshopt_simplifySloppy(out.data(), indices.data(), indices.size(), pos.data(), mesh.vertices.size(),
                                 3 * sizeof(float), target_indices, 1.0f, nullptr);
    }
    if (n < 3) {
      out.assign(indices.begin(), indices.begin() + 3);
      n = 3;
    }
  }
  return WeldTriangles(mesh, out, n);
}

// The faces of a mesh into the welder: larger polygons cut into triangles;
// faces with a corner out of range or not finite dropped and counted.
void WeldFaces(const Mesh& mesh, MeshWelder& welder, size_t& dropped) {
  std::vector<uint32_t> remap(mesh.vertices.size(), kNone);
  auto weld = [&](const uint32_t* face, size_t n) {
    uint32_t corners[4];
    for (size_t k = 0; k < n; ++k) {
      const uint32_t i = face[k];
      if (i >= mesh.vertices.size() || !Finite(mesh.vertices[i])) {
        ++dropped;
        return;
      }
      if (remap[i] == kNone) remap[i] = welder.Vertex(mesh.vertices[i]);
      corners[k] = remap[i];
    }
    if (!welder.Face(corners, n)) ++dropped;
  };
  for (const auto& face : mesh.faces) {
    if (face.size() <= 4) {
      weld(face.data(), face.size());
      continue;
    }
    for (const auto& t : Triangulate(mesh.vertices, face)) weld(t.data(), 3);
  }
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

StoreModel IntoWelded(std::vector<WeldedMesh> meshes, size_t faces_before, size_t left_out, bool turn,
                      bool z_up, const StoreOptions& options) {
  StoreModel r;
  r.faces_before = faces_before;
  r.left_out = left_out;
  auto stage = [&options](const char* name) {
    if (options.stage) options.stage(name);
  };
  stage("pairing");
  std::erase_if(meshes, [](const WeldedMesh& m) { return m.faces.empty(); });
  if (meshes.empty()) {
    r.error = "it holds no faces";
    return r;
  }
  const size_t budget = static_cast<size_t>(std::max(options.max_points, 0)) / 4;
  if (options.objects && meshes.size() > kMaxObjects) {
    r.error = "its " + std::to_string(meshes.size()) + " meshes are more than the " +
              std::to_string(kMaxObjects) + " objects the table holds";
    return r;
  }
  if (options.objects && meshes.size() > budget) {
    r.error = "its " + std::to_string(meshes.size()) + " objects need at least one face each, more than " +
              std::to_string(options.max_points) + " points hold";
    return r;
  }
  Layout layout = Place(meshes, MakePlacement(meshes, options.fit, turn, z_up), budget, options.exact);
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
  std::vector<std::vector<unsigned int>> tris;
  std::vector<bool> careful;
  size_t total = 0;
  for (WeldedMesh& m : meshes) {
    // A mesh to be cut coarsely goes to the fast simplifier as it is, which
    // takes repeated triangles in its stride; what comes out is given once.
    const bool coarse = TriangleCount(m) > kCoarseAbove;
    tris.push_back(TriangleIndices(m, !coarse));
    if (coarse) CutCoarsely(m, tris.back());
    careful.push_back(!HasCrowdedVertex(tris.back(), m.vertices.size()));
    total += tris.back().size() / 3;
  }
  if (total > options.careful_up_to) careful.assign(careful.size(), false);
  // Aim at two triangles a quad, then closer as the pairing shows what it gives.
  double target = std::min(static_cast<double>(total), 2.0 * static_cast<double>(budget));
  for (int attempt = 0; attempt < 32 && target >= 1; ++attempt) {
    std::vector<WeldedMesh> simple;
    for (size_t k = 0; k < meshes.size(); ++k) {
      const double share = static_cast<double>(tris[k].size() / 3) * target / static_cast<double>(total);
      simple.push_back(
          Simplify(meshes[k], tris[k], std::max<size_t>(1, static_cast<size_t>(share)), careful[k]));
    }
    Layout attempt_layout = Place(simple, MakePlacement(simple, options.fit, turn, z_up), budget, true);
    if (!attempt_layout.error.empty()) {
      r.error = attempt_layout.error;
      return r;
    }
    if (attempt_layout.Faces() <= budget) {
      r.simplified = true;
      return Finish(std::move(r), std::move(attempt_layout));
    }
    const double ratio = static_cast<double>(budget) / static_cast<double>(attempt_layout.Faces());
    target = std::min(target - 1, std::floor(target * ratio * 0.98));
  }
  r.error = "it cannot be simplified to fit in " + std::to_string(options.max_points) + " points";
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

MeshWelder::MeshWelder(WeldedMesh& out) : out_(out) {
  const std::vector<Vec3>& vertices = out_.vertices;
  for (size_t i = 0; i < vertices.size(); ++i) {
    const Vec3 v = vertices[i];
    table_.Find(HashPosition(v), i, [&](uint32_t j) {
      const Vec3& w = vertices[j];
      return w.x == v.x && w.y == v.y && w.z == v.z;
    });
  }
}

uint32_t MeshWelder::Vertex(Vec3 v) {
  const std::vector<Vec3>& vertices = out_.vertices;
  const uint64_t hash = HashPosition(v);
  // Positions of distinct vertices differ, so a vertex at v is the one.
  uint32_t* recent = nullptr;
  if (!recent_.empty()) {
    recent = &recent_[hash & (kRecent - 1)];
    if (*recent != kNoCorner) {
      const Vec3& w = vertices[*recent];
      if (w.x == v.x && w.y == v.y && w.z == v.z) return *recent;
    }
  } else if (vertices.size() >= kRecent) {
    recent_.assign(kRecent, kNoCorner);
  }
  const uint32_t id = table_.Find(hash, vertices.size(), [&](uint32_t i) {
    const Vec3& w = vertices[i];
    return w.x == v.x && w.y == v.y && w.z == v.z;
  });
  if (id == vertices.size()) out_.vertices.push_back(v);
  if (recent != nullptr) *recent = id;
  return id;
}

bool MeshWelder::Face(const uint32_t* corners, size_t n) {
  std::array<uint32_t, 4> distinct{kNoCorner, kNoCorner, kNoCorner, kNoCorner};
  size_t d = 0;
  for (size_t k = 0; k < n && k < 4; ++k) {
    AddDistinct(distinct, d, corners[k]);
  }
  if (d < 3) return false;
  if (n == 4) {
    out_.faces.push_back({corners[0], corners[1], corners[2], corners[3]});
  } else {
    out_.faces.push_back(distinct);
  }
  return true;
}

Mesh WeldMesh(const Mesh& mesh, size_t* dropped) {
  WeldedMesh welded;
  MeshWelder welder(welded);
  size_t count = 0;
  WeldFaces(mesh, welder, count);
  if (dropped != nullptr) *dropped += count;
  Mesh out;
  out.name = mesh.name;
  out.vertices = std::move(welded.vertices);
  out.faces.reserve(welded.faces.size());
  for (const auto& f : welded.faces) {
    out.faces.emplace_back(f.begin(), f[3] == kNoCorner ? f.begin() + 3 : f.end());
  }
  return out;
}

StoreModel IntoStore(const MeshModel& model, const StoreOptions& options) {
  std::vector<WeldedMesh> meshes;
  size_t left_out = 0;
  if (options.objects) {
    for (const Mesh& m : model.meshes) {
      meshes.emplace_back().name = m.name;
      MeshWelder welder(meshes.back());
      WeldFaces(m, welder, left_out);
    }
  } else {
    meshes.emplace_back().name = "model";
    MeshWelder welder(meshes.back());
    for (const Mesh& m : model.meshes) WeldFaces(m, welder, left_out);
  }
  return IntoWelded(std::move(meshes), FaceCount(model), left_out, !model.screen_axes, model.z_up, options);
}

StoreModel IntoStore(std::vector<WeldedMesh> meshes, size_t faces_before, size_t left_out, bool z_up,
                     const StoreOptions& options) {
  return IntoWelded(std::move(meshes), faces_before, left_out, true, z_up, options);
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

void TurnToFileAxes(MeshModel& model, bool z_up) {
  if (!model.screen_axes && model.z_up == z_up) return;
  for (Mesh& m : model.meshes) {
    // 0 - v rather than -v: no negative zeros in the file.
    for (Vec3& v : m.vertices) {
      if (model.screen_axes) {
        v = z_up ? Vec3{v.x, v.z, 0.0 - v.y} : Vec3{v.x, 0.0 - v.y, 0.0 - v.z};
      } else {
        v = z_up ? Vec3{v.x, 0.0 - v.z, v.y} : Vec3{v.x, v.z, 0.0 - v.y};
      }
    }
  }
  model.screen_axes = false;
  model.z_up = z_up;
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
