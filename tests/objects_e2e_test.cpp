// Object files appended to the model, and the objects file, through the File menu.
#include <gtest/gtest.h>

#include "core/scene_store.h"
#include "model/objects_file.h"
#include "support.h"

namespace orb {
namespace {

using nlohmann::json;

// File-menu keys: entry 4 appends an object file, 7 saves and 8 loads the objects file.
std::string Append(const std::string& name) {
  // Three m's step down from entry 1 to entry 4, and + picks it. The closing Escape leaves the
  // menu, so that scripts like this one can be joined end to end.
  return "fkey 1\nkeys mmm+\nkeys x\nline " + name + "\nkeys \\e\n";
}
std::string SaveObjects(const std::string& name) {
  return "fkey 1\nkeys mmmmmm+\nline " + name + "\nkeys x\\e\n";
}
std::string LoadObjects(const std::string& name) {
  return "fkey 1\nkeys mmmmmmm+\nline " + name + "\nkeys x\\e\n";
}

class ObjectsTest : public ::testing::Test {
 protected:
  // The main model has no points, so the first appended object starts at slot 1. The offset 100
  // gives four.3d the x values 101 to 104, which tells its points from those of eight.3d.
  void SetUp() override {
    dir.Write("pice.3d", test::ModelFile({}));
    dir.Write("eight.3d", test::ModelFile(test::CountingPoints(8)));
    dir.Write("four.3d", test::ModelFile(test::CountingPoints(4, 100)));
  }
  // Files written to dir outlast a run, so one run can save what a later one loads.
  json Run(const std::string& script) { return test::RunFromMainLoop(dir, script); }
  test::ScratchDir dir;
};

TEST_F(ObjectsTest, AppendedObjectsLieBackToBackWithTheirDefaults) {
  json d = Run(Append("eight.3d") + Append("four.3d"));
  EXPECT_EQ(d["ObjectCount"], 2);
  // The second object starts right after the eight points of the first, at 1 + 8 = 9. Entry 3 is
  // not in use and still holds 0.
  EXPECT_EQ(test::DumpSlots(d, "ObjectStart", 1, 3), (std::vector<int>{1, 9, 0}));
  // PointCount is one more than the number of points: 8 + 4 + 1 = 13.
  EXPECT_EQ(d["PointCount"], 13);
  EXPECT_EQ(test::DumpSlots(d, "PointX", 8, 9), (std::vector<int>{8, 101}));
  for (const char* flag : {"AxisXOn", "AxisYOn", "AxisZOn"})
    EXPECT_EQ(test::DumpSlots(d, flag, 1, 2), (std::vector<int>{1, 1}));
  EXPECT_EQ(test::DumpSlots(d, "AxisPosX", 1, 2), (std::vector<int>{320, 320}));
  EXPECT_EQ(test::DumpSlots(d, "AxisPosY", 1, 2), (std::vector<int>{240, 240}));
  EXPECT_EQ(test::DumpSlots(d, "AxisPosZ", 1, 2), (std::vector<int>{50, 50}));
  EXPECT_EQ(test::DumpSlots(d, "CurrentAxis", 1, 2), (std::vector<int>{0, 0}));
  EXPECT_EQ(d["AppendStart"], 9);
  EXPECT_EQ(d["MainFileName"], "pice.3d");
  EXPECT_EQ(d["ObjectMode"], false);
}

TEST_F(ObjectsTest, RefusedAppendsChangeNothing) {
  // The first word promises more than the single coordinate that follows it.
  dir.Write("short.3d", Bytes{4, 0, 1, 0});
  // With the eight points already loaded this makes kMaxPoints + 1, one too many.
  dir.Write("big.3d", test::ModelFile(test::CountingPoints(kMaxPoints - 7)));
  // The leading word is -1 as a signed 16-bit value, followed by one whole point.
  dir.Write("negative.3d", Bytes{0xFF, 0xFF, 1, 0, 2, 0, 3, 0});
  for (const char* name : {"missing.3d", "short.3d", "big.3d", "negative.3d"}) {
    json d = Run(Append("eight.3d") + "fkey 1\nkeys mmm+\nkeys x\nline " + name + "\nkeys x\\e\n");
    EXPECT_EQ(d["ObjectCount"], 1) << name;
    EXPECT_EQ(d["ObjectStart"][1], 0) << name;
    EXPECT_EQ(d["PointCount"], 9) << name;
    EXPECT_EQ(d["MainFileName"], "pice.3d") << name;
    // AppendStart still belongs to the append of eight.3d that succeeded.
    EXPECT_EQ(d["AppendStart"], 1) << name;
  }
  // Exactly filling the store is allowed.
  dir.Write("fill.3d", test::ModelFile(test::CountingPoints(kMaxPoints - 8)));
  EXPECT_EQ(Run(Append("eight.3d") + Append("fill.3d"))["PointCount"], kMaxPoints + 1);
}

TEST_F(ObjectsTest, TheTableTakesNo256thObject) {
  std::vector<StoredObject> objects;
  // Object o starts at slot o, so each of the 255 objects owns exactly one point.
  for (int o = 1; o <= 255; ++o) objects.push_back({static_cast<uint16_t>(o), 1, 2, 3, 1});
  dir.Write("full.obj", EncodeObjectsFile(256, objects, test::CountingPoints(255)));
  json d = Run(LoadObjects("full.obj") + Append("four.3d"));
  EXPECT_EQ(d["ObjectCount"], 255);
  EXPECT_EQ(d["PointCount"], 256);
}

TEST_F(ObjectsTest, EmptyModelWithoutObjectsSavesFourBytes) {
  Run(SaveObjects("empty.obj"));
  // Two little-endian words: the point count plus one, which is 1 for an empty model, then the
  // number of objects.
  EXPECT_EQ(dir.Read("empty.obj"), (Bytes{1, 0, 0, 0}));
}

TEST_F(ObjectsTest, EightPointsInTwoObjectsSave72BytesAndLoadBack) {
  Run(Append("four.3d") + Append("four.3d") + SaveObjects("two.obj"));
  const Bytes saved = dir.Read("two.obj");
  // 4 bytes of header, 2 objects of five words (20 bytes) and 8 points of three words (48 bytes).
  ASSERT_EQ(saved.size(), 72u);
  std::vector<FilePoint> pts = test::CountingPoints(4, 100);
  pts.insert(pts.end(), pts.begin(), pts.end());
  EXPECT_EQ(saved, EncodeObjectsFile(9, {{1, 320, 240, 50, 0}, {5, 320, 240, 50, 0}}, pts));

  // Into another session with a bigger model and a table of five objects.
  dir.Write("one.3d", test::ModelFile(test::CountingPoints(1, 500)));
  // Five objects of one point each start at slots 1 to 5, so entries left over from this table can
  // be told from loaded ones.
  json d = Run(Append("one.3d") + Append("one.3d") + Append("one.3d") + Append("one.3d") + Append("one.3d") +
               "keys mmmm\n" + LoadObjects("two.obj"));
  EXPECT_EQ(d["PointCount"], 9);
  EXPECT_EQ(d["ObjectCount"], 2);
  // The load writes only the two entries it read. Entries 3 to 5 keep their old starts, and
  // ObjectCount is what marks them as out of use.
  EXPECT_EQ(test::DumpSlots(d, "ObjectStart", 1, 5), (std::vector<int>{1, 5, 3, 4, 5}));
  // The moves took every object's axle down by 60; the load put back those of objects 1 and 2.
  EXPECT_EQ(test::DumpSlots(d, "AxisPosY", 1, 3), (std::vector<int>{240, 240, 300}));
  EXPECT_EQ(test::DumpSlots(d, "AxisXOn", 1, 5), (std::vector<int>{1, 1, 1, 1, 1}));
  EXPECT_EQ(test::DumpSlots(d, "PointX", 1, 8), (std::vector<int>{101, 102, 103, 104, 101, 102, 103, 104}));
  EXPECT_EQ(d["MainFileName"], "pice.3d");
  EXPECT_EQ(d["ObjectMode"], false);
  EXPECT_EQ(d["UseCurrentAxle"], true);
}

TEST_F(ObjectsTest, BadObjectsFilesAreRefusedWithNothingChanged) {
  std::vector<FilePoint> pts = test::CountingPoints(4);
  // Four points are stored as 5, with one object starting at slot 1. The bad files below each
  // depart from this form in one respect.
  const Bytes good = EncodeObjectsFile(5, {{1, 0, 0, 0, 1}}, pts);
  Bytes shorter(good.begin(), good.end() - 1);
  dir.Write("short.obj", shorter);
  dir.Write("zero.obj", EncodeObjectsFile(0, {}, {}));
  // The count word agrees with the points here, so only the size of the store can refuse it.
  dir.Write("over.obj", EncodeObjectsFile(kMaxPoints + 2, {}, test::CountingPoints(kMaxPoints + 1)));
  // Starts count from 1, so 0 lies before the first slot, while the 6 below lies beyond the stored
  // count of 5.
  dir.Write("start0.obj", EncodeObjectsFile(5, {{0, 0, 0, 0, 1}}, pts));
  dir.Write("start6.obj", EncodeObjectsFile(5, {{6, 0, 0, 0, 1}}, pts));
  // This ends after the point word, before the number of objects.
  dir.Write("tiny.obj", Bytes{5, 0});
  for (const char* name :
       {"short.obj", "zero.obj", "over.obj", "start0.obj", "start6.obj", "tiny.obj", "none.obj"}) {
    // An object is appended first so that a load that cleared or partly replaced the model would
    // show.
    json d = Run(Append("eight.3d") + LoadObjects(name));
    EXPECT_EQ(d["PointCount"], 9) << name;
    EXPECT_EQ(d["ObjectCount"], 1) << name;
    EXPECT_EQ(d["ObjectStart"][0], 1) << name;
    EXPECT_EQ(d["AxisPosX"][0], 320) << name;
    EXPECT_EQ(test::DumpSlots(d, "PointX", 1, 2), (std::vector<int>{1, 2})) << name;
  }
}

TEST_F(ObjectsTest, AStoredObjectCountIsTakenModulo256) {
  // The file has room for one object and one point only. The point is found at its place, with z
  // 6, only if the reader also steps over one object and not 257.
  Bytes b = EncodeObjectsFile(2, {{1, 7, 8, 9, 3}}, {{4, 5, 6}});
  b[2] = 1;  // 257 objects stored: one is read
  b[3] = 1;
  dir.Write("wide.obj", b);
  json d = Run(LoadObjects("wide.obj"));
  EXPECT_EQ(d["ObjectCount"], 1);
  EXPECT_EQ(d["AxisPosZ"][0], 9);
  EXPECT_EQ(d["CurrentAxis"][0], 3);
  EXPECT_EQ(d["PointZ"][0], 6);
}

TEST_F(ObjectsTest, AFailedObjectsSaveLeavesTheOldFile) {
  dir.Write("keep.obj", Bytes{9, 9});
  // Two ways to fail: a path whose directory does not exist, and a name already taken by a
  // directory. The first ends in keep.obj too, so a save that dropped the directory part would
  // overwrite the old file.
  std::filesystem::create_directory(dir / "keep.dir");
  Run(Append("eight.3d") + SaveObjects("nodir/keep.obj") + SaveObjects("keep.dir"));
  EXPECT_EQ(dir.Read("keep.obj"), (Bytes{9, 9}));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "keep.dir"));
  EXPECT_FALSE(dir.Exists("nodir"));
}

}  // namespace
}  // namespace orb
