// orbitaliscope convert, through the real program: Debian's test models and
// fixtures of our own, into the program and out of it again.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <numbers>
#include <regex>
#include <sstream>
#include <tuple>

#include "convert/convert_assets.h"
#include "core/scene_store.h"
#include "damaged_models.h"
#include "model/objects_file.h"
#include "platform/png_writer.h"
#include "support.h"

namespace orb {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Runs the built program through a shell and judges it by what a user would see: its exit status,
// its two output streams, the files it leaves and the picture it draws. Each test works in a
// scratch folder of its own; Convert() and RunProgram() run a command there, collect its streams
// in two files and delete these again, so that a listing of the folder shows only inputs and
// results. Round trips turn a model into .3d, send it out through another format and back, and
// compare the bytes. Tests of refused input list the folder first and require the same list
// afterwards. A few checks call the converter's functions directly in the test process, where the
// command line does not reach.
struct Converted {
  int status = -1;
  std::string out;
  std::string err;
};

// Inside single quotes a shell gives no character a special meaning, so only the single quote
// itself needs work: it closes the string, adds an escaped quote and opens the string again.
// "it's" becomes 'it'\''s'. The tests below pass names with escape bytes, so no argument may go in
// unquoted.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string Text(const test::ScratchDir& dir, const std::string& name) {
  const Bytes b = dir.Read(name);
  return std::string(b.begin(), b.end());
}

// The command first changes into the scratch folder, so arguments can be bare names and the
// messages show those same names. Standard input is /dev/null, so nothing can wait for a key.
// Standard error is a file and not a terminal, which is why a successful run can be required to
// leave it empty.
Converted Convert(const test::ScratchDir& dir, const std::vector<std::string>& args) {
  std::string cmd = "cd " + Quote(dir.path().string()) + " && " + Quote(ORB_EXE) + " convert";
  for (const std::string& a : args) cmd += " " + Quote(a);
  cmd += " </dev/null >convert.out 2>convert.err";
  const int raw = std::system(cmd.c_str());
  Converted c;
  // An exit status lies between 0 and 255, so -1 cannot equal a status that a test expects.
  c.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  c.out = Text(dir, "convert.out");
  c.err = Text(dir, "convert.err");
  // Both capture files go once they are read. Left behind, they would show up in Files() and break
  // the comparison of the folder before and after a command.
  fs::remove(dir / "convert.out");
  fs::remove(dir / "convert.err");
  return c;
}

std::string Model(const std::string& name) {
  return (fs::path(ORB_ASSIMP_MODELS) / name).string();
}

// The files in the folder, but for those the test harness writes.
std::vector<std::string> Files(const test::ScratchDir& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
  // A directory iterator promises no order, so two listings of the same folder can be compared
  // only once sorted.
  std::sort(names.begin(), names.end());
  return names;
}

// The largest distance from (320, 240, 12), the point the fit centres a model on. A point at (320,
// 240, 162) gives 150. An empty list gives 0, which fails a test that also asks for a least
// distance.
double Farthest(const std::vector<FilePoint>& points) {
  double d = 0;
  for (const FilePoint& p : points) d = std::max(d, std::hypot(p.x - 320.0, p.y - 240.0, p.z - 12.0));
  return d;
}

// The model drawn after start-up: how many pixels of the drawing colour the
// scene shows, and where they lie.
struct Picture {
  int pixels = 0;
  // The box starts inside out so that the first pixel found sets all four sides. If none is found,
  // its width is -1 - 640 = -641 and the tests of the least width and height fail.
  int left = 640, top = 480, right = -1, bottom = -1;
};

// Starts the program without a display, with the model as its argument, lets a short key script
// run and then examines the screenshot left in the folder. The state dump is handed over only if
// the caller passes a place for it.
Picture Draw(const test::ScratchDir& dir, const std::string& model, json* dump = nullptr) {
  test::RunResult r = test::RunHeadless(dir, test::kPastSplash + "keys kj\n", {model});
  EXPECT_EQ(r.status, kScriptEndStatus) << r.stderr_text;
  if (dump != nullptr) *dump = r.dump;
  std::vector<uint8_t> px;
  int w = 0, h = 0;
  std::array<Rgb, 16> pal{};
  Picture pic;
  if (!ReadPalettedPng((dir / "shot.png").string(), px, w, h, pal)) {
    // The failure is recorded and an empty picture returned, so the caller goes on without reading
    // pixels that are not there.
    ADD_FAILURE() << "no screenshot";
    return pic;
  }
  // The top 21 rows are left out of the count. A drawing that reaches into them still shows, as
  // its top is then 21, and the model tests ask for more than 21.
  for (int y = 21; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // The image has one palette index for each pixel, row after row, so pixel (x, y) is at y * w
      // + x. The product is formed in int, which is ample for a screen of this size.
      if (px[static_cast<size_t>(y * w + x)] != 14) continue;
      ++pic.pixels;
      pic.left = std::min(pic.left, x);
      pic.right = std::max(pic.right, x);
      pic.top = std::min(pic.top, y);
      pic.bottom = std::max(pic.bottom, y);
    }
  }
  return pic;
}

// "wrote NAME: F faces in P points ..."
size_t WrittenFaces(const std::string& out) {
  // The report says "1 face" or "2 faces", hence the optional s. The name may hold no colon. If no
  // such line is found the result is 0, which does not match the face count of a model that was
  // written.
  std::smatch m;
  if (!std::regex_search(out, m, std::regex(R"(wrote [^:]+: (\d+) faces? in (\d+) points?)"))) return 0;
  return std::stoul(m[1]);
}

