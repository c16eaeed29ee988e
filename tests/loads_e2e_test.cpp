// Loads through the real program read the counts and then what they announce,
// and nothing further: from files, and from the standard input as one stream.
#include <gtest/gtest.h>

#include <fstream>

#include "model/objects_file.h"
#include "support.h"

namespace orb {
namespace {

using nlohmann::json;

const json kSceneViewport = {0, 21, 639, 479};

// File-menu keys.  The name is set (entry 3) and then loaded (entry 2), the
// cursor staying on entry 2.
std::string NameAndLoadMain(const std::string& name) {
  return "fkey 1\nkeys mm+\nline " + name + "\nkeys i+\n";
}
std::string AppendObject(const std::string& name) {
  return "fkey 1\nkeys mmm+\nkeys x\nline " + name + "\n";
}
std::string LoadObjects(const std::string& name) {
  return "fkey 1\nkeys mmmmmmm+\nline " + name + "\n";
}

class LoadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.Write("pice.3d", test::ModelFile(test::CountingPoints(8)));
    dir.Write("three.3d", test::ModelFile(test::CountingPoints(3, 100)));
    dir.Write("four.3d", test::ModelFile(test::CountingPoints(4, 200)));
    dir.Write("two.obj",
              EncodeObjectsFile(6, {{1, 7, 8, 9, 2}, {3, 4, 5, 6, 1}}, test::CountingPoints(5, 300)));
  }
  json Run(const std::string& script, const test::RunEnv& env = {}) {
    test::RunResult r = test::RunHeadless(dir, test::kPastSplash + script, {}, env);
    EXPECT_EQ(r.status, 3) << r.stderr_text;
    return r.dump;
  }
  json DumpAt(const std::string& name) {
    std::ifstream in(dir / name);
    return json::parse(in);
  }
  test::ScratchDir dir;
};

// One pipe, still open: each load takes its model and leaves the next one.
TEST_F(LoadsTest, ModelsFromOnePipeLoadOneAfterTheOther) {
  test::RunEnv pipe;
  pipe.input = "cat three.3d four.3d two.obj three.3d";
  pipe.keep_input_open = true;
  json d = Run(NameAndLoadMain("") + "dump first.json\nkeys +\ndump second.json\nkeys \\e\n" +
                   LoadObjects("") + "keys x\\e\n" + AppendObject("") + "keys \\e\n",
               pipe);
  json first = DumpAt("first.json");
  EXPECT_EQ(first["PointCount"], 4);
  EXPECT_EQ(test::DumpSlots(first, "PointX", 1, 4), (std::vector<int>{101, 102, 103, 4}));
  json second = DumpAt("second.json");
  EXPECT_EQ(second["PointCount"], 5);
  EXPECT_EQ(test::DumpSlots(second, "PointX", 1, 5), (std::vector<int>{201, 202, 203, 204, 5}));
  // The objects file, then three points appended to it as a third object.
  EXPECT_EQ(d["PointCount"], 9);
  EXPECT_EQ(d["ObjectCount"], 3);
  EXPECT_EQ(test::DumpSlots(d, "ObjectStart", 1, 3), (std::vector<int>{1, 3, 6}));
  EXPECT_EQ(test::DumpSlots(d, "AxisPosZ", 1, 3), (std::vector<int>{9, 6, 50}));
  EXPECT_EQ(test::DumpSlots(d, "PointX", 1, 8), (std::vector<int>{301, 302, 303, 304, 305, 101, 102, 103}));
}

// What follows the announced points is never read, however much there is.
TEST_F(LoadsTest, AFileWithAMebibyteAfterItsPointsLoads) {
  const Bytes tail(1 << 20, 0x55);
  Bytes main = test::ModelFile(test::CountingPoints(3, 100));
  main.insert(main.end(), tail.begin(), tail.end());
  Bytes objects = dir.Read("two.obj");
  objects.insert(objects.end(), tail.begin(), tail.end());
  dir.Write("big.3d", main);
  dir.Write("big.obj", objects);

  json whole = Run(NameAndLoadMain("big.3d") + "keys \\e\n");
  EXPECT_EQ(whole["PointCount"], 4);
  EXPECT_EQ(test::DumpSlots(whole, "PointX", 1, 4), (std::vector<int>{101, 102, 103, 4}));
  json appended = Run(AppendObject("big.3d") + "keys \\e\n");
  EXPECT_EQ(appended["PointCount"], 12);
  EXPECT_EQ(appended["ObjectCount"], 1);
  EXPECT_EQ(test::DumpSlots(appended, "PointX", 8, 11), (std::vector<int>{8, 101, 102, 103}));
  json table = Run(LoadObjects("big.obj") + "keys x\\e\n");
  EXPECT_EQ(table["PointCount"], 6);
  EXPECT_EQ(table["ObjectCount"], 2);
  EXPECT_EQ(test::DumpSlots(table, "PointX", 1, 5), (std::vector<int>{301, 302, 303, 304, 305}));
}

// Standard input at its end (here /dev/null) is refused like a missing file,
// by each of the three loads, and nothing changes.
TEST_F(LoadsTest, StandardInputAtItsEndFailsLikeAMissingFile) {
  json main = Run(NameAndLoadMain("") + "dump main.json\nkeys x\\e\n");
  json at_report = DumpAt("main.json");
  EXPECT_EQ(at_report["screen"]["text"][0], "cannot open (standard input)");
  EXPECT_EQ(at_report["screen"]["text"][1], "the standard input is at its end");
  EXPECT_EQ(main["PointCount"], 9);
  EXPECT_EQ(main["PointX"][7], 8);

  json append = Run(AppendObject("") + "dump append.json\nkeys x\\e\n");
  EXPECT_EQ(DumpAt("append.json")["screen"]["text"][0], "cannot open (standard input)");
  EXPECT_EQ(append["PointCount"], 9);
  EXPECT_EQ(append["ObjectCount"], 0);

  json objects = Run(LoadObjects("") + "screenshot objects.png\nkeys x\\e\n");
  EXPECT_EQ(objects["PointCount"], 9);
  EXPECT_EQ(objects["ObjectCount"], 0);
  EXPECT_TRUE(test::ShowsDrawnLines(
      test::ReadScreenshot(dir / "objects.png"), kSceneViewport, 30, 115, 15,
      {"cannot open (standard input)", "the standard input is at its end", "nothing was changed"}, 12));
}

}  // namespace
}  // namespace orb
