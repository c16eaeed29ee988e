// The minute's copy of unsaved work, in process on the headless machine's clock: while a
// command's work is half done the copy holds the work as it stood when the command began.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/scene_store.h"
#include "services/half_done.h"
#include "session/recovery.h"
#include "session/work_file.h"
#include "support.h"

namespace orb {
namespace {

namespace fs = std::filesystem;

class AutosaveTest : public test::HeadlessTest {
 protected:
  void SetUp() override {
    test::HeadlessTest::SetUp();
    Recovery = RecoveryState{};
    std::string notice;
    ASSERT_EQ(OpenRecovery((dir / "state").string(), false, notice), "");
    AllocatePointStore();
    test::SetModel(test::CountingPoints(8));
    Scene.MainFileName = "a.3d";
    StartRecovery();
    RecoveryTick();  // the first look sets the clock's mark
  }
  void TearDown() override {
    RecoveryAtEnd();
    Recovery = RecoveryState{};
    test::HeadlessTest::TearDown();
  }
  // The clock moved on by a minute and more, and the look at the next key request.
  void AMinuteLater() {
    clock += 6100;
    machine().SetClock(clock);
    RecoveryTick();
  }
  // The one copy on disk.
  WorkCopy Copy() {
    WorkCopy c;
    for (const auto& e : fs::directory_iterator(dir / "state")) {
      if (e.path().extension() != ".work") continue;
      std::ifstream in(e.path(), std::ios::binary);
      const Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_EQ(DecodeWorkFile(b, c), "");
    }
    return c;
  }
  test::ScratchDir dir;
  long clock = 13L * 3600 * 100;
};

TEST_F(AutosaveTest, TheMinutesCopyInAHalfDoneCommandIsOfTheWorkBefore) {
  Scene.PointX[1] = 99;  // unsaved, and whole
  {
    const HalfDoneWork loading;
    Scene.PointCount = 1;  // as a load empties the model and names its file before it reads it
    Scene.MainFileName = "b.3d";
    AMinuteLater();
    const WorkCopy copy = Copy();
    EXPECT_EQ(copy.work.scene.PointCount, 9);
    EXPECT_EQ(copy.work.scene.PointX[1], 99);
    EXPECT_EQ(copy.work.scene.MainFileName, "a.3d");
  }
  // The command over, the work as it stands is whole again.
  AMinuteLater();
  EXPECT_EQ(Copy().work.scene.PointCount, 1);
  EXPECT_EQ(Copy().work.scene.MainFileName, "b.3d");
}

}  // namespace
}  // namespace orb