struct DebianModel {
  const char* path;
  const char* read;  // what the command says it read
  // The count before simplification. It is used to build the sentence the command must print, or
  // must not print for a model that fits.
  int faces;
  // Whether the model has to be simplified does not follow from the face count alone. The 3000
  // points hold 750 quads, and 1368 triangles could fit in 684 quads if all of them paired. 285
  // faces fit in any case, with at most 1140 points.
  bool simplified;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct. Without it a failure message would show the raw bytes of the parameter.
void PrintTo(const DebianModel& model, std::ostream* os) {
  *os << model.path;
}

// GoogleTest builds a new fixture for each model, so each starts in an empty folder and the fixed
// names used below, such as m.3d, cannot meet the files of another run.
class DebianModelTest : public ::testing::TestWithParam<DebianModel> {
 protected:
  test::ScratchDir dir;
};

// Three checks on one conversion, in order: the counts and the fit of the written file, the
// picture the program draws from it, and the round trip through OBJ and PLY. The first conversion
// is asserted because the later steps read its file.
TEST_P(DebianModelTest, StandsOnTheScreenAndComesBackThroughObjAndPly) {
  const DebianModel& c = GetParam();
  ASSERT_TRUE(fs::exists(Model(c.path))) << "the assimp-testmodels package is not installed";
  Converted r = Convert(dir, {Model(c.path), "m.3d"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find(c.read), std::string::npos) << r.out;

  MainFileData file = ParseMainFile(dir.Read("m.3d"));
  ASSERT_EQ(file.error, "");
  const size_t n = file.points.size();
  // A face takes four points whether it is a quad or a triangle, so the number of points is a
  // multiple of four and a quarter of it must be the face count in the report.
  EXPECT_EQ(n % 4, 0u);
  EXPECT_LE(n, static_cast<size_t>(kMaxPoints));
  EXPECT_EQ(WrittenFaces(r.out), n / 4) << r.out;
  EXPECT_LE(Farthest(file.points), 150.0);
  // The fit brings the farthest point to a distance of about 150. The lower bound leaves room for
  // rounding to whole coordinates, yet catches a model that came out too small.
  EXPECT_GE(Farthest(file.points), 147.0);
  const std::string simplified = "simplified to fit in 3000 points: " + std::to_string(c.faces) +
                                 " faces before, " + std::to_string(n / 4) + " after";
  // Compares two truths instead of only searching: a simplified model must print this exact
  // sentence with both counts, and a model that fits must not.
  EXPECT_EQ(r.out.find(simplified) != std::string::npos, c.simplified) << r.out;

  json dump;
  Picture pic = Draw(dir, "m.3d", &dump);
  // The program's PointCount stands one past the number of points in the file, the same convention
  // by which an object table's last object ends at n + 1.
  EXPECT_EQ(dump["PointCount"], n + 1);
  EXPECT_GT(pic.pixels, 800);
  EXPECT_GT(pic.right - pic.left, 60);
  EXPECT_GT(pic.bottom - pic.top, 60);
  // Strict bounds on all four sides: a model that touches an edge of the 640 by 480 screen may
  // have been cut off there.
  EXPECT_GT(pic.left, 0);
  EXPECT_LT(pic.right, 639);
  EXPECT_GT(pic.top, 21);
  EXPECT_LT(pic.bottom, 479);

  for (const char* other : {"m.obj", "m.ply"}) {
    // Both directions need --no-fit. A fit on either one would turn or scale the points, and the
    // files could not then be equal byte for byte. Equal bytes also mean that the order of the
    // faces and the first corner of each have survived.
    ASSERT_EQ(Convert(dir, {"--no-fit", "m.3d", other}).status, 0) << other;
    Converted back = Convert(dir, {"--no-fit", other, "back.3d"});
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(dir.Read("back.3d"), dir.Read("m.3d")) << other;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Convert, DebianModelTest,
    ::testing::Values(DebianModel{"OBJ/spider.obj", "19 meshes, 1368 faces", 1368, true},
                      DebianModel{"STL/Wuson.stl", "1 mesh, 3732 faces", 3732, true},
                      DebianModel{"STL/sphereWithHole.stl", "1 mesh, 285 faces", 285, false},
                      DebianModel{"PLY/Wuson.ply", "1 mesh, 3732 faces", 3732, true},
                      DebianModel{"OFF/Cube.off", "1 mesh, 6 faces", 6, false},
                      DebianModel{
                          "Collada/duck.dae",
                          "1 mesh, 2160 faces (8 polygons of more than four corners cut into triangles)",
                          2160, true}),
    [](const ::testing::TestParamInfo<DebianModel>& model) {
      // "STL/Wuson.stl" gives "Wuson_stl". The extension has to be part of the name because
      // PLY/Wuson.ply has the same stem, and GoogleTest refuses two tests of one name.
      const fs::path p(model.param.path);
      return p.stem().string() + "_" + p.extension().string().substr(1);
    });

class ConvertTest : public ::testing::Test {
 protected:
  test::ScratchDir dir;
};

TEST_F(ConvertTest, TheRoomIsAskedForOrKeptExactly) {
  Converted r = Convert(dir, {"--max-points", "1000", Model("STL/Wuson.stl"), "small.3d"});
  ASSERT_EQ(r.status, 0) << r.err;
  MainFileData file = ParseMainFile(dir.Read("small.3d"));
  EXPECT_LE(file.points.size(), 1000u);
  // The lower bound makes sure that the simplifier uses the room it is given. A result of a few
  // hundred points would satisfy the limit but lose detail for nothing.
  EXPECT_GE(file.points.size(), 800u);
  EXPECT_NE(r.out.find("simplified to fit in 1000 points: 3732 faces before, " +
                       std::to_string(file.points.size() / 4) + " after"),
            std::string::npos)
      << r.out;

  Converted exact = Convert(dir, {"--exact", Model("STL/Wuson.stl"), "exact.3d"});
  EXPECT_EQ(exact.status, 2);
  EXPECT_NE(exact.err.find("more than 3000, and --exact keeps it from being simplified"), std::string::npos)
      << exact.err;
  // The refusal must come before any output is created, not leave an empty or partial file.
  EXPECT_FALSE(dir.Exists("exact.3d"));
  // What fits goes in whole.
  Converted fits = Convert(dir, {"--exact", Model("STL/sphereWithHole.stl"), "sphere.3d"});
  EXPECT_EQ(fits.status, 0) << fits.err;
  EXPECT_EQ(fits.out.find("simplified"), std::string::npos);
}

// Follows one object table through three readers: the test's own parse, the program's loader, and
// an OBJ whose groups must rebuild the table on the way back.
TEST_F(ConvertTest, EachMeshBecomesAnObjectAndEachObjectAGroup) {
  Converted r = Convert(dir, {"--objects", Model("OBJ/spider.obj"), "spider.3d"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(", 19 objects"), std::string::npos) << r.out;
  ObjectsFileData file = ParseObjectsFile(dir.Read("spider.3d"));
  ASSERT_EQ(file.error, "");
  ASSERT_EQ(file.objects.size(), 19u);
  const size_t n = file.points.size();
  EXPECT_LE(n, static_cast<size_t>(kMaxPoints));
  EXPECT_LE(Farthest(file.points), 150.0);
  for (size_t o = 0; o < file.objects.size(); ++o) {
    const StoredObject& obj = file.objects[o];
    // Starts count from 1 and an object has no stored length: it reaches to the start of the next
    // one, and the last reaches to n + 1. With starts 1 and 41, the first object holds points 1 to
    // 40, which are elements 0 to 39 of the vector.
    const size_t end = o + 1 < file.objects.size() ? file.objects[o + 1].start : n + 1;
    ASSERT_LT(obj.start, end) << o;
    // Starts are 1, 5, 9 and so on, so the border between two objects never divides a quad.
    EXPECT_EQ((obj.start - 1) % 4, 0u) << o;
    int lo[3] = {99999, 99999, 99999}, hi[3] = {-99999, -99999, -99999};
    for (size_t k = obj.start; k < end; ++k) {
      const int c[3] = {file.points[k - 1].x, file.points[k - 1].y, file.points[k - 1].z};
      for (int a = 0; a < 3; ++a) {
        lo[a] = std::min(lo[a], c[a]);
        hi[a] = std::max(hi[a], c[a]);
      }
    }
    // The stored centre must be the middle of the object's box, rounded either way. Doubling it
    // avoids fractions: for a box from 3 to 6 the sum is 9, and both 4 and 5 pass, as 8 and 10 are
    // each 1 away.
    EXPECT_LE(std::abs(2 * obj.x - (lo[0] + hi[0])), 1) << o;
    EXPECT_LE(std::abs(2 * obj.y - (lo[1] + hi[1])), 1) << o;
    EXPECT_LE(std::abs(2 * obj.z - (lo[2] + hi[2])), 1) << o;
    EXPECT_EQ(obj.axis, 2) << o;
  }

  // The program loads it with its table (File menu, "Load objects").
  dir.Write("pice.3d", test::PiceModel());
  json d = test::RunFromMainLoop(dir, "fkey 1\nkeys mmmmmmm+\nline spider.3d\nkeys x\\e\n");
  EXPECT_EQ(d["ObjectCount"], 19);
  EXPECT_EQ(d["PointCount"], n + 1);
  // The start of the last of the 19 objects. It would be off if the sizes of the objects before it
  // had been read wrongly.
  EXPECT_EQ(d["ObjectStart"][18], file.objects[18].start);

  // Out again: one named group per object, and back to the same file.
  ASSERT_EQ(Convert(dir, {"--objects", "--no-fit", "spider.3d", "spider.obj"}).status, 0);
  const std::string obj = Text(dir, "spider.obj");
  for (int o = 1; o <= 19; ++o)
    EXPECT_NE(obj.find("\ng object_" + std::to_string(o) + "\n"), std::string::npos) << o;
  // The groups in the OBJ become objects again. The comparison covers the whole file, thus the
  // table with its starts and centres as well as the points.
  Converted back = Convert(dir, {"--objects", "--no-fit", "spider.obj", "back.3d"});
  ASSERT_EQ(back.status, 0) << back.err;
  EXPECT_EQ(dir.Read("back.3d"), dir.Read("spider.3d"));
}

// Slots: a quad, a quad repeating its third corner, one repeating its first,
// one of two corners only, and two points after the last whole quad.
std::vector<FilePoint> MixedQuads() {
  // Eighteen points: four slots of four and two left over. The second and third slots reuse
  // corners of the first, so that welding has something to join.
  return {{0, 0, 0},    {90, 0, 0},   {90, 90, 0}, {0, 90, 0}, {90, 0, 0}, {90, 90, 0},
          {90, 90, 90}, {90, 90, 90}, {0, 0, 0},   {90, 0, 0}, {0, 0, 0},  {0, 90, 0},
          {5, 5, 5},    {5, 5, 5},    {6, 6, 6},   {6, 6, 6},  {1, 1, 1},  {2, 2, 2}};
}

TEST_F(ConvertTest, OutOfTheProgramCornersAreWeldedAndRepeatedOnesCounted) {
  dir.Write("mixed.3d", test::ModelFile(MixedQuads()));
  Converted r = Convert(dir, {"mixed.3d", "mixed.obj"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(
      r.out.find("read mixed.3d: 18 points, 1 quad, 2 quads whose corners repeat (triangles), 1 quad with "
                 "fewer than three distinct corners left out, 2 points after the last whole quad"),
      std::string::npos)
      << r.out;
  // Three faces of the four slots: the whole quad and the two with a repeated corner. The slot
  // with only two distinct corners encloses no area and is left out.
  EXPECT_NE(r.out.find("wrote mixed.obj: 3 faces in 1 group"), std::string::npos) << r.out;
  const std::string obj = Text(dir, "mixed.obj");
  std::vector<std::string> vertices, faces;
  std::istringstream lines(obj);
  for (std::string line; std::getline(lines, line);) {
    // The blank after the letter keeps out lines for normals and texture coordinates, which begin
    // with "vn" and "vt".
    if (line.rfind("v ", 0) == 0) vertices.push_back(line);
    if (line.rfind("f ", 0) == 0) faces.push_back(line);
  }
  // The four corners of the first quad and (90, 90, 90). The points of the left-out slot and the
  // two after the last quad must not appear as vertices.
  EXPECT_EQ(vertices.size(), 5u);  // each shared corner once
  ASSERT_EQ(faces.size(), 3u);
  // A corner is a vertex number with optional further indices: "3", "3/1/2" and "3//2" each count
  // once. The search starts two characters in, behind the "f ".
  const std::regex corner(R"(\d+(/\d*)*)");
  std::vector<size_t> corners;
  for (const std::string& f : faces) {
    corners.push_back(static_cast<size_t>(
        std::distance(std::sregex_iterator(f.begin() + 2, f.end(), corner), std::sregex_iterator())));
  }
  // The quads whose corners repeat leave with their four.
  EXPECT_EQ(corners, (std::vector<size_t>{4, 4, 4}));

  ASSERT_EQ(Convert(dir, {"mixed.3d", "mixed.ply"}).status, 0);
  EXPECT_NE(Text(dir, "mixed.ply").find("element face 3\n"), std::string::npos);
  // Each repeated corner has a vertex of its own in PLY, so that the face keeps its four.
  EXPECT_NE(Text(dir, "mixed.ply").find("element vertex 7\n"), std::string::npos);
}

TEST_F(ConvertTest, BinaryStlHasOneNormalATriangle) {
  dir.Write("mixed.3d", test::ModelFile(MixedQuads()));
  ASSERT_EQ(Convert(dir, {"mixed.3d", "mixed.stl"}).status, 0);
  const Bytes b = dir.Read("mixed.stl");
  // A binary STL is an 80-byte header, a 4-byte count and 50 bytes for each triangle, so four
  // triangles make 284 bytes. The size is checked before the loop reads any record.
  ASSERT_GE(b.size(), 84u);
  uint32_t count = 0;
  std::memcpy(&count, b.data() + 80, 4);
  ASSERT_EQ(count, 4u);  // the quad in two, then the two triangles
  ASSERT_EQ(b.size(), 84u + 50u * count);
  for (uint32_t t = 0; t < count; ++t) {
    float f[12];
    // Copied out because a 50-byte record does not keep floats aligned. The twelve values are the
    // normal and then the three corners, starting at f[3], f[6] and f[9]; the last two bytes of
    // the record are not read.
    std::memcpy(f, b.data() + 84 + 50 * t, sizeof f);
    const double u[3] = {f[6] - f[3], f[7] - f[4], f[8] - f[5]};
    const double v[3] = {f[9] - f[3], f[10] - f[4], f[11] - f[5]};
    // The cross product of two edges from the first corner. Its direction follows the order of the
    // corners, so the comparison finds a reversed normal or winding as well as a wrong length. A
    // triangle without area has length 0 and is stopped by the assertion before the division.
    double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    ASSERT_GT(len, 0) << t;
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(f[a], n[a] / len, 1e-6) << t << " " << a;
  }
}

// A cube of six quads, a roof of two flat triangles above it and a pentagon beside it.
constexpr const char* kHouse =
    "v 0 0 0\nv 2 0 0\nv 2 2 0\nv 0 2 0\nv 0 0 2\nv 2 0 2\nv 2 2 2\nv 0 2 2\n"
    "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n"
    "v 0 3 0\nv 2 3 0\nv 2 3 2\nv 0 3 2\n"
    "f 9 10 11\nf 9 11 12\n"
    "v 4 0 0\nv 6 0 0\nv 7 1 0\nv 5 2 0\nv 3 1 0\nf 13 14 15 16 17\n";

TEST_F(ConvertTest, AModelOfOurOwnGoesInWithItsQuadsAndPairs) {
  dir.WriteText("house.obj", kHouse);
  Converted r = Convert(dir, {"--no-fit", "house.obj", "house.3d"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Eleven faces: the six quads, the two roof triangles and three triangles from the pentagon. The
  // roof makes one pair, the pentagon another pair and one triangle left single.
  EXPECT_NE(
      r.out.find("read house.obj: 1 mesh, 11 faces (1 polygon of more than four corners cut into triangles)"),
      std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("6 quads as given, 2 from pairs of triangles, 1 single triangle"), std::string::npos)
      << r.out;
  MainFileData file = ParseMainFile(dir.Read("house.3d"));
  // Six given quads, two paired ones and one single triangle fill nine slots of four points.
  ASSERT_EQ(file.points.size(), 36u);
  // The first face names corners 1 4 3 2, so the second point is vertex 4, (0, 2, 0), and the
  // third is vertex 3, (2, 2, 0). With --no-fit the coordinates arrive unturned, which makes these
  // values readable directly.
  EXPECT_EQ(file.points[1].y, 2);  // the first quad as given: corners 1 4 3 2
  EXPECT_EQ(file.points[2].x, 2);
  // The single triangle repeats its third corner.
  EXPECT_EQ(std::tie(file.points[35].x, file.points[35].y, file.points[35].z),
            std::tie(file.points[34].x, file.points[34].y, file.points[34].z));

  // Fitted: around (320, 240, 12), within 150, the roof (y = 3, the seventh face) at the top.
  ASSERT_EQ(Convert(dir, {"house.obj", "fitted.3d"}).status, 0);
  MainFileData fitted = ParseMainFile(dir.Read("fitted.3d"));
  EXPECT_LE(Farthest(fitted.points), 150.0);
  // On the screen y grows downwards, so the top of the model has the smallest y. The roof is the
  // seventh face and fills points 24 to 27. If the fit did not turn the model upright, the roof
  // would end up at the bottom.
  int top = 9999;
  for (const FilePoint& p : fitted.points) top = std::min<int>(top, p.y);
  for (size_t k = 24; k < 28; ++k) EXPECT_EQ(fitted.points[k].y, top) << k;
  Picture pic = Draw(dir, "fitted.3d");
  EXPECT_GT(pic.pixels, 300);
}

TEST_F(ConvertTest, OtherFormatsOfTheLibraryComeBackToo) {
  dir.WriteText("house.obj", kHouse);
  ASSERT_EQ(Convert(dir, {"house.obj", "house.3d"}).status, 0);
  // The fitted house has given quads, paired ones and a triangle with a repeated corner. Equal
  // bytes after the trip show that a format keeps four-cornered faces and their order, and does
  // not weld or divide them.
  for (const char* format : {"house.dae", "house.x", "house.x3d"}) {
    Converted out = Convert(dir, {"--no-fit", "house.3d", format});
    ASSERT_EQ(out.status, 0) << format << out.err;
    Converted back = Convert(dir, {"--no-fit", format, "back.3d"});
    ASSERT_EQ(back.status, 0) << format << back.err;
    EXPECT_EQ(dir.Read("back.3d"), dir.Read("house.3d")) << format;
  }
}

// Every format convert offers writes the demonstration model and the spider, in the child as
// every export runs; the writer that crashes on them is not offered, and a crash of a writer is
// said as the library's, not the file's.
TEST_F(ConvertTest, EveryOfferedFormatWritesAndAWriterCrashIsTheLibrarys) {
  dir.Write("pice.3d", test::PiceModel());
  fs::copy_file(fs::path(ORB_ASSIMP_MODELS) / "OBJ/spider.obj", dir / "spider.obj");
  const std::vector<std::string> offered = ExportExtensions();
  // A guard for the loop below: with an empty or shortened list it would pass without testing
  // much.
  EXPECT_GE(offered.size(), 10u);
  for (const std::string& ext : offered) {
    for (const char* in : {"pice.3d", "spider.obj"}) {
      const Converted r = Convert(dir, {in, "out" + ext});
      EXPECT_EQ(r.status, 0) << in << " to " << ext << ": " << r.err;
      EXPECT_GT(dir.Read("out" + ext).size(), 0u) << in << " to " << ext;
      // Both inputs write to the same name. If the first result stayed, a second run that reported
      // success but wrote nothing would go unnoticed.
      fs::remove(dir / ("out" + ext));
    }
  }
  EXPECT_EQ(std::find(offered.begin(), offered.end(), ".pbrt"), offered.end());
  const Converted pbrt = Convert(dir, {"pice.3d", "out.pbrt"});
  EXPECT_EQ(pbrt.status, 2);
  EXPECT_EQ(pbrt.err, "orbitaliscope convert: cannot write out.pbrt: unknown format .pbrt\n");
  EXPECT_FALSE(dir.Exists("out.pbrt"));
  // The crashing writer itself, in the child: the program goes on and says whose the fault is.
  MeshModel model;
  model.meshes.push_back({"quad", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}}});
  // The command line refuses this extension, so the writer is reached by calling the function
  // directly. The crash happens in a child process; that the test goes on to compare the message
  // is itself part of what is tested.
  const FormatRead crashed = EncodeAssetInChild(model, "pbrt", "pice.3d", {});
  EXPECT_EQ(crashed.error, "the import library could not write PBRT files of this model");
  EXPECT_NE(Convert(dir, {"--help"}).out.find(".ply"), std::string::npos);
}

TEST_F(ConvertTest, BadInputIsRefusedWithStatusTwoAndWritesNothing) {
  dir.WriteText("model.xyz", "v 0 0 0\n");
  dir.WriteText("bad.stl", "this is not a model\n");
  dir.WriteText(
      "cloud.ply",
      "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
      "end_header\n0 0 0\n1 0 0\n0 1 0\n");
  dir.WriteText("lines.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nl 1 2\nl 2 3\n");
  // 40000 is beyond 32767, the largest value of a signed 16-bit coordinate. It can be refused only
  // with --no-fit, since a fit would scale it down.
  dir.WriteText("big.obj", "v 0 0 0\nv 40000 0 0\nv 0 1 0\nf 1 2 3\n");
  std::string many;
  // One group more than the table's 255 objects. The negative indices count back from the latest
  // vertex, so -3 -2 -1 are the three just written and no running number is needed.
  for (int g = 1; g <= 256; ++g) {
    many += "g part" + std::to_string(g) + "\nv " + std::to_string(g) + " 0 0\nv " + std::to_string(g) +
            " 1 0\nv " + std::to_string(g) + " 0 1\nf -3 -2 -1\n";
  }
  dir.WriteText("many.obj", many);
  dir.Write("empty.3d", test::ModelFile({}));
  dir.Write("short.3d", Bytes{5, 0, 1, 0, 2, 0, 3, 0});
  dir.Write("cube.3d", test::ModelFile(test::CountingPoints(8)));
  // The name has an extension that can be read, so the refusal has to come from the kind of the
  // file and not from its name.
  fs::create_directory(dir / "folder.obj");
  dir.WriteText("keep.3d", "keep");
  // Taken once all inputs exist, and before the first command. It holds names only, which is why
  // the contents of keep.3d are compared separately at the end.
  const std::vector<std::string> before = Files(dir);
  struct Case {
    std::vector<std::string> args;
    const char* message;
    int status;
  };
  // Each message is compared with the start of stderr, so a row may leave out what follows. A row
  // that ends in a line break also requires the line to end there. Status 2 is for refused
  // arguments and input; the output in a folder that does not exist gives 4.
  for (const Case& c : {
           Case{{"missing.obj", "out.3d"}, "cannot read missing.obj: No such file or directory", 2},
           Case{{"folder.obj", "out.3d"}, "cannot read folder.obj: it is a folder", 2},
           Case{{"model.xyz", "out.3d"}, "cannot read model.xyz: unknown format .xyz", 2},
           Case{{"cube.3d", "out.abc"}, "cannot write out.abc: unknown format .abc", 2},
           Case{{"cube.3d", "out"}, "cannot write out: unknown format (the name has no extension)", 2},
           Case{{"cube.3d", "out.gltf"}, "cannot write out.gltf: this format writes more than one file", 2},
           Case{{"cube.3d", "out.3mf"}, "cannot write out.3mf: unknown format .3mf", 2},
           Case{{"bad.stl", "out.3d"},
                "cannot read bad.stl: the file is damaged, or not a model of this kind\n",
                2},
           Case{{"cloud.ply", "out.3d"},
                "cannot convert cloud.ply: it holds no faces, only 3 points (a point cloud)",
                2},
           Case{{"lines.obj", "out.3d"},
                "cannot convert lines.obj: it holds no faces, only points and lines",
                2},
           Case{{"empty.3d", "out.obj"}, "cannot convert empty.3d: it holds no faces", 2},
           Case{{"short.3d", "out.obj"}, "cannot read short.3d: the file is shorter than its 5 points", 2},
           Case{{"--objects", "cube.3d", "out.obj"},
                "cannot read cube.3d: the file is shorter than its counts",
                2},
           Case{{"--no-fit", "big.obj", "out.3d"},
                "cannot convert big.obj: the point (40000, 0, 0) does not fit in 16 bits",
                2},
           Case{{"--objects", "many.obj", "out.3d"},
                "cannot convert many.obj: its 256 meshes are more than the 255 objects the table holds",
                2},
           Case{{"--no-fit", "big.obj", "keep.3d"},
                "cannot convert big.obj: the point (40000, 0, 0) does not fit in 16 bits",
                2},
           Case{{"cube.3d", "no/such/out.obj"}, "cannot write no/such/out.obj: No such file or directory", 4},
       }) {
    Converted r = Convert(dir, c.args);
    EXPECT_EQ(r.status, c.status) << c.args[0] << " " << r.err;
    EXPECT_EQ(r.err.rfind(std::string("orbitaliscope convert: ") + c.message, 0), 0u)
        << c.args[0] << ": " << r.err;
    EXPECT_EQ(r.out.find("wrote"), std::string::npos) << c.args[0];
    EXPECT_EQ(Files(dir), before) << c.args[0];
  }
  EXPECT_EQ(Text(dir, "keep.3d"), "keep");
  // The command line itself.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"cube.3d"},
                                               {"--max-points", "3001", "cube.3d", "out.obj"},
                                               {"--max-points", "3", "cube.3d", "out.obj"},
                                               {"--fit", "cube.3d", "out.obj"}}) {
    // In turn: no output name, a limit above the 3000 points, a limit too small for one face of
    // four points, and an option that is refused.
    EXPECT_EQ(Convert(dir, args).status, 2) << args[0];
  }
  EXPECT_EQ(Files(dir), before);
}

// The rows that use this each expect one particular failure of the importer, so a model and its
// seed belong together: a change of either may lead to another failure, or to none.
Bytes Damaged(const std::string& model, uint32_t seed) {
  std::ifstream in(Model(model), std::ios::binary);
  return test::Damaged(Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), seed);
}

// Files on which the import library hangs, crashes or runs out of memory: each
// ends with status 2, one line that says what happened, and nothing written.
TEST_F(ConvertTest, AnImporterThatHangsCrashesOrOverrunsEndsWithOneLine) {
  ASSERT_TRUE(fs::exists(Model("PLY/cube_binary.ply"))) << "the assimp-testmodels package is not installed";
  fs::copy_file(fs::path(ORB_SOURCE_DIR) / "tests/fixtures/damaged/broken_element.ply",
                dir / "broken_element.ply");
  dir.Write("crash.ply", Damaged("PLY/cube_binary.ply", 10));
  dir.Write("abort.cob", Damaged("COB/molecule.cob", 7));
  dir.Write("memory.cob", Damaged("COB/molecule.cob", 67));
  // Opening a pipe for reading blocks until somebody writes to it. The refusal therefore has to
  // come from looking at the kind of the file before it is opened; otherwise the command would
  // wait.
  ASSERT_EQ(::mkfifo((dir / "pipe.ply").c_str(), 0600), 0);
  const std::vector<std::string> before = Files(dir);
  const std::string damaged = ": the file is damaged, or not a model of this kind";
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // The first two rows use the same file with and without the sandbox, and with .3d and .obj as
  // output: the time limit has to hold in each case, and the message has to name the limit that
  // was given.
  for (
      const Case& c : {
          Case{
              {"--time-limit", "2", "broken_element.ply", "out.3d"},
              "the importer did not finish within 2 s on broken_element.ply: the file is damaged, or needs a "
              "longer --time-limit"},
          Case{
              {"--no-sandbox", "--time-limit", "1", "broken_element.ply", "out.obj"},
              "the importer did not finish within 1 s on broken_element.ply: the file is damaged, or needs a "
              "longer --time-limit"},
          Case{{"crash.ply", "out.3d"}, "the importer crashed on crash.ply (segmentation fault)" + damaged},
          Case{{"abort.cob", "out.3d"}, "the importer crashed on abort.cob (abort)" + damaged},
          Case{{"--memory-limit", "256", "memory.cob", "out.3d"},
               "the importer needed more than 256 MiB on memory.cob: the file is damaged, or needs a larger "
               "--memory-limit"},
          Case{{"pipe.ply", "out.3d"}, "cannot read pipe.ply: it is not a regular file"},
      }) {
    Converted r = Convert(dir, c.args);
    EXPECT_EQ(r.status, 2) << c.message;
    // The whole of stderr is compared, not its start, so nothing the library or the child prints
    // while failing may slip through beside the one line.
    EXPECT_EQ(r.err, "orbitaliscope convert: " + c.message + "\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Files(dir), before) << c.message;
  }
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--time-limit", "0", "crash.ply", "out.3d"},
        {"--memory-limit", "10", "crash.ply", "out.3d"},
        {"--time-limit", "x", "crash.ply", "out.3d"}}) {
    Converted r = Convert(dir, args);
    EXPECT_EQ(r.status, 2) << args[0] << args[1];
    // The limits are out of range or not a number, and the input is the file that crashes the
    // importer. A message without that word shows that the command line was refused before the
    // importer was started.
    EXPECT_EQ(r.err.find("importer"), std::string::npos) << r.err;
  }
  EXPECT_EQ(Files(dir), before);
}

// The program run in the folder with the arguments (quoted here) under a
// watch that ends it after 30 s: its status, stdout and stderr.
Converted RunProgram(const test::ScratchDir& dir, const std::string& command,
                     const std::vector<std::string>& args) {
  // When timeout has to end the program it returns 124, which no test here expects. A hang
  // therefore turns into a failed status check, and the test run goes on.
  std::string cmd = "cd " + Quote(dir.path().string()) + " && timeout 30 " + Quote(ORB_EXE) + " " + command;
  for (const std::string& a : args) cmd += " " + Quote(a);
  cmd += " </dev/null >run.out 2>run.err";
  const int raw = std::system(cmd.c_str());
  Converted c;
  c.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  c.out = Text(dir, "run.out");
  c.err = Text(dir, "run.err");
  fs::remove(dir / "run.out");
  fs::remove(dir / "run.err");
  return c;
}

// A glTF whose nodes form a chain of the given length, each naming the next
// twice, the last one mesh of one triangle: 2^levels copies of it.
std::string InstancedGltf(int levels, const std::string& mesh_name = "tri") {
  // With two levels, node 0 names node 1 twice, node 1 names node 2 twice and node 2 holds the
  // mesh, which makes four copies. With none, the single node holds the mesh. The file grows by
  // one short node for each level while the copies double.
  std::string nodes;
  for (int i = 0; i < levels; ++i)
    nodes += "{\"children\":[" + std::to_string(i + 1) + "," + std::to_string(i + 1) + "]},";
  nodes += "{\"mesh\":0}";
  // The mesh name goes into the JSON as it stands, so a caller whose name contains a double quote
  // has to pass it already escaped. The buffer of 36 bytes is three corners of three 4-byte
  // floats.
  return R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[)" + nodes +
         R"(],"meshes":[{"name":")" + mesh_name +
         R"(","primitives":[{"attributes":{"POSITION":0}}]}],"accessors":[{"bufferView":0,"componentType":5126,)"
         R"("count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]}],"bufferViews":[{"buffer":0,"byteLength":36}],)"
         R"("buffers":[{"byteLength":36,"uri":"data:application/octet-stream;base64,)"
         R"(AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA"}]})";
}

