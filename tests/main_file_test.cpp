/*
 * Checks the model file format and the loading, saving and naming of the main file, first on byte
 * arrays and then through the global Scene. The format tests call the encoder and the readers
 * directly; the others set up Scene, work on m.3d or the standard streams, and look at the slots,
 * the count, the tones and the screen mode. Scene.PointCount is one more than the number of points
 * held, so 1 stands for an empty model and loading three points into it gives 4.
 */
#include "model/main_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "core/object_table.h"
#include "core/scene_store.h"
#include "support.h"

namespace orb {
namespace {

TEST(MainFileFormat, CountThenTriplesLittleEndian) {
  // -2 is stored as FE FF and 300 (0x012C) as 2C 01; -32768 and 32767 are the ends of the signed
  // 16-bit range, so a wrong sign or byte order shows.
  const Bytes b = EncodeMainFile({{1, -2, 300}, {-32768, 32767, 0}});
  EXPECT_EQ(b, (Bytes{2, 0, 1, 0, 0xFE, 0xFF, 0x2C, 0x01, 0x00, 0x80, 0xFF, 0x7F, 0, 0}));
  MainFileData d = ParseMainFile(b);
  EXPECT_EQ(d.error, "");
  ASSERT_EQ(d.points.size(), 2u);
  EXPECT_EQ(d.points[1].x, -32768);
  EXPECT_EQ(d.points[0].z, 300);
}

// The count, then exactly the points it announces: what follows is left unread.
TEST(MainFileFormat, ReadsTheCountThenItsPointsAndNoFurther) {
  struct Case {
    Bytes bytes;
    bool ok;
    size_t points;
    // Bytes consumed from the source, checked for refused input too.
    size_t taken;
  };
  // A count of FF FF is -1 and is refused after its two bytes. One announced point needs 2 + 6 = 8
  // bytes: with 6 there, all are taken and no point is kept; with 10, the last two stay unread.
  for (const Case& c : {Case{{}, false, 0, 0},
                        {{1}, false, 0, 1},
                        {{0, 0}, true, 0, 2},
                        {{0, 0, 5, 0}, true, 0, 2},
                        {{0xFF, 0xFF, 1, 0, 2, 0, 3, 0}, false, 0, 2},
                        {{1, 0, 1, 0, 2, 0}, false, 0, 6},
                        {{1, 0, 1, 0, 2, 0, 3, 0, 9, 9}, true, 1, 8}}) {
    MemorySource in(c.bytes);
    MainFileData d = ReadMainFile(in);
    EXPECT_EQ(d.error.empty(), c.ok) << c.bytes.size();
    EXPECT_EQ(d.points.size(), c.points) << c.bytes.size();
    EXPECT_EQ(in.taken(), c.taken) << c.bytes.size();
  }
}

// Runs each test inside its scratch directory, so that the relative name m.3d leads to the file
// the test wrote there.
class MainFileTest : public test::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    Scene.MainFileName = "m.3d";
  }
  void TearDown() override {
    // The working directory belongs to the whole process, so without this later tests would start
    // in the scratch directory.
    std::filesystem::current_path(cwd_);
    HeadlessTest::TearDown();
  }
  test::ScratchDir dir;
  std::filesystem::path cwd_;
};

TEST_F(MainFileTest, SmallerModelOverALargerOneKeepsTheSlotsAbove) {
  test::SetModel(test::CountingPoints(10, 50));
  dir.Write("m.3d", test::ModelFile(test::CountingPoints(3)));
  // Empties the model by its count alone: slots 1 to 10 still hold 51 to 60, and the load
  // overwrites just the first three.
  Scene.PointCount = 1;
  EXPECT_TRUE(LoadMainFile());
  EXPECT_EQ(Scene.PointCount, 4);
  EXPECT_EQ(Scene.PointX[3], 3);
  EXPECT_EQ(Scene.PointX[4], 54);
  EXPECT_EQ(Scene.PointX[10], 60);
  EXPECT_EQ(machine().ToneCount(), 2);
  EXPECT_EQ(machine().screen.mode, ScreenMode::Graphics);
}

TEST_F(MainFileTest, ALoadWithoutObjectModeStartsAtSlotOneButAddsToTheCount) {
  test::SetModel(test::CountingPoints(10, 50));
  dir.Write("m.3d", test::ModelFile(test::CountingPoints(3)));
  EXPECT_TRUE(LoadMainFile());
  // Ten points had left the count at 11, and 11 + 3 = 14, though the new points went to slots 1 to
  // 3.
  EXPECT_EQ(Scene.PointCount, 14);
  EXPECT_EQ(Scene.PointX[1], 1);
}

