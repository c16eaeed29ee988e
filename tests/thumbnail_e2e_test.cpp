// The thumbnails file managers show, through the real program: Debian's test
// models against pictures of the look kept in the fixtures, a cube whose faces
// show the light, and rings that are seen through however they lie.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <numeric>
#include <sstream>

#include "machine/colours.h"
#include "platform/png_writer.h"
#include "shell/thumbnail.h"
#include "support.h"

namespace orb {
namespace {

namespace fs = std::filesystem;

struct Picture {
  std::vector<uint8_t> px;
  int w = 0, h = 0;
  uint8_t at(int x, int y) const { return px[static_cast<size_t>(y * w + x)]; }
};

std::string ErrorText(const test::ScratchDir& dir) {
  const Bytes b = dir.Read("run.err");
  return std::string(b.begin(), b.end());
}

Picture ReadPicture(const fs::path& path) {
  Picture p;
  std::array<Rgb, 16> palette{};
  if (!ReadPalettedPng(path.string(), p.px, p.w, p.h, palette)) p.px.clear();
  return p;
}

// The box of what is drawn: left, top, right, bottom.
std::array<int, 4> DrawnBox(const Picture& p) {
  std::array<int, 4> box{p.w, p.h, -1, -1};
  for (int y = 0; y < p.h; ++y) {
    for (int x = 0; x < p.w; ++x) {
      if (p.at(x, y) == kBlack) continue;
      box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
    }
  }
  return box;
}

// Where a colour is in the ramp of shades, darkest 0; -1 for any other.
int ShadeOf(uint8_t colour) {
  const auto at = std::find(kThumbnailShades.begin(), kThumbnailShades.end(), colour);
  return at == kThumbnailShades.end() ? -1 : static_cast<int>(at - kThumbnailShades.begin());
}

Picture Thumbnail(const test::ScratchDir& dir, const std::string& model, int size) {
  fs::remove(dir / "t.png");
  EXPECT_EQ(test::RunProgramIn(
                dir, "thumbnail --size " + std::to_string(size) + " " + test::ShellQuoted(model) + " t.png"),
            0)
      << model;
  return ReadPicture(dir / "t.png");
}

// Each model at 128 and its fixture: the same picture, but for a few pixels
// along edges where another compiler may round a corner the other way.  With
// ORB_UPDATE_THUMBNAILS set the fixtures are written instead.
TEST(ThumbnailE2e, DebiansModelsLookAsTheirPictures) {
  test::ScratchDir dir;
  const fs::path fixtures = fs::path(ORB_SOURCE_DIR) / "tests" / "fixtures" / "thumbnails";
  const bool update = std::getenv("ORB_UPDATE_THUMBNAILS") != nullptr;
  for (const char* model : {"OBJ/spider.obj", "Collada/duck.dae", "OBJ/WusonOBJ.obj",
                            "glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb", "3DS/fels.3ds"}) {
    const Picture got = Thumbnail(dir, test::AssimpModel(model), 128);
    ASSERT_EQ(got.px.size(), 128u * 128u) << model << ErrorText(dir);
    const fs::path want_path = fixtures / (fs::path(model).stem().string() + ".png");
    if (update) {
      fs::create_directories(fixtures);
      fs::copy_file(dir / "t.png", want_path, fs::copy_options::overwrite_existing);
      continue;
    }
    const Picture want = ReadPicture(want_path);
    ASSERT_EQ(want.px.size(), got.px.size()) << want_path;
    const auto differ = std::inner_product(got.px.begin(), got.px.end(), want.px.begin(), 0L, std::plus<>(),
                                           std::not_equal_to<>());
    EXPECT_LE(differ, 80) << model << ": " << differ << " pixels differ from " << want_path;
    if (differ > 80)
      fs::copy_file(dir / "t.png", fs::path(testing::TempDir()) / want_path.filename(),
                    fs::copy_options::overwrite_existing);
  }
  if (update) GTEST_SKIP() << "fixtures written to " << fixtures;
}

// A cube of the program's own from the three-quarter view: its top, front and
// right side in three shades, lightest where it faces the light of the upper
// left most, and nothing but the shades on black.
TEST(ThumbnailE2e, ACubeShowsThreeFacesInTheOrderOfTheLight) {
  test::ScratchDir dir;
  // x right, y down, z away from the viewer; each face a quad.
  const auto P = [](int x, int y, int z) {
    return FilePoint{static_cast<int16_t>(320 + x), static_cast<int16_t>(220 + y), static_cast<int16_t>(z)};
  };
  std::vector<FilePoint> cube;
  for (int axis = 0; axis < 3; ++axis) {
    for (int side : {-60, 60}) {
      const int corners[4][2] = {{-60, -60}, {60, -60}, {60, 60}, {-60, 60}};
      for (const auto& c : corners) {
        int v[3];
        v[axis] = side;
        v[(axis + 1) % 3] = c[0];
        v[(axis + 2) % 3] = c[1];
        cube.push_back(P(v[0], v[1], v[2]));
      }
    }
  }
  dir.Write("cube.3d", test::ModelFile(cube));
  for (int size : {128, 256}) {
    const Picture p = Thumbnail(dir, "cube.3d", size);
    ASSERT_EQ(p.px.size(), static_cast<size_t>(size * size));
    for (uint8_t c : p.px) ASSERT_TRUE(c == kBlack || ShadeOf(c) >= 0) << int{c};
    const auto [left, top, right, bottom] = DrawnBox(p);
    const int w = right - left, h = bottom - top;
    // Filled without a gap, between its triangles as between its faces: each row one run.
    for (int y = top; y <= bottom; ++y) {
      int runs = 0;
      for (int x = left; x <= right; ++x)
        runs += p.at(x, y) != kBlack && (x == left || p.at(x - 1, y) == kBlack);
      ASSERT_EQ(runs, 1) << size << ": row " << y;
    }
    // The top's far corner is the highest point, the front's left edge and the
    // right side's right edge the outermost.
    int top_x = left;
    while (p.at(top_x, top) == kBlack) ++top_x;
    const int top_face = ShadeOf(p.at(top_x, top + h / 8));
    const int front = ShadeOf(p.at(left + w / 6, top + 3 * h / 4));
    const int side = ShadeOf(p.at(right - w / 10, top + 3 * h / 5));
    EXPECT_GT(top_face, front) << size;
    EXPECT_GT(front, side) << size;
    EXPECT_GE(side, 0) << size;
  }
}

// Quads with no area (a wire square: each side a quad of two points, and a
// last point alone) are drawn as their outlines.
TEST(ThumbnailE2e, QuadsWithoutAreaAreDrawnAsLines) {
  test::ScratchDir dir;
  const FilePoint a{100, 100, 0}, b{300, 100, 0}, c{300, 300, 40}, d{100, 300, 40};
  dir.Write("wire.3d", test::ModelFile({a, b, b, a, b, c, c, b, c, d, d, c, d, a, a, d, {200, 200, 20}}));
  const Picture p = Thumbnail(dir, "wire.3d", 64);
  ASSERT_EQ(p.px.size(), 64u * 64u);
  const auto [left, top, right, bottom] = DrawnBox(p);
  EXPECT_GE(right - left, 50);
  EXPECT_GE(bottom - top, 30);
  int lit = 0;
  for (uint8_t colour : p.px) {
    EXPECT_TRUE(colour == kBlack || colour == kLightCyan) << int{colour};
    lit += colour != kBlack;
  }
  EXPECT_LT(lit, 64 * 8);  // lines, not a filled square
}

// A ring (a torus of 24 x 12 quads) about the axis given, as an STL (z up by
// its custom) or an OBJ (y up).
std::string Torus(int axis, bool stl) {
  constexpr int kAround = 24, kTube = 12;
  const double pi = std::acos(-1.0);
  auto point = [&](int i, int j) {
    const double u = 2 * pi * i / kAround, v = 2 * pi * j / kTube;
    const double r = 30 + 10 * std::cos(v);
    std::array<double, 3> p{};
    p[static_cast<size_t>((axis + 1) % 3)] = r * std::cos(u);
    p[static_cast<size_t>((axis + 2) % 3)] = r * std::sin(u);
    p[static_cast<size_t>(axis)] = 10 * std::sin(v);
    return p;
  };
  std::ostringstream out;
  if (stl) out << "solid ring\n";
  for (int i = 0; i < kAround; ++i) {
    for (int j = 0; j < kTube; ++j) {
      const std::array<double, 3> q[4] = {point(i, j), point(i + 1, j), point(i + 1, j + 1), point(i, j + 1)};
      if (stl) {
        constexpr int kHalves[2][3] = {{0, 1, 2}, {0, 2, 3}};
        for (const auto& t : kHalves) {
          out << "facet normal 0 0 0\nouter loop\n";
          for (int k = 0; k < 3; ++k)
            out << "vertex " << q[t[k]][0] << " " << q[t[k]][1] << " " << q[t[k]][2] << "\n";
          out << "endloop\nendfacet\n";
        }
      } else {
        for (const auto& c : q) out << "v " << c[0] << " " << c[1] << " " << c[2] << "\n";
        out << "f -4 -3 -2 -1\n";
      }
    }
  }
  if (stl) out << "endsolid ring\n";
  return out.str();
}

// However the ring lies, the thumbnail looks through it: not edge-on, its hole
// in the middle.
TEST(ThumbnailE2e, ARingIsSeenThroughHoweverItLies) {
  test::ScratchDir dir;
  struct Case {
    const char* name;
    int axis;
    bool stl;
  };
  for (const Case& c : {Case{"lying.stl", 2, true}, Case{"facing.obj", 2, false},
                        Case{"sideways.obj", 0, false}, Case{"lying.obj", 1, false}}) {
    dir.WriteText(c.name, Torus(c.axis, c.stl));
    const Picture p = Thumbnail(dir, c.name, 128);
    ASSERT_EQ(p.px.size(), 128u * 128u) << c.name << ErrorText(dir);
    const auto [left, top, right, bottom] = DrawnBox(p);
    const int w = right - left + 1, h = bottom - top + 1;
    EXPECT_GE(std::min(w, h), 3 * std::max(w, h) / 4) << c.name << ": " << w << " x " << h;
    const int mx = (left + right) / 2, my = (top + bottom) / 2;
    int drawn = 0;
    for (int y = my - 2; y <= my + 2; ++y) {
      for (int x = mx - 2; x <= mx + 2; ++x) drawn += p.at(x, y) != kBlack;
    }
    EXPECT_EQ(drawn, 0) << c.name << ": the middle of the ring is drawn over";
  }
}

// The view's rule: three-quarter, and further round for a model flat or long
// along the line of sight, by how much.
TEST(ThumbnailView, TurnsAndTiltsFurtherForModelsFlatOrLongInDepth) {
  struct Case {
    int ex, ey, ez;
    double turn, tilt;
  };
  for (const Case& c : {Case{100, 100, 100, 30, 25}, Case{100, 100, 10, 30, 25}, Case{100, 10, 100, 30, 55},
                        Case{10, 100, 100, 60, 25}, Case{100, 45, 100, 30, 40}, Case{100, 60, 200, 40, 55},
                        Case{100, 100, 400, 60, 55}, Case{0, 0, 0, 30, 25}}) {
    const std::vector<FilePoint> box = {
        {5, -7, 9},
        {static_cast<int16_t>(5 + c.ex), static_cast<int16_t>(-7 + c.ey), static_cast<int16_t>(9 + c.ez)}};
    const ThumbnailView v = ChooseThumbnailView(box);
    EXPECT_NEAR(v.turn, c.turn, 1e-9) << c.ex << " " << c.ey << " " << c.ez;
    EXPECT_NEAR(v.tilt, c.tilt, 1e-9) << c.ex << " " << c.ey << " " << c.ez;
  }
}

}  // namespace
}  // namespace orb