// Nodes that name their meshes again and again count against a budget before
// any copy is made: the bomb of 2^17 copies of one triangle ends at once with
// one line; as many as any file may place (4096) are read.
TEST_F(ConvertTest, RepeatedInstancesCountAgainstABudgetBeforeTheyAreMade) {
  // The two files lie on either side of the budget: 2^17 is 131072 copies, while 2^12 is exactly
  // 4096 and must still be read.
  dir.WriteText("bomb.gltf", InstancedGltf(17));
  dir.WriteText("few.gltf", InstancedGltf(12));
  const auto start = std::chrono::steady_clock::now();
  const Converted bomb = RunProgram(dir, "convert", {"--time-limit", "5", "bomb.gltf", "out.3d"});
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The time limit of 5 s and a second to end in. The message below matters more: had the copies
  // been made until time ran out, it would speak of the time limit and not of the faces.
  EXPECT_LE(seconds, 6.0);
  EXPECT_EQ(bomb.status, 2);
  EXPECT_EQ(bomb.err,
            "orbitaliscope convert: cannot read bomb.gltf: its nodes repeat its meshes into more than 4096 "
            "faces\n");
  EXPECT_FALSE(dir.Exists("out.3d"));
  const Converted thumbnail = RunProgram(dir, "thumbnail", {"bomb.gltf", "t.png"});
  EXPECT_EQ(thumbnail.status, 2);
  EXPECT_EQ(thumbnail.err,
            "orbitaliscope thumbnail: cannot read bomb.gltf: its nodes repeat its meshes into more than 4096 "
            "faces\n");
  const Converted few = RunProgram(dir, "convert", {"few.gltf", "out.3d"});
  EXPECT_EQ(few.status, 0) << few.err;
  // Every placement is read as a mesh of its own, so the report counts 4096 meshes although the
  // file holds one.
  EXPECT_NE(few.out.find("read few.gltf: 4096 meshes, 4096 faces"), std::string::npos) << few.out;
}

