// The rules of the conversion into and out of the point store.
#include "convert/convert_mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <tuple>

#include "core/object_table.h"
#include "model/objects_file.h"

namespace orb {
namespace {

using P3 = std::array<int, 3>;

P3 Of(const FilePoint& p) {
  return {p.x, p.y, p.z};
}

Mesh MakeMesh(std::vector<Vec3> vertices, std::vector<std::vector<uint32_t>> faces, std::string name = "m") {
  return Mesh{std::move(name), std::move(vertices), std::move(faces)};
}

StoreModel AsItIs(std::vector<Mesh> meshes, bool objects = false) {
  StoreOptions o;
  o.fit = false;
  o.objects = objects;
  return IntoStore(MeshModel{std::move(meshes), false}, o);
}

std::vector<P3> AllPoints(const StoreModel& s) {
  std::vector<P3> all;
  for (const StoreObject& o : s.objects) {
    for (const FilePoint& p : o.points) all.push_back(Of(p));
  }
  return all;
}

TEST(ConvertIntoStore, FlatNeighboursArePairedAndATriangleLeftRepeatsItsThirdCorner) {
  // A square in two triangles, and a triangle standing upright on its edge 1-2.
  const Mesh m = MakeMesh({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {10, 0, 10}},
                          {{0, 1, 2}, {0, 2, 3}, {2, 1, 4}});
  StoreModel s = AsItIs({m});
  ASSERT_EQ(s.error, "");
  EXPECT_EQ(s.paired, 1u);
  EXPECT_EQ(s.single, 1u);
  EXPECT_EQ(s.quads_kept, 0u);
  EXPECT_EQ(AllPoints(s), (std::vector<P3>{{10, 0, 0},
                                           {10, 10, 0},
                                           {0, 10, 0},
                                           {0, 0, 0},
                                           {10, 10, 0},
                                           {10, 0, 0},
                                           {10, 0, 10},
                                           {10, 0, 10}}));
}

TEST(ConvertIntoStore, PairsOnlyNearlyFlatConvexConsistentlyWoundNeighbours) {
  // Triangle (L, A, B) and a second one on the edge B-A with its third corner R.
  struct Case {
    const char* what;
    Vec3 r;
    bool same_winding;
    bool paired;
  };
  auto fold = [](double degrees) {
    const double a = degrees * std::numbers::pi / 180.0;
    return Vec3{std::round(1000 * std::cos(a)), 500, std::round(1000 * std::sin(a))};
  };
  for (const Case& c :
       {Case{"flat", fold(0), false, true}, Case{"folded by 10 degrees", fold(10), false, true},
        Case{"folded by 19 degrees", fold(19), false, true},
        Case{"folded by 21 degrees", fold(21), false, false},
        Case{"folded by 90 degrees", fold(90), false, false},
        Case{"flat but concave", {1000, -800, 0}, false, false},
        Case{"wound the other way", fold(0), true, false}}) {
    const std::vector<Vec3> v{{-1000, 500, 0}, {0, 0, 0}, {0, 1000, 0}, c.r};
    const std::vector<uint32_t> second =
        c.same_winding ? std::vector<uint32_t>{1, 2, 3} : std::vector<uint32_t>{2, 1, 3};
    StoreModel s = AsItIs({MakeMesh(v, {{0, 1, 2}, second})});
    ASSERT_EQ(s.error, "") << c.what;
    EXPECT_EQ(s.paired, c.paired ? 1u : 0u) << c.what;
    EXPECT_EQ(s.single, c.paired ? 0u : 2u) << c.what;
    if (c.paired) {
      const P3 r{static_cast<int>(c.r.x), static_cast<int>(c.r.y), static_cast<int>(c.r.z)};
      EXPECT_EQ(AllPoints(s), (std::vector<P3>{{-1000, 500, 0}, {0, 0, 0}, r, {0, 1000, 0}})) << c.what;
    }
  }
}

TEST(ConvertIntoStore, TheFlattestPairIsTakenFirst) {
  // Triangle 0 may pair with triangle 1, folded by 14 degrees on the edge 2-0, or with
  // triangle 2, flat on the edge 1-2; the flat pair wins, though it comes later.
  const Mesh m = MakeMesh({{0, 0, 0}, {1000, 0, 0}, {0, 1000, 0}, {1000, 1000, 0}, {-800, 500, 200}},
                          {{0, 1, 2}, {0, 2, 4}, {2, 1, 3}});
  StoreModel s = AsItIs({m});
  ASSERT_EQ(s.error, "");
  EXPECT_EQ(s.paired, 1u);
  EXPECT_EQ(s.single, 1u);
  EXPECT_EQ(AllPoints(s), (std::vector<P3>{{0, 0, 0},
                                           {1000, 0, 0},
                                           {1000, 1000, 0},
                                           {0, 1000, 0},
                                           {0, 0, 0},
                                           {0, 1000, 0},
                                           {-800, 500, 200},
                                           {-800, 500, 200}}));
}

TEST(ConvertIntoStore, QuadsStayAndLargerPolygonsAreCut) {
  // A bent quad stays as it is; a hexagon becomes triangles, paired where they can be.
  const Mesh m = MakeMesh({{0, 0, 0},
                           {10, 0, 5},
                           {10, 10, 0},
                           {0, 10, 7},
                           {20, 0, 0},
                           {30, 0, 0},
                           {40, 10, 0},
                           {30, 20, 0},
                           {20, 20, 0},
                           {10, 30, 0}},
                          {{0, 1, 2, 3}, {4, 5, 6, 7, 8, 9}});
  StoreModel s = AsItIs({m});
  ASSERT_EQ(s.error, "");
  EXPECT_EQ(s.quads_kept, 1u);
  EXPECT_EQ(s.paired * 2 + s.single, 4u);  // four triangles
  EXPECT_GE(s.paired, 1u);
  const std::vector<P3> p = AllPoints(s);
  EXPECT_EQ(std::vector<P3>(p.begin(), p.begin() + 4),
            (std::vector<P3>{{0, 0, 0}, {10, 0, 5}, {10, 10, 0}, {0, 10, 7}}));
}

TEST(ConvertIntoStore, TheFitCentresScalesAndTurnsYDownwards) {
  // A box 2 wide, 4 high and 6 deep, far from the origin.
  std::vector<Vec3> v;
  for (int k = 0; k < 8; ++k)
    v.push_back({1000.0 + 2 * (k & 1), 50.0 + 4 * ((k >> 1) & 1), -7.0 + 6 * (k >> 2)});
  const Mesh m = MakeMesh(v, {{0, 1, 3, 2}, {4, 6, 7, 5}});
  StoreModel s = IntoStore(MeshModel{{m}, false}, StoreOptions{});
  ASSERT_EQ(s.error, "");
  const std::vector<P3> p = AllPoints(s);
  double farthest = 0;
  for (const P3& q : p) farthest = std::max(farthest, std::hypot(q[0] - 320.0, q[1] - 240.0, q[2] - 12.0));
  EXPECT_LE(farthest, kFitRadius);
  EXPECT_GE(farthest, kFitRadius - 2);
  // Corner 0 is the lowest, farthest and leftmost: y is turned down, z away from the viewer.
  EXPECT_LT(p[0][0], 320);
  EXPECT_GT(p[0][1], 240);
  EXPECT_GT(p[0][2], 12);
  EXPECT_EQ(p[0][0] + p[6][0], 2 * 320);  // corner 0 of one quad and corner 7 of the other, symmetric
  EXPECT_EQ(p[0][1] + p[6][1], 2 * 240);
  EXPECT_EQ(p[0][2] + p[6][2], 2 * 12);
  // In the store's own axes nothing is turned.
  StoreModel same = IntoStore(MeshModel{{m}, true}, StoreOptions{});
  EXPECT_LT(AllPoints(same)[0][1], 240);
  // With z up and y away from the viewer: a quarter turn, z up the screen, y away.
  StoreModel z_up = IntoStore(MeshModel{{m}, false, true}, StoreOptions{});
  ASSERT_EQ(z_up.error, "");
  const std::vector<P3> q = AllPoints(z_up);
  EXPECT_LT(q[0][0], 320);
  EXPECT_GT(q[0][1], 240);  // corner 0 has the least z: the lowest
  EXPECT_LT(q[0][2], 12);   // and the least y: the nearest
  // The box is 6 along z: the tallest on the screen.
  int top = 9999, bottom = -9999;
  for (const P3& c : q) top = std::min(top, c[1]), bottom = std::max(bottom, c[1]);
  EXPECT_GT(bottom - top, p[0][1] - p[6][1]);
}

TEST(ConvertIntoStore, TheExportTurnsIntoTheAxesOfItsFormatAndBack) {
  const MeshModel screen{{MakeMesh({{1, 2, 3}}, {})}, true};
  for (bool z_up : {false, true}) {
    MeshModel m = screen;
    TurnToFileAxes(m, z_up);
    EXPECT_FALSE(m.screen_axes);
    EXPECT_EQ(m.z_up, z_up);
    const Vec3 v = m.meshes[0].vertices[0];
    const Vec3 want = z_up ? Vec3{1, 3, -2} : Vec3{1, -2, -3};
    EXPECT_EQ(std::tie(v.x, v.y, v.z), std::tie(want.x, want.y, want.z)) << z_up;
    // From one file's axes into the other's and back.
    TurnToFileAxes(m, !z_up);
    TurnToFileAxes(m, z_up);
    const Vec3 back = m.meshes[0].vertices[0];
    EXPECT_EQ(std::tie(back.x, back.y, back.z), std::tie(want.x, want.y, want.z)) << z_up;
  }
}

TEST(ConvertIntoStore, OfManyTrianglesOnOneEdgeNeighboursInTheFilePair) {
  // 3000 triangles on the edge 0-1 each way, flat, one way and the other in
  // turn: each is looked at with the few after it, which pair.
  std::vector<std::vector<uint32_t>> faces;
  for (int k = 0; k < 3000; ++k) {
    faces.push_back({0, 1, 2});
    faces.push_back({1, 0, 3});
  }
  StoreOptions o;
  o.fit = false;
  o.max_points = 100000;  // room for all of them
  const StoreModel s =
      IntoStore(MeshModel{{MakeMesh({{0, 0, 0}, {20, 0, 0}, {10, 10, 0}, {10, -10, 0}}, faces)}, false}, o);
  ASSERT_EQ(s.error, "");
  EXPECT_FALSE(s.simplified);
  EXPECT_EQ(s.paired, 3000u);
  EXPECT_EQ(s.single, 0u);
}

TEST(ConvertIntoStore, WithoutTheFitCoordinatesAreRoundedHalvesToEvenAndMustFitSixteenBits) {
  auto one = [](double x) {
    return AsItIs({MakeMesh({{x, 0.5, 1.5}, {2.5, -0.5, -1.5}, {3, 7, 9}}, {{0, 1, 2}})});
  };
  StoreModel s = one(32767.4);
  ASSERT_EQ(s.error, "");
  EXPECT_EQ(AllPoints(s), (std::vector<P3>{{32767, 0, 2}, {2, 0, -2}, {3, 7, 9}, {3, 7, 9}}));
  EXPECT_EQ(one(-32768.5).error, "");  // to the even -32768
  EXPECT_EQ(one(32767.5).error, "the point (32767.5, 0.5, 1.5) does not fit in 16 bits");
  EXPECT_NE(one(-40000).error, "");

  // Far more faces than the store holds, so that their count stops early, and
  // past them a small triangle out of range, which the simplification would
  // leave out: still refused, by the first such point in the order of the faces.
  std::vector<Vec3> v{{0, 0, 0}};
  std::vector<std::vector<uint32_t>> faces;
  for (uint32_t k = 0; k < 2000; ++k) {
    const double a = 2 * std::numbers::pi * k / 2000;
    v.push_back({1000 * std::cos(a), 1000 * std::sin(a), 0});
    faces.push_back({0, k + 1, k % 1999 + 2});
  }
  v.insert(v.end(), {{40000.5, 0, 0}, {40000.75, 0, 0}, {40000.5, 0.25, 0}});
  faces.push_back({2001, 2002, 2003});
  EXPECT_EQ(AsItIs({MakeMesh(v, faces)}).error, "the point (40000.5, 0, 0) does not fit in 16 bits");
}

TEST(ConvertIntoStore, FacesThatRoundingCollapsesAreLeftOutAndCounted) {
  const Mesh m =
      MakeMesh({{0, 0, 0}, {0.2, 0, 0}, {0, 0.2, 0}, {5, 0, 0}, {0, 5, 0}}, {{0, 1, 2}, {0, 3, 4}});
  StoreModel s = AsItIs({m});
  EXPECT_EQ(s.left_out, 1u);
  EXPECT_EQ(s.Faces(), 1u);
  EXPECT_EQ(AsItIs({MakeMesh({{0, 0, 0}, {0.2, 0, 0}, {0, 0.2, 0}}, {{0, 1, 2}})}).error,
            "no face is left once its corners are rounded");
}

// A closed surface of revolution with n * n quads.
Mesh Sphere(int n) {
  Mesh m{"sphere", {}, {}};
  for (int i = 0; i <= n; ++i) {
    for (int j = 0; j < n; ++j) {
      const double a = std::numbers::pi * i / n;
      const double b = 2 * std::numbers::pi * j / n;
      m.vertices.push_back({std::sin(a) * std::cos(b), std::cos(a), std::sin(a) * std::sin(b)});
    }
  }
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const auto at = [n](int r, int c) { return static_cast<uint32_t>(r * n + (c % n)); };
      m.faces.push_back({at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j)});
    }
  }
  return m;
}

