// Each format's up: the spider of Debian's test models, in every format it comes
// in, stands the same way once converted (z up in STL, COB and XGL, y up in OBJ
// and MDC, FBX by what the file says), and the screen shows the same picture.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "model/main_file.h"
#include "platform/png_writer.h"
#include "support.h"

namespace orb {
namespace {

namespace fs = std::filesystem;

struct Extents {
  std::array<int, 3> lo{32767, 32767, 32767};
  std::array<int, 3> hi{-32768, -32768, -32768};
};

Extents Convert(const test::ScratchDir& dir, const std::string& model, const std::string& out) {
  const std::string cmd = std::string("'") + ORB_EXE + "' convert '" + model + "' '" + (dir / out).string() +
                          "' >/dev/null 2>&1 </dev/null";
  const int raw = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << model;
  Extents e;
  const MainFileData file = ParseMainFile(dir.Read(out));
  EXPECT_EQ(file.error, "") << model;
  for (const FilePoint& p : file.points) {
    const int c[3] = {p.x, p.y, p.z};
    for (int a = 0; a < 3; ++a) {
      e.lo[a] = std::min(e.lo[a], c[a]);
      e.hi[a] = std::max(e.hi[a], c[a]);
    }
  }
  return e;
}

// The box of the drawn model on the screen: left, top, right, bottom.
std::array<int, 4> Drawn(const test::ScratchDir& dir, const std::string& model) {
  test::RunResult r = test::RunHeadless(dir, test::kPastSplash + "keys kj\n", {model});
  EXPECT_EQ(r.status, kScriptEndStatus) << r.stderr_text;
  std::vector<uint8_t> px;
  int w = 0, h = 0;
  std::array<Rgb, 16> pal{};
  std::array<int, 4> box{640, 480, -1, -1};
  if (!ReadPalettedPng((dir / "shot.png").string(), px, w, h, pal)) {
    ADD_FAILURE() << "no screenshot";
    return box;
  }
  for (int y = 21; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (px[static_cast<size_t>(y * w + x)] != 14) continue;
      box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
    }
  }
  return box;
}

TEST(ConvertAxes, TheSpiderStandsTheSameWayInEveryFormat) {
  const fs::path models(ORB_ASSIMP_MODELS);
  ASSERT_TRUE(fs::exists(models / "OBJ/spider.obj")) << "the assimp-testmodels package is not installed";
  test::ScratchDir dir;
  const Extents obj = Convert(dir, (models / "OBJ/spider.obj").string(), "obj.3d");
  // Flat and wide: its legs spread in x and z, its height in y.
  EXPECT_GT(obj.hi[0] - obj.lo[0], 150);
  EXPECT_LT(obj.hi[1] - obj.lo[1], 110);
  for (const char* other :
       {"STL/Spider_binary.stl", "STL/Spider_ascii.stl", "COB/spider_4_3.cob", "COB/spider_6_6_ascii.cob",
        "FBX/spider.fbx", "MDC/spider.mdc", "XGL/Spider_ascii.zgl"}) {
    const Extents e = Convert(dir, (models / other).string(), "other.3d");
    // The same within the fit's rounding.
    for (int a = 0; a < 3; ++a) {
      EXPECT_NEAR(e.lo[a], obj.lo[a], 1) << other << " axis " << a;
      EXPECT_NEAR(e.hi[a], obj.hi[a], 1) << other << " axis " << a;
    }
  }
  // An FBX file that says its z is up is turned so: the spider, made with y up,
  // then lies on its back, its depth upright.
  Bytes fbx;
  {
    std::ifstream in(models / "FBX/spider.fbx", std::ios::binary);
    fbx.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const std::string up_axis("UpAxisS\x03\0\0\0intS\x07\0\0\0IntegerS\0\0\0\0I", 32);
  const auto at = std::search(fbx.begin(), fbx.end(), up_axis.begin(), up_axis.end());
  ASSERT_NE(at, fbx.end());
  ASSERT_EQ(at[32], 1);  // y up
  at[32] = 2;
  dir.Write("z_up.fbx", fbx);
  const Extents lying = Convert(dir, (dir / "z_up.fbx").string(), "lying.3d");
  EXPECT_NEAR(lying.hi[1] - lying.lo[1], obj.hi[2] - obj.lo[2], 1);
  EXPECT_NEAR(lying.hi[2] - lying.lo[2], obj.hi[1] - obj.lo[1], 1);

  // On the screen: the same picture from the OBJ and the STL.
  Convert(dir, (models / "STL/Spider_binary.stl").string(), "stl.3d");
  const std::array<int, 4> from_obj = Drawn(dir, "obj.3d");
  const std::array<int, 4> from_stl = Drawn(dir, "stl.3d");
  EXPECT_GT(from_obj[2] - from_obj[0], 100);
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(from_stl[k], from_obj[k], 2) << k;
}

}  // namespace
}  // namespace orb