TEST_F(MainFileTest, AppendModeLoadsFromAppendStartAndTurnsObjectModeOff) {
  test::SetModel(test::CountingPoints(8));
  dir.Write("m.3d", test::ModelFile(test::CountingPoints(4, 100)));
  // Eight points fill slots 1 to 8, so 9 is the first free one; four more bring the count to 13.
  MainFile.AppendStart = 9;
  Scene.ObjectMode = true;
  EXPECT_TRUE(LoadMainFile());
  EXPECT_EQ(Scene.PointCount, 13);
  EXPECT_EQ(Scene.PointX[9], 101);
  EXPECT_FALSE(Scene.ObjectMode);
  EXPECT_EQ(machine().ToneCount(), 3);  // one for the append, two after the count
}

TEST_F(MainFileTest, ANegativeCountIsRefusedAndAZeroCountLoadsNoPoints) {
  Play("keys x\n");  // the key that closes the report
  test::SetModel(test::CountingPoints(3));
  dir.Write("m.3d", Bytes{0xFE, 0xFF});
  Scene.ObjectMode = true;
  MainFile.AppendStart = 4;
  EXPECT_FALSE(LoadMainFile());
  EXPECT_EQ(Scene.PointCount, 4);
  EXPECT_FALSE(Scene.ObjectMode);
  dir.Write("m.3d", Bytes{0, 0});
  // The refused load turned object mode off, so the second append has to set it again.
  Scene.ObjectMode = true;
  EXPECT_TRUE(LoadMainFile());
  EXPECT_EQ(Scene.PointCount, 4);
  EXPECT_EQ(machine().ToneCount(), 6);  // one for each append, two after each count
}

TEST_F(MainFileTest, SaveWritesTheModelAndReplacesTheFile) {
  test::SetModel(test::CountingPoints(5));
  dir.Write("m.3d", test::ModelFile(std::vector<FilePoint>(16, FilePoint{7, 7, 7})));  // 98 bytes
  SaveMainFile();
  // 2 + 5 * 6 = 32 bytes; a larger size would mean that the end of the 98-byte file was still
  // there.
  EXPECT_EQ(dir.Read("m.3d").size(), 32u);
  EXPECT_EQ(dir.Read("m.3d"), test::ModelFile(test::CountingPoints(5)));
  EXPECT_EQ(machine().screen.mode, ScreenMode::Graphics);  // saving keeps the screen mode
  Scene.PointCount = 1;
  SaveMainFile();
  EXPECT_EQ(dir.Read("m.3d"), (Bytes{0, 0}));
  // Nothing of the temporary file is left beside it.
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

TEST_F(MainFileTest, AReadOnlyModelLoadsAndASavedFileKeepsItsPermissions) {
  dir.Write("m.3d", test::ModelFile(test::CountingPoints(2)));
  std::filesystem::permissions(dir / "m.3d",
                               std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  Scene.PointCount = 1;
  EXPECT_TRUE(LoadMainFile());
  EXPECT_EQ(Scene.PointCount, 3);
  std::filesystem::permissions(dir / "m.3d", std::filesystem::perms::owner_read |
                                                 std::filesystem::perms::owner_write |
                                                 std::filesystem::perms::group_read);
  SaveMainFile();
  EXPECT_EQ(std::filesystem::status(dir / "m.3d").permissions(), std::filesystem::perms::owner_read |
                                                                     std::filesystem::perms::owner_write |
                                                                     std::filesystem::perms::group_read);
}

TEST_F(MainFileTest, AnEmptyNameReadsStandardInputAndWritesStandardOutput) {
  dir.Write("in.bin", test::ModelFile(test::CountingPoints(2, 40)));
  const int saved_in = ::dup(STDIN_FILENO);
  const int saved_out = ::dup(STDOUT_FILENO);
  const int in = ::open("in.bin", O_RDONLY);
  const int out = ::open("out.bin", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ::dup2(in, STDIN_FILENO);
  ::dup2(out, STDOUT_FILENO);
  Scene.MainFileName.clear();
  // Starting empty, the save writes just the two points that the load brought in.
  Scene.PointCount = 1;
  // Kept and checked once the standard streams are back, since a failure message printed before
  // that would go into out.bin.
  const bool loaded = LoadMainFile();
  SaveMainFile();
  ::dup2(saved_in, STDIN_FILENO);
  ::dup2(saved_out, STDOUT_FILENO);
  for (int fd : {saved_in, saved_out, in, out}) ::close(fd);
  EXPECT_TRUE(loaded);
  EXPECT_EQ(Scene.PointX[2], 42);
  EXPECT_EQ(dir.Read("out.bin"), test::ModelFile(test::CountingPoints(2, 40)));
}

TEST_F(MainFileTest, ANewNameIsTypedOnTheTextScreenAndCut) {
  Play("line " + std::string(35, 'q') + "\n");
  AskMainFileName();
  EXPECT_EQ(Scene.MainFileName, std::string(30, 'q'));
  EXPECT_EQ(machine().screen.mode, ScreenMode::Graphics);
  // An empty reply replaces the old name instead of keeping it, which is how the standard streams
  // are chosen.
  Play("line\n");
  AskMainFileName();
  EXPECT_EQ(Scene.MainFileName, "");
}

}  // namespace
}  // namespace orb
