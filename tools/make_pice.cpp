// make_pice: generates the demonstration model, a chess pawn, as a main file.
// Usage: make_pice OUTPUT_FILE
//
// Output: int16 little-endian n, then x, y, z of each of the n points; every
// four points form one quad. The pawn is a solid of revolution about the
// vertical line x = 320, z = 12, centred vertically on y = 240 (y grows down).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <numbers>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr double kCentreX = 320.0;
constexpr double kCentreY = 240.0;
constexpr double kCentreZ = 12.0;
constexpr double kMaxDistance = 150.0;  // keeps every rotation on screen
constexpr int kAround = 12;             // segments around the axis

struct Ring {
  double radius;
  double dy;  // offset from the centre; positive is down
};

struct Point {
  int x, y, z;
};

// Outline from the bottom centre up to the top of the collar.
constexpr Ring kBody[] = {
    {0, 130},  {68, 130},             // underside
    {72, 120}, {64, 108}, {44, 100},  // rim and top of the base
    {32, 72},  {25, 40},  {22, 10},   // tapered stem
    {40, 2},   {40, -8},  {21, -16},  // collar
};

// Head: a sphere sitting on a short neck of the collar's top radius.
constexpr double kHeadCentre = -78.0;
constexpr double kHeadRadius = 56.0;
constexpr int kHeadSegments = 5;

std::vector<Ring> profile() {
  std::vector<Ring> rings(std::begin(kBody), std::end(kBody));
  // polar angle (from the top) where the sphere meets the neck
  const double neck = std::numbers::pi - std::asin(rings.back().radius / kHeadRadius);
  for (int i = 0; i <= kHeadSegments; ++i) {
    const double a = neck * (1.0 - double(i) / kHeadSegments);
    rings.push_back({kHeadRadius * std::sin(a), kHeadCentre - kHeadRadius * std::cos(a)});
  }
  return rings;
}

Point onRing(const Ring& ring, int step) {
  const double a = 2.0 * std::numbers::pi * double(step % kAround) / kAround;
  return {int(std::lround(kCentreX + ring.radius * std::cos(a))), int(std::lround(kCentreY + ring.dy)),
          int(std::lround(kCentreZ + ring.radius * std::sin(a)))};
}

// Each band between consecutive rings becomes kAround quads, all wound alike.
std::vector<Point> sweep(const std::vector<Ring>& rings) {
  std::vector<Point> points;
  for (std::size_t i = 0; i + 1 < rings.size(); ++i) {
    for (int j = 0; j < kAround; ++j) {
      points.push_back(onRing(rings[i], j));
      points.push_back(onRing(rings[i], j + 1));
      points.push_back(onRing(rings[i + 1], j + 1));
      points.push_back(onRing(rings[i + 1], j));
    }
  }
  return points;
}

void put16(std::vector<char>& out, int v) {
  const auto u = static_cast<std::uint16_t>(static_cast<std::int16_t>(v));
  out.push_back(static_cast<char>(u & 0xFF));
  out.push_back(static_cast<char>(u >> 8));
}

bool writeFile(const std::string& path, const std::vector<char>& bytes) {
  const std::string tmp = path + ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    f.close();
    if (!f) {
      std::remove(tmp.c_str());
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  if (ec) std::remove(tmp.c_str());
  return !ec;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_pice OUTPUT_FILE\n";
    return 2;
  }
  const std::vector<Point> points = sweep(profile());

  Point lo = points.front(), hi = points.front();
  double farthest = 0.0;
  for (const Point& p : points) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    farthest = std::max(farthest, std::hypot(p.x - kCentreX, p.y - kCentreY, p.z - kCentreZ));
  }
  if (farthest > kMaxDistance) {
    std::cerr << "make_pice: model too large (" << farthest << ")\n";
    return 1;
  }

  std::vector<char> bytes;
  put16(bytes, int(points.size()));
  for (const Point& p : points) {
    put16(bytes, p.x);
    put16(bytes, p.y);
    put16(bytes, p.z);
  }
  if (!writeFile(argv[1], bytes)) {
    std::cerr << "make_pice: cannot write " << argv[1] << "\n";
    return 1;
  }

  std::cout << "n=" << points.size() << " quads=" << points.size() / 4 << " x " << lo.x << ".." << hi.x
            << " y " << lo.y << ".." << hi.y << " z " << lo.z << ".." << hi.z << " max distance " << farthest
            << "\n";
  return 0;
}
