// Sessions that cross the menus: what one command makes, another reads.
#include <gtest/gtest.h>

#include <set>

#include "screen_shots.h"
#include "support.h"

namespace orb {
namespace {

using test::RunFromMainLoop;
using test::ScratchDir;

// A wall drawn in the simple maker, reached through the Edit menu, is written as
// a main file that start-up loads and the File menu appends as an object.
TEST(WholeProgram, AWallDrawnInTheEditMenuLoadsAsAModelAndAsAnObject) {
  ScratchDir dir;
  dir.Write("pice.3d", test::PiceModel());
  const nlohmann::json made = RunFromMainLoop(dir,
                                              "fkey 2\n"
                                              "keys +\n"  // New simple object
                                              "mouse at 100 200\n"
                                              "idle 1\n"
                                              "keys +\n"  // a segment from (10, 40) to the pen
                                              "idle 1\n"
                                              "keys s\n"
                                              "line wall.3d\n"
                                              "keys \\e\n"
                                              "idle 1\n"
                                              "line y\n"
                                              "keys \\e\n");
  EXPECT_EQ(made["ProfileCount"], 3);
  EXPECT_EQ(made["MakerFileName"], "wall.3d");
  const Bytes wall = dir.Read("wall.3d");
  ASSERT_EQ(wall.size(), 26u);  // a count and four points
  EXPECT_EQ(wall[0] | wall[1] << 8, 4);

  const nlohmann::json loaded = RunFromMainLoop(dir, "", {"wall.3d"});
  EXPECT_EQ(loaded["PointCount"], 5);

  const nlohmann::json appended = RunFromMainLoop(dir,
                                                  "fkey 1\n"
                                                  "keys mmm+x\n"  // Load object, then the key it waits for
                                                  "line wall.3d\n"
                                                  "keys \\e\n");
  EXPECT_EQ(appended["ObjectCount"], 1);
  const int pice_points = static_cast<int>(test::PiceModel()[0] | test::PiceModel()[1] << 8);
  EXPECT_EQ(appended["PointCount"], pice_points + 5);
  EXPECT_EQ(appended["ObjectStart"][0], pice_points + 1);
}

// Textures switched on in the command list's switches dialog give the point
// editor of the Edit menu its striped, many-coloured fill.
TEST(WholeProgram, TexturesFromTheSwitchesStripeThePointEditorsObject) {
  ScratchDir dir;
  dir.Write("pice.3d", test::PiceModel());
  const std::string select_object =
      "fkey 1\nkeys mmm+x\nline pice.3d\nkeys \\e\n"  // the model once more, as object 1
      "fkey 5\nkeys +\nline 1\nkeys \\e\n";           // select object 1
  const std::string edit = "fkey 2\nkeys m+\nkeys k\nidle 1\nscreenshot edit.png\n";
  auto colours_in = [&](const char* shot) {
    const test::Shot s = test::ReadShot(dir / shot);
    std::set<int> seen(s.px.begin(), s.px.end());
    return seen.size();
  };

  const nlohmann::json plain = RunFromMainLoop(dir, select_object + edit);
  EXPECT_EQ(plain["TexturesOn"], false);
  EXPECT_LE(colours_in("edit.png"), 3u);  // black, the outlines, the menu box's remains at most

  const nlohmann::json striped = RunFromMainLoop(dir,
                                                 "keys q\nkeys mmmmmm+\n"  // switcehs on/off
                                                 "keys m\\s\\e\\e\n" +     // textures flipped
                                                     select_object +
                                                     edit);
  EXPECT_EQ(striped["TexturesOn"], true);
  EXPECT_EQ(striped["CurrentObject"], 1);
  EXPECT_GE(colours_in("edit.png"), 12u);
}

}  // namespace
}  // namespace orb
