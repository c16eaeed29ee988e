/*
 * Checks the timer waits, the beep and the mouse calls against a simulated machine. Each test
 * first sets the machine up through its clock, a script or the mouse's installed flag, then
 * compares what the calls return or leave behind.
 */
#include <gtest/gtest.h>

#include "core/scene_store.h"
#include "services/mouse_interface.h"
#include "services/timer.h"
#include "support.h"

namespace orb {
namespace {

class TimerTest : public test::HeadlessTest {};

TEST_F(TimerTest, WaitsEndOnTimeAcrossMidnight) {
  struct Case {
    long start;  // hundredths since midnight
    uint16_t n;
  };
  for (Case c :
       {Case{12L * 360000, 0}, {12L * 360000, 150}, {24L * 360000 - 50, 120}, {24L * 360000 - 1, 3}}) {
    machine().SetClock(c.start);
    WaitHundredths(c.n);
    // Readings: the start, then one per hundredth until n have passed (at least one).
    const ClockTime t = machine().ReadClock();
    const long now = ((t.hours * 60L + t.minutes) * 60 + t.seconds) * 100 + t.hundredths;
    // The 1 is this test's own reading, which follows the wait's last one. From 8639950 with n =
    // 120 the sum is 8640071, which wraps past midnight to 71.
    const long expected = (c.start + 1 + std::max<long>(c.n, 1)) % (24L * 360000);
    EXPECT_EQ(now, expected) << c.start << " " << c.n;
  }
}

TEST_F(TimerTest, FourBeepsAreFourTones) {
  for (int i = 0; i < 4; ++i) Beep();
  EXPECT_EQ(machine().ToneCount(), 4);
}

class MouseInterfaceTest : public test::HeadlessTest {};

TEST_F(MouseInterfaceTest, BeforeResetReadsGiveNoButtonsAndLeaveThePosition) {
  Play("mouse buttons 1\nmouse move 50 50\nkeys x\n");
  // Nonzero, distinct starting values tell an output set to 0 from one left untouched.
  int16_t b = 9, x = 11, y = 22;
  MouseRead(b, x, y);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(x, 11);
  EXPECT_EQ(y, 22);
  int16_t h = 5, v = 6;
  MouseReadMotion(h, v);
  EXPECT_EQ(h, 5);
  EXPECT_EQ(v, 6);
}

TEST_F(MouseInterfaceTest, ResetFindsTwoButtonsAndPositionsPassThrough) {
  Play("mouse buttons 2\nkeys x\n");
  EXPECT_EQ(MouseReset(), 2);
  EXPECT_TRUE(Mouse.MouseInstalled);
  MouseSetRatio(3, 3);
  MouseSetPosition(10, 40);
  int16_t b = 0, x = 0, y = 0;
  MouseRead(b, x, y);
  // The button state from the script, not the button count that MouseReset returned.
  EXPECT_EQ(b, 2);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 40);
}

TEST_F(MouseInterfaceTest, WithoutADriverEveryCallIsHarmless) {
  machine().mouse().installed = false;
  EXPECT_EQ(MouseReset(), 0);
  EXPECT_FALSE(Mouse.MouseActive);
  int16_t b = 3, x = 7, y = 8;
  MouseRead(b, x, y);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(x, 7);
}

}  // namespace
}  // namespace orb