TEST(ConvertIntoStore, AModelThatNeedsMoreRoomIsSimplifiedUnlessExact) {
  const MeshModel sphere{{Sphere(40)}, false};
  for (int room : {3000, 1000, 40}) {
    StoreOptions o;
    o.max_points = room;
    StoreModel s = IntoStore(sphere, o);
    ASSERT_EQ(s.error, "") << room;
    EXPECT_TRUE(s.simplified) << room;
    EXPECT_LE(s.Points(), static_cast<size_t>(room)) << room;
    EXPECT_GE(s.Points(), static_cast<size_t>(room) / 2) << room;
    EXPECT_EQ(s.faces_before, 1600u);
  }
  StoreOptions exact;
  exact.exact = true;
  StoreModel refused = IntoStore(sphere, exact);
  EXPECT_NE(refused.error.find("more than 3000"), std::string::npos) << refused.error;
  EXPECT_TRUE(refused.objects.empty());
  // What fits is not touched.
  StoreModel small = IntoStore(MeshModel{{Sphere(10)}, false}, StoreOptions{});
  EXPECT_FALSE(small.simplified);
  // The faces around the poles, whose corners repeat, go in as they are.
  EXPECT_EQ(small.quads_kept, 100u);
  EXPECT_EQ(small.paired + small.single, 0u);
}