// One polygon of `corners` corners, placed 2^levels times by nodes that name the node below twice.
std::string InstancedPolygonDae(int corners, int levels) {
  std::string points, indices, nodes = "<node id=\"n0\"><instance_geometry url=\"#g\"/></node>";
  for (int k = 0; k < corners; ++k) {
    // Corner k lies on the unit circle at k / corners of a full turn, so the polygon is flat,
    // convex and regular. With four corners the angles are 0, 90, 180 and 270 degrees.
    const double a = 2 * std::numbers::pi * k / corners;
    points += std::to_string(std::cos(a)) + " " + std::to_string(std::sin(a)) + " 0 ";
    indices += std::to_string(k) + " ";
  }
  // Node n0 holds the polygon, each later node names the one before it twice, and the scene's root
  // names the last. With three levels this gives eight placements, and with none a single one.
  for (int i = 1; i <= levels; ++i) {
    const std::string below = "#n" + std::to_string(i - 1);
    nodes += "<node id=\"n" + std::to_string(i) + "\"><instance_node url=\"" + below +
             "\"/><instance_node url=\"" + below + "\"/></node>";
  }
  const std::string n = std::to_string(corners);
  return R"(<?xml version="1.0"?><COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">)"
         R"(<library_geometries><geometry id="g"><mesh><source id="p"><float_array id="pa" count=")" +
         std::to_string(3 * corners) + "\">" + points +
         R"(</float_array><technique_common><accessor source="#pa" count=")" + n +
         R"(" stride="3"><param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/>)"
         R"(</accessor></technique_common></source><vertices id="v"><input semantic="POSITION" source="#p"/></vertices>)"
         R"(<polylist count="1"><input semantic="VERTEX" source="#v" offset="0"/><vcount>)" +
         n + "</vcount><p>" + indices +
         "</p></polylist></mesh></geometry></library_geometries><library_nodes>" + nodes +
         R"(</library_nodes><library_visual_scenes><visual_scene id="s"><node id="root"><instance_node url="#n)" +
         std::to_string(levels) +
         R"("/></node></visual_scene></library_visual_scenes>)"
         R"(<scene><instance_visual_scene url="#s"/></scene></COLLADA>)";
}

