// Pictures to hand on, through the real program: turntable (an animated GIF of one
// turn), drawing (the view as SVG or PDF) and their keys in the main loop.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <regex>
#include <set>

#include "core/scene_store.h"
#include "machine/colours.h"
#include "shell/program_state.h"
#include "shell/share.h"
#include "support.h"

namespace orb {
namespace {

namespace fs = std::filesystem;
const auto& Program = test::RunProgramIn;

std::string Text(const test::ScratchDir& dir, const std::string& name) {
  const Bytes b = dir.Read(name);
  return std::string(b.begin(), b.end());
}

// A GIF as giflib reads it: each frame composed over the one before.
struct DecodedGif {
  int width = 0;
  int height = 0;
  int colours = 0;  // of the global palette
  bool local_palettes = false;
  std::vector<std::vector<uint8_t>> frames;
  std::vector<int> delays;
  std::vector<int> stored_pixels;  // of each frame's rectangle
};

DecodedGif DecodeGif(const fs::path& path) {
  DecodedGif out;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (gif == nullptr) return out;
  if (DGifSlurp(gif) == GIF_OK) {
    out.width = gif->SWidth;
    out.height = gif->SHeight;
    out.colours = gif->SColorMap != nullptr ? gif->SColorMap->ColorCount : 0;
    std::vector<uint8_t> canvas(static_cast<size_t>(out.width * out.height), 0);
    for (int i = 0; i < gif->ImageCount; ++i) {
      const SavedImage& image = gif->SavedImages[i];
      const GifImageDesc& d = image.ImageDesc;
      out.local_palettes = out.local_palettes || d.ColorMap != nullptr;
      for (int y = 0; y < d.Height; ++y) {
        for (int x = 0; x < d.Width; ++x) {
          canvas[static_cast<size_t>((d.Top + y) * out.width + d.Left + x)] =
              image.RasterBits[static_cast<size_t>(y * d.Width + x)];
        }
      }
      GraphicsControlBlock control{};
      DGifSavedExtensionToGCB(gif, i, &control);
      out.delays.push_back(control.DelayTime);
      out.stored_pixels.push_back(d.Width * d.Height);
      out.frames.push_back(canvas);
    }
  }
  DGifCloseFile(gif, &error);
  return out;
}

// The middle of the model's extent, as turntable takes it.
std::array<int, 3> Middle(const std::vector<FilePoint>& points) {
  std::array<int, 3> lo{32767, 32767, 32767}, hi{-32768, -32768, -32768};
  for (const FilePoint& p : points) {
    const int v[3] = {p.x, p.y, p.z};
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], v[k]);
      hi[k] = std::max(hi[k], v[k]);
    }
  }
  std::array<int, 3> m{};
  for (int k = 0; k < 3; ++k) m[k] = static_cast<int>(std::floor((lo[k] + hi[k]) / 2.0));
  return m;
}

class ShareTest : public ::testing::Test {
 protected:
  void SetUp() override { dir.Write("pice.3d", test::PiceModel()); }
  test::ScratchDir dir;
};