TEST(ConvertIntoStore, EachMeshIsAnObjectWithItsAxleAtTheCentreOfItsBox) {
  const Mesh a = MakeMesh({{0, 0, 0}, {3, 0, 0}, {3, 5, 1}, {0, 5, 1}}, {{0, 1, 2, 3}}, "a");
  const Mesh b = MakeMesh({{1, 1, 1}, {4, 1, 1}, {4, 8, 1}}, {{0, 1, 2}}, "b");
  StoreModel s = AsItIs({a, b}, true);
  ASSERT_EQ(s.error, "");
  ASSERT_EQ(s.objects.size(), 2u);
  EXPECT_EQ(Of(s.objects[0].axle), (P3{2, 2, 0}));  // 1.5, 2.5 and 0.5 to the even neighbour
  EXPECT_EQ(Of(s.objects[1].axle), (P3{2, 4, 1}));
  ObjectsFileData file = ParseObjectsFile(EncodeStoreModel(s, true));
  ASSERT_EQ(file.error, "");
  EXPECT_EQ(file.point_count, 9);
  ASSERT_EQ(file.objects.size(), 2u);
  EXPECT_EQ(file.objects[0].start, 1);
  EXPECT_EQ(file.objects[1].start, 5);
  EXPECT_EQ(file.objects[1].y, 4);
  EXPECT_EQ(file.objects[1].axis, 2);  // upright, parallel to y
  EXPECT_EQ(AsItIs({a, b}, false).objects.size(), 1u);

  std::vector<Mesh> many(kMaxObjects + 1, b);
  EXPECT_EQ(AsItIs(many, true).error, "its 256 meshes are more than the 255 objects the table holds");
  StoreOptions tight;
  tight.objects = true;
  tight.fit = false;
  tight.max_points = 4;
  EXPECT_NE(IntoStore(MeshModel{{a, b}, false}, tight).error, "");
}