// The budget counts corners too: one polygon of 2000 corners placed 4096 times (8 million
// corners, in one face a placement) is refused before it is made, for imports and exports alike.
TEST_F(ConvertTest, RepeatedInstancesCountTheirCornersToo) {
  // 4096 placements of one face are just what the budget for faces allows, so only the count of
  // corners, 2000 * 4096 = 8,192,000, can refuse this file.
  dir.WriteText("corners.dae", InstancedPolygonDae(2000, 12));
  for (const char* out : {"out.3d", "out.ply"}) {
    const Converted r = RunProgram(dir, "convert", {"corners.dae", out});
    EXPECT_EQ(r.status, 2) << out;
    EXPECT_EQ(
        r.err,
        "orbitaliscope convert: cannot read corners.dae: its nodes repeat its meshes into more than 20000 "
        "corners\n")
        << out;
    EXPECT_FALSE(dir.Exists(out));
  }
  // Placed a few times, the polygon is read.
  dir.WriteText("few.dae", InstancedPolygonDae(2000, 3));
  EXPECT_EQ(RunProgram(dir, "convert", {"few.dae", "few.3d"}).status, 0);
}

// The shapes the careful simplifier is slow on go to the fast one: 200,000 triangles on one edge
// and one polygon of 131,072 corners (fanned from one corner) convert well within a short time limit.
TEST_F(ConvertTest, TheSimplifierIsBoundedOnCrowdedVertices) {
  std::ostringstream edge, polygon;
  edge << "v 0 0 0\nv 0 0 1\n";
  // The third corners lie on an arc of 200000 * 3.1e-5 = 6.2 radians, just short of a full turn,
  // so the triangles fan out around the shared edge like pages and do not lie in one plane.
  for (int k = 0; k < 200000; ++k)
    edge << "v " << std::cos(k * 3.1e-5) << ' ' << std::sin(k * 3.1e-5) << " 0.5\n";
  // OBJ numbers vertices from 1 and the edge takes the first two, so the corner made in step k of
  // the loop above is vertex k + 3.
  for (int k = 0; k < 200000; ++k) edge << "f 1 2 " << k + 3 << '\n';
  for (int k = 0; k < 131072; ++k)
    polygon << "v " << std::cos(k * 4.7e-5) << ' ' << std::sin(k * 4.7e-5) << " 0\n";
  polygon << 'f';
  for (int k = 1; k <= 131072; ++k) polygon << ' ' << k;
  polygon << '\n';
  dir.WriteText("edge.obj", edge.str());
  dir.WriteText("polygon.obj", polygon.str());
  for (const char* name : {"edge.obj", "polygon.obj"}) {
    // Each takes a fraction of a second; the careful simplifier took over ten on each.
    const Converted r = Convert(dir, {"--time-limit", "5", name, "out.3d"});
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    EXPECT_GT(ParseMainFile(dir.Read("out.3d")).points.size(), 0u) << name;
    // Both inputs write to this name. Without the removal, the points of the first could be
    // counted as the result of the second.
    fs::remove(dir / "out.3d");
  }
}