// Each frame is the screen a headless run shows after as many presses of "0", the
// model converted with "5" about the axle through its middle and the rotation set
// to a step of the turn (the mouse's cursor in the corner, where it draws nothing).
TEST_F(ShareTest, TurntableFramesAreTheMainLoopsPicturesOfTheTurn) {
  constexpr int kFrames = 5;
  ASSERT_EQ(Program(dir, "turntable --frames 5 --delay 12 pice.3d t.gif"), 0) << Text(dir, "run.err");
  const DecodedGif gif = DecodeGif(dir / "t.gif");
  ASSERT_EQ(gif.frames.size(), static_cast<size_t>(kFrames));
  EXPECT_EQ(gif.width, kScreenWidth);
  EXPECT_EQ(gif.height, kScreenHeight);
  EXPECT_EQ(gif.colours, 16);
  EXPECT_FALSE(gif.local_palettes);
  EXPECT_EQ(gif.delays, std::vector<int>(kFrames, 12));
  // After the first, a frame stores only the rectangle that changed.
  for (int i = 1; i < kFrames; ++i) EXPECT_LT(gif.stored_pixels[i], kScreenWidth * kScreenHeight) << i;

  const std::array<int, 3> m = Middle(ParseMainFile(test::PiceModel()).points);
  char step[64];
  std::snprintf(step, sizeof step, "%.17g", TurnStep(kFrames));
  // The settings dialog's close draws the scene; "w" draws the menu bar again over the echo of the axle
  // typed.
  std::string script = "mouse at 639 479\nfkey 4\nkeys mmmmm\\s\nline " + std::string(step) +
                       "\nkeys \\ex\nscreenshot s0.png\nkeys 5\nline " + std::to_string(m[0]) + " 0 " +
                       std::to_string(m[2]) + "\nkeys w\n";
  for (int i = 1; i < kFrames; ++i) script += "keys 0\nscreenshot s" + std::to_string(i) + ".png\n";
  test::RunFromMainLoop(dir, script);
  for (int i = 0; i < kFrames; ++i) {
    const std::vector<uint8_t> shot = test::ReadScreenshot(dir / ("s" + std::to_string(i) + ".png"));
    ASSERT_EQ(shot.size(), gif.frames[static_cast<size_t>(i)].size()) << i;
    int differ = 0;
    for (size_t p = 0; p < shot.size(); ++p) differ += shot[p] != gif.frames[static_cast<size_t>(i)][p];
    EXPECT_EQ(differ, 0) << "frame " << i;
  }
  EXPECT_NE(gif.frames[0], gif.frames[2]);
}

std::set<uint8_t> Colours(const std::vector<uint8_t>& frame) {
  return {frame.begin(), frame.end()};
}

bool Drawn(const std::vector<uint8_t>& frame, size_t from = 0) {
  return std::any_of(frame.begin() + static_cast<std::ptrdiff_t>(from), frame.end(),
                     [](uint8_t c) { return c != kBlack; });
}

// A smaller size is the scene cut around the model and scaled, in the renderer's
// colours only; --filled fills the quads blue and light blue by turns.
TEST_F(ShareTest, ASmallerTurntableIsTheSceneScaledInTheSixteenColours) {
  ASSERT_EQ(Program(dir, "turntable --frames 8 --size 160x100 --filled --axle x pice.3d t.gif"), 0)
      << Text(dir, "run.err");
  const DecodedGif gif = DecodeGif(dir / "t.gif");
  ASSERT_EQ(gif.frames.size(), 8u);
  EXPECT_EQ(gif.width, 160);
  EXPECT_EQ(gif.height, 100);
  std::set<uint8_t> all;
  for (const std::vector<uint8_t>& f : gif.frames) {
    EXPECT_TRUE(Drawn(f));
    for (uint8_t c : Colours(f)) all.insert(c);
  }
  EXPECT_EQ(all, (std::set<uint8_t>{kBlack, kBlue, kLightBlue, kYellow}));
  // The turn about x shows the model from below and above: the frames differ.
  EXPECT_NE(gif.frames[0], gif.frames[2]);
}

// A copy of unsaved work turns about the axle of its last conversion, in its own look.
TEST_F(ShareTest, ACopyOfWorkTurnsAboutItsOwnAxle) {
  std::vector<FilePoint> square = {{300, 220, 0}, {340, 220, 0}, {340, 260, 0}, {300, 260, 0}};
  dir.Write("square.3d", test::ModelFile(square));
  ResetProgramState();
  AllocatePointStore();
  StorePoints(1, square);
  Scene.PointCount = 5;
  Scene.MenuVisible = true;
  Scene.TexturesOn = true;
  Axle = {3, 0, 0};  // about z through the top left corner: half a turn puts the square off the screen
  WorkCopy copy{CurrentWork(), "/nowhere/square.3d", 0};
  dir.Write("square.work", EncodeWorkFile(copy));
  ResetProgramState();

  ASSERT_EQ(Program(dir, "turntable --frames 2 square.work w.gif"), 0) << Text(dir, "run.err");
  ASSERT_EQ(Program(dir, "turntable --frames 2 square.3d m.gif"), 0) << Text(dir, "run.err");
  const DecodedGif work = DecodeGif(dir / "w.gif"), model = DecodeGif(dir / "m.gif");
  ASSERT_EQ(work.frames.size(), 2u);
  ASSERT_EQ(model.frames.size(), 2u);
  const size_t scene = 21 * kScreenWidth;
  EXPECT_TRUE(Colours(work.frames[0]).count(kBlue));  // filled, as the copy holds it
  EXPECT_FALSE(Drawn(work.frames[1], scene));
  EXPECT_FALSE(Colours(model.frames[0]).count(kBlue));
  EXPECT_TRUE(Drawn(model.frames[1], scene));  // about y through its middle
  // With --axle the copy turns about that axle through its middle.
  ASSERT_EQ(Program(dir, "turntable --frames 2 --axle y square.work a.gif"), 0) << Text(dir, "run.err");
  EXPECT_TRUE(Drawn(DecodeGif(dir / "a.gif").frames.at(1), scene));
}