double SignedArea(const std::vector<Vec3>& v, const std::array<uint32_t, 3>& t) {
  return 0.5 * ((v[t[1]].x - v[t[0]].x) * (v[t[2]].y - v[t[0]].y) -
                (v[t[1]].y - v[t[0]].y) * (v[t[2]].x - v[t[0]].x));
}

TEST(ConvertTriangulate, ConcavePolygonsAreCutIntoTrianglesInsideThem) {
  // An L of area 3, starting at a corner from which a fan would leave the L; and the same turned over.
  const std::vector<Vec3> v{{1, 2, 0}, {0, 2, 0}, {0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}};
  for (bool reversed : {false, true}) {
    std::vector<uint32_t> polygon{0, 1, 2, 3, 4, 5};
    if (reversed) std::reverse(polygon.begin(), polygon.end());
    const auto tris = Triangulate(v, polygon);
    ASSERT_EQ(tris.size(), 4u);
    double area = 0;
    for (const auto& t : tris) {
      const double a = SignedArea(v, t);
      EXPECT_GT(reversed ? -a : a, 0) << reversed;
      area += std::abs(a);
    }
    EXPECT_DOUBLE_EQ(area, 3.0);
  }
}

TEST(ConvertFromStore, QuadsAreWeldedAndRepeatedCornersKeepTheirFourOrMakeNothing) {
  const std::vector<FilePoint> points{{0, 0, 0}, {9, 0, 0}, {9, 9, 0}, {0, 9, 0},  // a quad
                                      {9, 0, 0}, {9, 9, 0}, {9, 9, 9}, {9, 9, 9},  // third corner repeated
                                      {0, 0, 0}, {9, 0, 0}, {0, 0, 0}, {0, 9, 0},  // first corner repeated
                                      {5, 5, 5}, {5, 5, 5}, {6, 6, 6}, {6, 6, 6},  // two corners only
                                      {1, 1, 1}, {2, 2, 2}};                       // no whole quad
  StoreFaces f = FromStore(points);
  EXPECT_EQ(f.quads, 1u);
  EXPECT_EQ(f.triangles, 2u);
  EXPECT_EQ(f.left_out, 1u);
  EXPECT_EQ(f.loose, 2u);
  ASSERT_EQ(f.model.meshes.size(), 1u);
  const Mesh& m = f.model.meshes[0];
  EXPECT_EQ(m.name, "model");
  EXPECT_EQ(m.vertices.size(), 5u);  // (0,0,0) (9,0,0) (9,9,0) (0,9,0) (9,9,9)
  // Faces of the quads' four corners, a repeated one too, so that they come back as they are.
  EXPECT_EQ(m.faces, (std::vector<std::vector<uint32_t>>{{0, 1, 2, 3}, {1, 2, 4, 4}, {0, 1, 0, 3}}));
  EXPECT_TRUE(f.model.screen_axes);

  // By objects: a quad belongs to the object that holds its first slot.
  const std::vector<FilePoint> three(points.begin(), points.begin() + 12);
  struct Case {
    std::vector<uint16_t> starts;
    std::vector<std::string> names;
    std::vector<size_t> faces;
  };
  for (const Case& c :
       {Case{{1, 5}, {"object_1", "object_2"}, {1, 2}}, Case{{5}, {"model", "object_1"}, {1, 2}},
        Case{{1, 2}, {"object_1", "object_2"}, {1, 2}}, Case{{9, 1}, {"object_2"}, {3}}}) {
    StoreFaces g = FromStore(three, c.starts);
    ASSERT_EQ(g.model.meshes.size(), c.names.size()) << c.starts[0];
    for (size_t k = 0; k < c.names.size(); ++k) {
      EXPECT_EQ(g.model.meshes[k].name, c.names[k]) << c.starts[0];
      EXPECT_EQ(g.model.meshes[k].faces.size(), c.faces[k]) << c.starts[0];
    }
  }
}

}  // namespace
}  // namespace orb