// A name from a file goes into an export only as letters, digits and '_-.':
// the X3D of a mesh whose name closes its attribute has no element of its own.
TEST_F(ConvertTest, ExportsTakeNoSyntaxFromTheNamesInAModel) {
  // Put into an XML attribute as it is, this name would end the attribute and open an element. The
  // backslash before the double quote is for JSON, which needs one to hold the quote inside a
  // string.
  dir.WriteText("named.gltf", InstancedGltf(0, "a'><Inline url='x'/><b c=\\\"d"));
  for (const char* out : {"named.x3d", "named.dae", "named.obj"}) {
    const Converted r = RunProgram(dir, "convert", {"named.gltf", out});
    ASSERT_EQ(r.status, 0) << out << r.err;
    const std::string text = Text(dir, out);
    EXPECT_EQ(text.find("<Inline"), std::string::npos) << out << "\n" << text;
    EXPECT_EQ(text.find("url='x'"), std::string::npos) << out;
    // Each character that is not allowed becomes one underscore, and nothing is dropped or joined:
    // the quote and two angle brackets after the a give three, and the quote, slash and two
    // brackets after the x give four.
    EXPECT_NE(text.find("a___Inline_url__x____b_c__d"), std::string::npos) << out << "\n" << text;
  }
}

// Names of files reach stderr and stdout with their controls escaped, in
// convert and thumbnail alike; a .3d that is a named pipe is refused at once.
TEST_F(ConvertTest, NamesReachTheTerminalEscapedAndAPipeIsRefusedAtOnce) {
  const std::string hostile = "\x1b]2;title\x07\x1b[2J.obj";
  dir.WriteText(hostile, "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n");
  // An escape character is shown as \e and the bell as \x07. The printable characters of the
  // sequences stay as they are, harmless without the escape in front.
  const std::string shown = "\\e]2;title\\x07\\e[2J.obj";
  const Converted read = RunProgram(dir, "convert", {hostile, "out.3d"});
  EXPECT_EQ(read.status, 0) << read.err;
  // The line is compared from the start of stdout through its line break, so nothing can stand
  // before or behind the escaped name.
  EXPECT_EQ(read.out.rfind("read " + shown + ": 1 mesh, 1 face\n", 0), 0u) << read.out;
  EXPECT_EQ(read.out.find('\x1b'), std::string::npos);
  ASSERT_EQ(::mkfifo((dir / "pipe.3d").c_str(), 0600), 0);
  // The control character U+009B as its two UTF-8 bytes. The literal is in two pieces because a
  // hex escape takes in every hex digit that follows: written as one, the 2 of "2J" would become
  // part of \x9b.
  const std::string c1 =
      "\xc2\x9b"
      "2J.obj";
  struct Case {
    std::string command;
    std::vector<std::string> args;
    std::string err;
  };
  for (const Case& c : {
           Case{"convert",
                {c1, "out.obj"},
                "orbitaliscope convert: cannot read \\u009B2J.obj: No such file or directory"},
           Case{"convert",
                {hostile, "\x1b[2J.png"},
                "orbitaliscope convert: cannot write \\e[2J.png: unknown format .png"},
           Case{"thumbnail",
                {c1, "t.png"},
                "orbitaliscope thumbnail: cannot read \\u009B2J.obj: No such file or directory"},
           Case{"convert",
                {"pipe.3d", "out.obj"},
                "orbitaliscope convert: cannot read pipe.3d: it is not a regular file"},
           Case{"thumbnail",
                {"pipe.3d", "t.png"},
                "orbitaliscope thumbnail: cannot read pipe.3d: it is not a regular file"},
       }) {
    const Converted r = RunProgram(dir, c.command, c.args);
    EXPECT_EQ(r.status, 2) << c.err;
    EXPECT_EQ(r.err, c.err + "\n");
  }
}

