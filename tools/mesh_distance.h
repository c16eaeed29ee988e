// How far a converted model lies from the model it came from: the symmetric
// Hausdorff distance between the source's faces and the store's quads, and the
// mean of the two one-sided mean distances, both relative to the diagonal of
// the source's bounding box.  Each model is first centred on its bounding box
// and scaled by its reach from there, as the conversion fits it, so that the
// fit of a simplified model counts as part of its error.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "convert/convert_mesh.h"
#include "model/main_file.h"

namespace orb::distance {

inline Vec3 Sub(Vec3 a, Vec3 b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3 Add(Vec3 a, Vec3 b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec3 Mul(double s, Vec3 a) {
  return {s * a.x, s * a.y, s * a.z};
}
inline double Dot(Vec3 a, Vec3 b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vec3 Cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

using Triangle = std::array<Vec3, 3>;

// The faces of the model as triangles (fans), centred and scaled by reach.
inline std::vector<Triangle> Triangles(const MeshModel& model) {
  std::vector<Triangle> out;
  for (const Mesh& m : model.meshes) {
    for (const auto& f : m.faces) {
      bool ok = f.size() >= 3;
      for (uint32_t i : f) ok = ok && i < m.vertices.size();
      if (!ok) continue;
      for (size_t k = 1; k + 1 < f.size(); ++k)
        out.push_back({m.vertices[f[0]], m.vertices[f[k]], m.vertices[f[k + 1]]});
    }
  }
  if (out.empty()) return out;
  Vec3 lo = out[0][0], hi = lo;
  for (const Triangle& t : out) {
    for (const Vec3& v : t) {
      lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
      hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
    }
  }
  const Vec3 centre = Mul(0.5, Add(lo, hi));
  double reach = 0;
  for (const Triangle& t : out) {
    for (const Vec3& v : t) reach = std::max(reach, std::sqrt(Dot(Sub(v, centre), Sub(v, centre))));
  }
  const double s = reach > 0 ? 1 / reach : 1;
  for (Triangle& t : out) {
    for (Vec3& v : t) v = Mul(s, Sub(v, centre));
  }
  return out;
}

// The point of triangle t nearest p (Ericson, Real-Time Collision Detection 5.1.5).
inline Vec3 Closest(Vec3 p, const Triangle& t) {
  const Vec3 a = t[0], b = t[1], c = t[2];
  const Vec3 ab = Sub(b, a), ac = Sub(c, a), ap = Sub(p, a);
  const double d1 = Dot(ab, ap), d2 = Dot(ac, ap);
  if (d1 <= 0 && d2 <= 0) return a;
  const Vec3 bp = Sub(p, b);
  const double d3 = Dot(ab, bp), d4 = Dot(ac, bp);
  if (d3 >= 0 && d4 <= d3) return b;
  const double vc = d1 * d4 - d3 * d2;
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return Add(a, Mul(d1 / (d1 - d3), ab));
  const Vec3 cp = Sub(p, c);
  const double d5 = Dot(ab, cp), d6 = Dot(ac, cp);
  if (d6 >= 0 && d5 <= d6) return c;
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return Add(a, Mul(d2 / (d2 - d6), ac));
  const double va = d3 * d6 - d5 * d4;
  if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0) {
    return Add(b, Mul((d4 - d3) / ((d4 - d3) + (d5 - d6)), Sub(c, b)));
  }
  const double denom = 1 / (va + vb + vc);
  return Add(a, Add(Mul(vb * denom, ab), Mul(vc * denom, ac)));
}

// Triangles binned in a uniform grid, for the distance from a point to the nearest.
class Grid {
 public:
  explicit Grid(const std::vector<Triangle>& tris) : tris_(tris) {
    lo_ = {-1, -1, -1};
    n_ = std::clamp(static_cast<int>(std::cbrt(static_cast<double>(tris.size()))) * 2, 1, 128);
    cell_ = 2.0 / n_;
    cells_.resize(static_cast<size_t>(n_) * n_ * n_);
    for (uint32_t k = 0; k < tris.size(); ++k) {
      int a[3], b[3];
      for (int d = 0; d < 3; ++d) {
        double mn = 1e30, mx = -1e30;
        for (const Vec3& v : tris[k]) {
          const double c = d == 0 ? v.x : d == 1 ? v.y : v.z;
          mn = std::min(mn, c);
          mx = std::max(mx, c);
        }
        a[d] = Index(mn);
        b[d] = Index(mx);
      }
      for (int x = a[0]; x <= b[0]; ++x)
        for (int y = a[1]; y <= b[1]; ++y)
          for (int z = a[2]; z <= b[2]; ++z) cells_[At(x, y, z)].push_back(k);
    }
  }

  double Distance(Vec3 p) const {
    const int c[3] = {Index(p.x), Index(p.y), Index(p.z)};
    double best = 1e30;
    for (int r = 0; r <= n_; ++r) {
      // Cells at ring r are at least (r - 1) cells away from p.
      if (r >= 1 && (r - 1) * cell_ >= best) break;
      for (int x = c[0] - r; x <= c[0] + r; ++x) {
        for (int y = c[1] - r; y <= c[1] + r; ++y) {
          for (int z = c[2] - r; z <= c[2] + r; ++z) {
            if (std::max({std::abs(x - c[0]), std::abs(y - c[1]), std::abs(z - c[2])}) != r) continue;
            if (x < 0 || y < 0 || z < 0 || x >= n_ || y >= n_ || z >= n_) continue;
            for (uint32_t k : cells_[At(x, y, z)]) {
              const Vec3 d = Sub(p, Closest(p, tris_[k]));
              best = std::min(best, std::sqrt(Dot(d, d)));
            }
          }
        }
      }
    }
    return best;
  }

 private:
  int Index(double c) const {
    return std::clamp(static_cast<int>(std::floor((c - lo_.x) / cell_)), 0, n_ - 1);
  }
  size_t At(int x, int y, int z) const { return (static_cast<size_t>(x) * n_ + y) * n_ + z; }
  const std::vector<Triangle>& tris_;
  Vec3 lo_;
  int n_ = 1;
  double cell_ = 2;
  std::vector<std::vector<uint32_t>> cells_;
};

// Points on the triangles: their corners and, by area, about `count` more from a
// fixed sequence, so that every run gives the same figures.
inline std::vector<Vec3> Samples(const std::vector<Triangle>& tris, size_t count) {
  std::vector<Vec3> out;
  double total = 0;
  for (const Triangle& t : tris) {
    const Vec3 n = Cross(Sub(t[1], t[0]), Sub(t[2], t[0]));
    total += 0.5 * std::sqrt(Dot(n, n));
  }
  uint64_t state = 0x9e3779b97f4a7c15ULL;
  auto next = [&state] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  };
  double carry = 0;
  for (const Triangle& t : tris) {
    for (const Vec3& v : t) out.push_back(v);
    const Vec3 n = Cross(Sub(t[1], t[0]), Sub(t[2], t[0]));
    carry += total > 0 ? 0.5 * std::sqrt(Dot(n, n)) / total * static_cast<double>(count) : 0;
    for (; carry >= 1; carry -= 1) {
      double u = next(), v = next();
      if (u + v > 1) {
        u = 1 - u;
        v = 1 - v;
      }
      out.push_back(Add(t[0], Add(Mul(u, Sub(t[1], t[0])), Mul(v, Sub(t[2], t[0])))));
    }
  }
  return out;
}

struct OneWay {
  double max = 0;
  double mean = 0;
};

inline OneWay From(const std::vector<Triangle>& a, const std::vector<Triangle>& b, size_t samples) {
  const Grid grid(b);
  OneWay r;
  const std::vector<Vec3> points = Samples(a, samples);
  for (const Vec3& p : points) {
    const double d = grid.Distance(p);
    r.max = std::max(r.max, d);
    r.mean += d;
  }
  if (!points.empty()) r.mean /= static_cast<double>(points.size());
  return r;
}

struct Distance {
  double hausdorff = 0;
  double mean = 0;
  bool ok = false;  // both have faces
};

// The source (in its file's axes) against the store's points (in the store's
// axes), with about `samples` points on each side besides the corners.
inline Distance Measure(const MeshModel& source, const std::vector<FilePoint>& points,
                        size_t samples = 200000) {
  StoreFaces converted = FromStore(points);
  TurnToFileAxes(converted.model, source.z_up);
  const std::vector<Triangle> a = Triangles(source);
  const std::vector<Triangle> b = Triangles(converted.model);
  Distance d;
  if (a.empty() || b.empty()) return d;
  Vec3 lo = a[0][0], hi = lo;
  for (const Triangle& t : a) {
    for (const Vec3& v : t) {
      lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
      hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
    }
  }
  const double diagonal = std::sqrt(Dot(Sub(hi, lo), Sub(hi, lo)));
  const OneWay ab = From(a, b, samples), ba = From(b, a, samples);
  d.hausdorff = std::max(ab.max, ba.max) / diagonal;
  d.mean = 0.5 * (ab.mean + ba.mean) / diagonal;
  d.ok = true;
  return d;
}

}  // namespace orb::distance
