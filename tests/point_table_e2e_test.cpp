// The point table's page, scrolling and edit, through the real program.
#include <gtest/gtest.h>

#include <fstream>

#include "support.h"

namespace orb {
namespace {

using nlohmann::json;

class PointTableTest : public ::testing::Test {
 protected:
  void SetUp() override { dir.Write("pice.3d", test::ModelFile(test::CountingPoints(8))); }
  json Run(const std::string& script) { return test::RunFromMainLoop(dir, script); }
  std::vector<std::string> Page(const std::string& name) {
    std::ifstream in(dir / name);
    json d = json::parse(in);
    EXPECT_EQ(d["screen"]["mode"], "text80");
    return d["screen"]["text"].get<std::vector<std::string>>();
  }
  test::ScratchDir dir;
};

TEST_F(PointTableTest, PageShowsTwentyOneSlotsInItsColumns) {
  Run("keys l\ndump open.json\nkeys \\e\n");
  std::vector<std::string> rows = Page("open.json");
  EXPECT_EQ(rows[0], "nomber of point_________    x    .    y    .    z   rr      angle  _______");
  // Slot 2 holds (2, 4, 6) and the demonstration's polar form; slot 21 is beyond the model.
  EXPECT_EQ(rows[2].substr(0, 48), "    2                          2       4       6");
  EXPECT_EQ(rows[21], "   21" + std::string(19, ' ') + "       0       0       0" + std::string(5, ' ') +
                          " 0.000" + std::string(4, ' ') + " 0.000");
  EXPECT_EQ(rows[22], "");
}

TEST_F(PointTableTest, ScrollsOneSlotAtATimeWithinTheStore) {
  Run("keys l\nkeys mm\ndump down.json\nkeys i\ndump up.json\nkeys iiiq\ndump top.json\nkeys \\e\n");
  EXPECT_EQ(Page("down.json")[1].substr(0, 5), "    3");
  EXPECT_EQ(Page("down.json")[21].substr(0, 5), "   23");
  EXPECT_EQ(Page("up.json")[1].substr(0, 5), "    2");
  EXPECT_EQ(Page("top.json")[1].substr(0, 5), "    1");  // held at slot 1
  std::string many(2990, 'm');
  Run("keys l\nkeys " + many + "\ndump bottom.json\nkeys \\e\n");
  EXPECT_EQ(Page("bottom.json")[21].substr(0, 5), " 3000");  // the last page ends at the last slot
}

TEST_F(PointTableTest, EditWritesTheTopSlotOnly) {
  json d = Run(
      "keys l\nkeys mm+\nline 5 6\nline 7 and the rest\ndump edited.json\nkeys m+\nline 1 x 3\nkeys \\e\n");
  EXPECT_EQ(test::DumpSlots(d, "PointX", 3, 4), (std::vector<int>{5, 4}));
  EXPECT_EQ(test::DumpSlots(d, "PointY", 3, 4), (std::vector<int>{6, 8}));  // "x" is no number: slot 4 kept
  EXPECT_EQ(test::DumpSlots(d, "PointZ", 3, 3), (std::vector<int>{7}));
  EXPECT_EQ(d["PointCount"], 9);
  EXPECT_EQ(Page("edited.json")[1].substr(0, 48), "    3                          5       6       7");
  EXPECT_EQ(d["screen"]["mode"], "graphics");
  // A slot beyond the model takes the values but does not join it.
  json far = Run("keys l\nkeys mmmmmmmmmmmm+\nline -1 -2 -3\nkeys \\e\n");
  EXPECT_EQ(far["PointX"][12], -1);
  EXPECT_EQ(far["PointCount"], 9);
}

}  // namespace
}  // namespace orb