// On a terminal a long conversion shows its stages on stderr; the report and the
// model are those of a run without one.
TEST_F(ConvertTest, ALongConversionShowsItsProgressOnATerminalOnly) {
  // A binary STL of a 300 x 300 grid of squares, two triangles each.
  constexpr uint32_t kSide = 300;
  Bytes stl(80, 0);
  // 2 * 300 * 300 = 180000 triangles, enough work for a conversion to last long enough to show
  // progress.
  const uint32_t count = 2 * kSide * kSide;
  stl.insert(stl.end(), reinterpret_cast<const uint8_t*>(&count),
             reinterpret_cast<const uint8_t*>(&count) + 4);
  // Appends one record of the binary format: 12 bytes of normal, 36 bytes for three corners and
  // two zero bytes, together 50.
  auto triangle = [&stl](std::array<float, 9> c) {
    const float normal[3] = {0, 0, 1};
    stl.insert(stl.end(), reinterpret_cast<const uint8_t*>(normal),
               reinterpret_cast<const uint8_t*>(normal) + 12);
    stl.insert(stl.end(), reinterpret_cast<const uint8_t*>(c.data()),
               reinterpret_cast<const uint8_t*>(c.data()) + 36);
    stl.push_back(0);
    stl.push_back(0);
  };
  for (uint32_t i = 0; i < kSide; ++i) {
    for (uint32_t j = 0; j < kSide; ++j) {
      const auto x = static_cast<float>(i), y = static_cast<float>(j);
      // Each square is flat, but its height differs from that of its neighbours: a step in i adds
      // 7, or 2 modulo 5, and a step in j adds 13, or 3 modulo 5. The two triangles of a square
      // lie in one plane, while the grid as a whole is not flat.
      const float z = static_cast<float>((i * 7 + j * 13) % 5);
      triangle({x, y, z, x + 1, y, z, x + 1, y + 1, z});
      triangle({x, y, z, x + 1, y + 1, z, x, y + 1, z});
    }
  }
  dir.Write("grid.stl", stl);
  // The script tool runs the command on a pseudo-terminal, and its -e passes the command's exit
  // status on. Stdout goes to a file, while stderr goes to the terminal, whose contents script
  // copies into tty.err. The command is quoted twice because two shells read it, the one started
  // here and the one that script starts.
  const std::string cmd = "cd " + Quote(dir.path().string()) + " && script -qec " +
                          Quote(Quote(ORB_EXE) + " convert grid.stl m.3d >tty.out 2>/dev/tty") +
                          " /dev/null >tty.err 2>&1 </dev/null";
  const int raw = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << Text(dir, "tty.err");
  // How far the line got depends on the machine's speed; what it shows is cleared.
  const std::string shown = Text(dir, "tty.err");
  // A fast run may finish before any progress is shown, which is allowed. If something was shown,
  // the last thing sent must be the sequence that erases the line.
  if (!shown.empty()) {
    EXPECT_EQ(shown.substr(shown.size() - 3), "\033[K") << shown;
  }

  // The first result moves aside so that the second run can write to the same name. The reports
  // contain that name, and their comparison below would fail with two different ones.
  fs::rename(dir / "m.3d", dir / "tty.3d");
  Converted plain = Convert(dir, {"grid.stl", "m.3d"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.err, "");
  EXPECT_EQ(Text(dir, "tty.out"), plain.out);
  EXPECT_EQ(dir.Read("tty.3d"), dir.Read("m.3d"));

  // A read that hangs until its time limit shows the line, and its refusal comes on a clean one.
  fs::copy_file(fs::path(ORB_SOURCE_DIR) / "tests/fixtures/damaged/broken_element.ply", dir / "hang.ply");
  const std::string hang = "cd " + Quote(dir.path().string()) + " && script -qec " +
                           Quote(Quote(ORB_EXE) + " convert --time-limit 2 hang.ply h.3d 2>/dev/tty") +
                           " /dev/null >tty.err 2>&1 </dev/null";
  const int status = std::system(hang.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << Text(dir, "tty.err");
  const std::string waited = Text(dir, "tty.err");
  // Every progress line begins by returning to the first column and erasing what is there. The
  // refusal is expected with the same beginning, so no rest of a longer progress line stays behind
  // it.
  EXPECT_EQ(waited.rfind("\r\033[Korbitaliscope convert: reading hang.ply, ", 0), 0u) << waited;
  EXPECT_NE(waited.find("\r\033[Korbitaliscope convert: the importer did not finish within 2 s on hang.ply"),
            std::string::npos)
      << waited;
  EXPECT_FALSE(fs::exists(dir / "h.3d"));
}

}  // namespace
}  // namespace orb