// Refused: what convert refuses, with its words and status; out of range, with the
// range; an OUT that exists, unless --force.  Not written: status 4.  Neither leaves
// a file behind.
TEST_F(ShareTest, TurntableRefusalsWriteNothing) {
  dir.WriteText("bad.obj", "v 1 2 3\nv 4 5 6\nv 7 8 9\nf 1 2 9\n");
  dir.Write("short.3d", Bytes{5, 0, 1, 0});
  dir.WriteText("kept.gif", "kept");
  struct Case {
    std::string args;
    int status;
    std::string says;  // empty: what convert says of the same IN
  };
  for (const Case& c : {
           Case{"missing.3d t.gif", 2, ""},
           Case{"short.3d t.gif", 2, ""},
           Case{"bad.obj t.gif", 2, ""},
           Case{"--frames 1 pice.3d t.gif", 2, "not in range 2 to 360"},
           Case{"--frames 361 pice.3d t.gif", 2, "not in range 2 to 360"},
           Case{"--frames many pice.3d t.gif", 2, "--frames"},
           Case{"--size 641x480 pice.3d t.gif", 2, "WxH, W 16 to 640 and H 16 to 480"},
           Case{"--size 100x15 pice.3d t.gif", 2, "WxH, W 16 to 640 and H 16 to 480"},
           Case{"--size 100 pice.3d t.gif", 2, "WxH, W 16 to 640 and H 16 to 480"},
           Case{"--delay 1 pice.3d t.gif", 2, "not in range 2 to 6000"},
           Case{"--axle w pice.3d t.gif", 2, "--axle"},
           Case{"pice.3d t.png", 2, "cannot write t.png: a turning picture is a .gif file"},
           Case{"pice.3d kept.gif", 2, "cannot write kept.gif: it exists (--force replaces it)"},
           Case{"pice.3d nodir/t.gif", 4, "cannot write nodir/t.gif: No such file or directory"},
       }) {
    const std::set<std::string> before = [&] {
      const std::vector<std::string> names = test::FileNames(dir.path());
      return std::set<std::string>(names.begin(), names.end());
    }();
    EXPECT_EQ(Program(dir, "turntable " + c.args), c.status) << c.args;
    const std::string said = Text(dir, "run.err");
    if (c.says.empty()) {
      const std::string in = c.args.substr(0, c.args.find(' '));
      Program(dir, "convert " + in + " t.3d");
      const std::string convert = Text(dir, "run.err");
      ASSERT_EQ(convert.rfind("orbitaliscope convert: ", 0), 0u) << convert;
      EXPECT_EQ(said, "orbitaliscope turntable: " + convert.substr(23)) << c.args;
    } else {
      EXPECT_NE(said.find(c.says), std::string::npos) << c.args << ": " << said;
    }
    std::vector<std::string> after = test::FileNames(dir.path());
    after.erase(std::remove_if(after.begin(), after.end(),
                               [](const std::string& n) { return n == "run.out" || n == "run.err"; }),
                after.end());
    for (const std::string& n : after) EXPECT_TRUE(before.count(n)) << c.args << " left " << n;
  }
  EXPECT_EQ(Text(dir, "kept.gif"), "kept");
  ASSERT_EQ(Program(dir, "turntable --force --frames 3 pice.3d kept.gif"), 0) << Text(dir, "run.err");
  EXPECT_EQ(DecodeGif(dir / "kept.gif").frames.size(), 3u);
}

}  // namespace
}  // namespace orb
