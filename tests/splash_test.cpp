// The splash screens' texts, colours and places.
#include "shell/splash.h"

#include <gtest/gtest.h>

#include "core/scene_store.h"
#include "platform/png_writer.h"
#include "shell/program_state.h"
#include "support.h"

namespace orb {
namespace {

// Rows [y1, y2] of a picture: how many pixels of colour c between x1 and x2.
int Count(const uint8_t* px, int x1, int x2, int y1, int y2, int c) {
  int n = 0;
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) n += px[y * 640 + x] == c;
  return n;
}

// Keeps the first screen as it stands when the program first waits on the clock.
class FirstWaitPlatform : public HeadlessPlatform {
 public:
  using HeadlessPlatform::HeadlessPlatform;
  ClockTime ReadClock() override {
    if (!captured) {
      captured = true;
      pixels = screen.gfx.pixels;
      background = screen.gfx.bk_color;
    }
    return HeadlessPlatform::ReadClock();
  }
  bool captured = false;
  std::array<uint8_t, kScreenWidth * kScreenHeight> pixels{};
  int background = -1;
};

TEST(Splash, FirstScreenIsYellowAndLightMagentaOnMagenta) {
  ResetProgramState();
  // No model in the folder: the load reports it and takes a key.
  FirstWaitPlatform machine(ScriptPlayer(ParseScript("line\nkeys x\n").events));
  SetSys(&machine);
  ShowSplashAndDemo();
  SetSys(nullptr);
  ASSERT_TRUE(machine.captured);
  EXPECT_EQ(machine.background, 5);
  const uint8_t* px = machine.pixels.data();
  // "QUENTAVOR" at (80, 150), 32-pixel characters in yellow.
  EXPECT_GT(Count(px, 80, 80 + 9 * 32 - 1, 150, 181, 14), 2000);
  EXPECT_EQ(Count(px, 0, 639, 0, 149, 14), 0);
  EXPECT_EQ(Count(px, 80 + 9 * 32, 639, 150, 181, 14), 0);
  // "  PRESENTS " at (120, 220), 16-pixel characters in light magenta; the leading blanks draw nothing.
  EXPECT_EQ(Count(px, 120, 120 + 2 * 16 - 1, 220, 235, 13), 0);
  EXPECT_GT(Count(px, 120 + 2 * 16, 120 + 10 * 16 - 1, 220, 235, 13), 300);
  EXPECT_EQ(Count(px, 0, 639, 236, 479, 13), 0);
}

TEST(Splash, SecondScreenWaitsForEnterWithItsFourTexts) {
  test::ScratchDir dir;
  dir.Write("pice.3d", test::PiceModel());
  test::RunResult r = test::RunHeadless(dir, "screenshot second.png\nline\n");
  ASSERT_EQ(r.status, 3) << r.stderr_text;
  std::vector<uint8_t> px;
  int w = 0, h = 0;
  std::array<Rgb, 16> pal{};
  ASSERT_TRUE(ReadPalettedPng((dir / "second.png").string(), px, w, h, pal));
  const uint8_t* p = px.data();
  EXPECT_EQ(Count(p, 0, 639, 0, 479, 14), 0);  // the first screen was cleared
  struct Band {
    int x, y, chars, size;
  };
  // "ORBITALISCOPE 3D", "version 0.713", "3rd of August 2000", "press enter to continue".
  for (Band b : {Band{20, 150, 16, 4}, {80, 200, 13, 4}, {50, 230, 18, 2}, {70, 290, 23, 2}}) {
    EXPECT_GT(Count(p, b.x, b.x + b.chars * 8 * b.size - 1, b.y, b.y + 8 * b.size - 1, 13), 40 * b.chars)
        << b.x << "," << b.y;
  }
  EXPECT_EQ(Count(p, 0, 639, 0, 149, 13), 0);
  EXPECT_EQ(Count(p, 0, 639, 182, 199, 13), 0);
  EXPECT_EQ(Count(p, 0, 639, 246, 289, 13), 0);
  EXPECT_EQ(Count(p, 0, 639, 306, 479, 13), 0);
  EXPECT_EQ(pal[0].r, 0xFF);  // palette entry 0 shows yellow
  EXPECT_EQ(pal[0].b, 0x55);
  EXPECT_EQ(pal[13].r, 0xFF);
  EXPECT_EQ(pal[13].g, 0x55);
}

}  // namespace
}  // namespace orb