namespace orb {
namespace {

TEST(MeshWelderTest, WeldsByPositionAlsoIntoAMeshThatHoldsVerticesAlready) {
  WeldedMesh mesh;
  {
    MeshWelder first(mesh);
    for (int k = 0; k < 5000; ++k)
      EXPECT_EQ(first.Vertex({static_cast<double>(k), 0, 0}), static_cast<uint32_t>(k));
    // 0 and -0 are one position.
    EXPECT_EQ(first.Vertex({-0.0, 0, 0}), 0u);
  }
  MeshWelder again(mesh);
  EXPECT_EQ(again.Vertex({4999, 0, 0}), 4999u);
  EXPECT_EQ(again.Vertex({0, 1, 0}), 5000u);
  EXPECT_EQ(mesh.vertices.size(), 5001u);
  // A face keeps its distinct corners, a face of four its four; fewer than three distinct drop it.
  const uint32_t tri[3] = {1, 2, 2};
  EXPECT_FALSE(again.Face(tri, 3));
  const uint32_t quad[4] = {1, 2, 3, 3};
  EXPECT_TRUE(again.Face(quad, 4));
  ASSERT_EQ(mesh.faces.size(), 1u);
  EXPECT_EQ(mesh.faces[0], (std::array<uint32_t, 4>{1, 2, 3, 3}));
}

// Corners at a position seen long before, among more distinct positions than
// the welder remembers by hash, and zeros of either sign: the vertices are
// numbered as they first appear, each keeps the first corner's position, and
// 0 welds with -0.
TEST(MeshWelderTest, NumbersVerticesAsTheyFirstAppearAcrossALargeMesh) {
  std::vector<Vec3> corners;
  uint64_t state = 12345;
  auto next = [&state](uint64_t n) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return (state >> 33) % n;
  };
  for (int k = 0; k < 200000; ++k) {
    // Three quarters near the last ones, the rest anywhere in 60,000 positions.
    const uint64_t at = k % 4 != 0 ? (static_cast<uint64_t>(k) / 4 + next(50)) % 60000 : next(60000);
    Vec3 v{static_cast<double>(at % 40), static_cast<double>(at / 40 % 40), static_cast<double>(at / 1600)};
    if (next(3) == 0) v.x = v.x == 0 ? -0.0 : v.x;
    if (next(3) == 0) v.z = v.z == 0 ? -0.0 : v.z;
    corners.push_back(v);
  }
  WeldedMesh mesh;
  MeshWelder welder(mesh);
  std::map<std::tuple<double, double, double>, uint32_t> first;
  std::vector<Vec3> firsts;
  for (const Vec3& v : corners) {
    const auto key = std::make_tuple(v.x + 0.0, v.y + 0.0, v.z + 0.0);
    const auto [it, added] = first.try_emplace(key, static_cast<uint32_t>(firsts.size()));
    if (added) firsts.push_back(v);
    ASSERT_EQ(welder.Vertex(v), it->second);
  }
  ASSERT_EQ(mesh.vertices.size(), firsts.size());
  EXPECT_GT(firsts.size(), 50000u);
  for (size_t i = 0; i < firsts.size(); ++i) {
    ASSERT_EQ(std::signbit(mesh.vertices[i].x), std::signbit(firsts[i].x)) << i;
    ASSERT_EQ(std::signbit(mesh.vertices[i].z), std::signbit(firsts[i].z)) << i;
  }
}

// Values whose hashes are all one, or differ only in the high half: each is
// told apart by the caller's comparison, and found again after the table grows.
TEST(IdTableTest, TellsValuesApartWhateverTheirHashes) {
  for (const auto& hash_of : std::vector<std::function<uint64_t(uint32_t)>>{
           [](uint32_t) { return uint64_t{7}; }, [](uint32_t v) { return uint64_t{v} << 32 | 5; },
           [](uint32_t v) { return uint64_t{v} * 0x9e3779b97f4a7c15ULL; }}) {
    IdTable table;
    std::vector<uint32_t> values;
    auto find = [&](uint32_t value) {
      const uint32_t id =
          table.Find(hash_of(value), values.size(), [&](uint32_t i) { return values[i] == value; });
      if (id == values.size()) values.push_back(value);
      return id;
    };
    for (uint32_t v = 0; v < 3000; ++v) ASSERT_EQ(find(1000 + 3 * v), v);
    for (uint32_t v = 3000; v-- > 0;) ASSERT_EQ(find(1000 + 3 * v), v);
    EXPECT_EQ(find(1), 3000u);
    EXPECT_EQ(values.size(), 3001u);
  }
}

}  // namespace
}  // namespace orb