namespace orb {
namespace {

// The vertices a file holds, as the import library reads them.
std::vector<std::tuple<double, double, double>> FileVertices(const std::string& path) {
  MeshModel model;
  AssetReadInfo info;
  EXPECT_EQ(ReadAssetFile(path, model, info), "") << path;
  std::vector<std::tuple<double, double, double>> out;
  for (const Mesh& m : model.meshes) {
    // Vertices are collected through the faces, so one that no face uses is left out. The order of
    // the faces and the number of copies of a shared corner do not matter either, as the list is
    // sorted and made unique.
    for (const auto& f : m.faces) {
      for (uint32_t i : f) out.emplace_back(m.vertices[i].x, m.vertices[i].y, m.vertices[i].z);
    }
  }
  std::sort(out.begin(), out.end());
  // unique removes only equal neighbours, so the sort has to come first. Comparing doubles exactly
  // is sound here because the coordinates are whole numbers of 16 bits, which floating point holds
  // without error.
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// The distinct points of a main file.
std::vector<std::tuple<int, int, int>> Points(const Bytes& file) {
  std::vector<std::tuple<int, int, int>> out;
  for (const FilePoint& p : ParseMainFile(file).points) out.emplace_back(p.x, p.y, p.z);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

TEST(ConvertExport, TheModelLeavesUprightAndTheFittedImportBringsItBackUpright) {
  test::ScratchDir dir;
  dir.Write("pice.3d", test::PiceModel());
  const MainFileData pice = ParseMainFile(test::PiceModel());
  ASSERT_EQ(pice.error, "");
  // In OBJ and PLY y grows upwards and z towards the viewer: the store's half turn
  // about x undone; in STL z grows upwards and y away from the viewer.
  auto points = [&pice](auto turn) {
    std::vector<std::tuple<double, double, double>> out;
    for (const FilePoint& p : pice.points) out.push_back(turn(p));
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  };
  // As an example, the stored point (1, 2, 3) becomes (1, -2, -3) with y up and (1, 3, -2) with z
  // up.
  const auto y_up = points([](FilePoint p) { return std::tuple<double, double, double>(p.x, -p.y, -p.z); });
  const auto z_up = points([](FilePoint p) { return std::tuple<double, double, double>(p.x, p.z, -p.y); });
  const auto as_stored =
      points([](FilePoint p) { return std::tuple<double, double, double>(p.x, p.y, p.z); });
  for (const auto& [out, turned] : {std::pair{"up.obj", y_up}, {"up.ply", y_up}, {"up.stl", z_up}}) {
    ASSERT_EQ(Convert(dir, {"pice.3d", out}).status, 0) << out;
    EXPECT_EQ(FileVertices((dir / out).string()), turned) << out;
    // --no-fit keeps the coordinates as they are.
    ASSERT_EQ(Convert(dir, {"--no-fit", "pice.3d", out}).status, 0) << out;
    EXPECT_EQ(FileVertices((dir / out).string()), as_stored) << out;
  }
  // The fitted import turns it again: it comes in as the model itself does, fitted.
  ASSERT_EQ(Convert(dir, {"pice.3d", "fitted.3d"}).status, 0);
  for (const char* out : {"up.obj", "up.stl"}) {
    ASSERT_EQ(Convert(dir, {"pice.3d", out}).status, 0);
    ASSERT_EQ(Convert(dir, {out, "back.3d"}).status, 0);
    if (std::string(out) == "up.obj") {
      EXPECT_EQ(dir.Read("back.3d"), dir.Read("fitted.3d")) << out;
    } else {
      // STL holds triangles, paired anew: the same points.
      EXPECT_EQ(Points(dir.Read("back.3d")), Points(dir.Read("fitted.3d"))) << out;
    }
  }
}

TEST(ConvertExport, ATeapotWithRepeatedCornersComesBackExactlyThroughObjAndPly) {
  test::ScratchDir dir;
  const std::string teapot = (fs::path(ORB_ASSIMP_MODELS) / "Collada/teapot_instancenodes.DAE").string();
  ASSERT_TRUE(fs::exists(teapot)) << "the assimp-testmodels package is not installed";
  // One of the file's two teapots: its first group, whose faces come before the second's.
  ASSERT_EQ(Convert(dir, {teapot, "two.obj"}).status, 0);
  const std::string two = Text(dir, "two.obj");
  const size_t first = two.find("\ng ");
  // The search goes on one character behind the first match, or it would find the same group
  // again. The assertion matters for the cut below: with no second group, second + 1 would wrap to
  // 0 and the text would be empty.
  const size_t second = two.find("\ng ", first + 1);
  ASSERT_NE(second, std::string::npos);
  dir.WriteText("one.obj", two.substr(0, second + 1));
  Converted in = Convert(dir, {"one.obj", "teapot.3d"});
  ASSERT_EQ(in.status, 0) << in.err;
  EXPECT_NE(in.out.find("1 mesh, 1024 faces"), std::string::npos) << in.out;
  EXPECT_EQ(in.out.find("simplified"), std::string::npos) << in.out;
  const MainFileData model = ParseMainFile(dir.Read("teapot.3d"));
  ASSERT_EQ(model.error, "");
  size_t repeated = 0;
  // Written as q + 3 < size because the size is unsigned: size - 4 would wrap to a huge number for
  // a model of fewer than four points.
  for (size_t q = 0; q + 3 < model.points.size(); q += 4) {
    const FilePoint* c = &model.points[q];
    auto same = [](FilePoint a, FilePoint b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
    // The six possible pairs among four corners. A quad adds one at most, however many of its
    // corners agree.
    repeated += same(c[0], c[1]) || same(c[1], c[2]) || same(c[2], c[3]) || same(c[3], c[0]) ||
                same(c[0], c[2]) || same(c[1], c[3]);
  }
  // Makes sure that the round trip below is tested on quads with repeated corners. Without such
  // quads it could succeed and prove nothing about them.
  EXPECT_GE(repeated, 32u);
  for (const char* other : {"teapot.obj", "teapot.ply"}) {
    ASSERT_EQ(Convert(dir, {"--no-fit", "teapot.3d", other}).status, 0) << other;
    ASSERT_EQ(Convert(dir, {"--no-fit", other, "back.3d"}).status, 0) << other;
    EXPECT_EQ(dir.Read("back.3d"), dir.Read("teapot.3d")) << other;
  }
}

// A lid of two rings about a pole: 32 quads that repeat the pole as their last two
// corners, flat neighbours that would pair if they came back as triangles, and 32 quads.
std::vector<FilePoint> Lid() {
  constexpr int n = 32;
  auto ring = [](double r, int i) {
    const double a = 2 * std::numbers::pi * i / n;
    // Rounding to the nearest is what closes the ring. At i = n the sine of a full turn comes out
    // slightly below zero, and cutting off the fraction would turn 12 into 11, so the last corner
    // would miss the first.
    return FilePoint{static_cast<int16_t>(std::lround(320 + r * std::cos(a))), 240,
                     static_cast<int16_t>(std::lround(12 + r * std::sin(a)))};
  };
  const FilePoint pole{320, 240, 12};
  std::vector<FilePoint> points;
  for (int i = 0; i < n; ++i) points.insert(points.end(), {ring(40, i), ring(40, i + 1), pole, pole});
  for (int i = 0; i < n; ++i)
    points.insert(points.end(), {ring(90, i), ring(90, i + 1), ring(40, i + 1), ring(40, i)});
  return points;
}

TEST(ConvertExport, QuadsThatRepeatAPoleComeBackAsTheyAreAndLeaveStlAsOneTriangle) {
  test::ScratchDir dir;
  dir.Write("lid.3d", test::ModelFile(Lid()));
  for (const char* other : {"lid.obj", "lid.ply"}) {
    ASSERT_EQ(Convert(dir, {"--no-fit", "lid.3d", other}).status, 0) << other;
    Converted back = Convert(dir, {"--no-fit", other, "back.3d"});
    ASSERT_EQ(back.status, 0) << other << back.err;
    // All 64 must count as given. If the quads at the pole came back as triangles, flat neighbours
    // would be joined into new quads and the count of pairs would not be 0.
    EXPECT_NE(back.out.find("64 quads as given, 0 from pairs of triangles"), std::string::npos) << back.out;
    EXPECT_EQ(dir.Read("back.3d"), dir.Read("lid.3d")) << other;
  }
  ASSERT_EQ(Convert(dir, {"lid.3d", "lid.stl"}).status, 0);
  const Bytes stl = dir.Read("lid.stl");
  ASSERT_GE(stl.size(), 84u);
  uint32_t count = 0;
  std::memcpy(&count, stl.data() + 80, 4);
  // A quad that repeats the pole has only three distinct corners and leaves as one triangle,
  // without a second one of no area. The 32 quads of the outer ring give two each, 96 in all.
  EXPECT_EQ(count, 32u + 2 * 32u);
}

}  // namespace
}  // namespace orb
