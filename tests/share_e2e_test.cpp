// Pictures to hand on, through the real program: turntable (an animated GIF of one
// turn), drawing (the view as SVG or PDF) and their keys in the main loop.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <regex>
#include <set>
#include <sstream>

#include "core/renderer.h"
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

// The shapes of an SVG file as cairo writes them: each <path>'s style and its
// points, repeats in a row dropped (cairo drops them too) and the move after a close.
struct SvgShape {
  std::string style;
  std::vector<std::pair<double, double>> points;
  bool closed = false;
};

struct SvgFile {
  std::string size;  // "WxH"
  std::vector<std::string> rects;
  std::vector<SvgShape> shapes;
};

SvgFile ParseSvg(const std::string& text) {
  SvgFile svg;
  std::smatch m;
  if (std::regex_search(text, m, std::regex("<svg [^>]*width=\"([0-9.]+)px\" height=\"([0-9.]+)px\"")))
    svg.size = m[1].str() + "x" + m[2].str();
  const std::regex rect("<rect [^>]*style=\"([^\"]*)\""), path("<path style=\"([^\"]*)\" d=\"([^\"]*)\"");
  for (auto i = std::sregex_iterator(text.begin(), text.end(), rect); i != std::sregex_iterator(); ++i)
    svg.rects.push_back((*i)[1]);
  for (auto i = std::sregex_iterator(text.begin(), text.end(), path); i != std::sregex_iterator(); ++i) {
    SvgShape shape;
    shape.style = (*i)[1];
    std::istringstream d((*i)[2].str());
    std::string op;
    while (d >> op) {
      if (op == "Z") {
        shape.closed = true;
        continue;
      }
      double x = 0, y = 0;
      d >> x >> y;
      if (shape.closed) break;  // the move back to the start
      if (shape.points.empty() || shape.points.back() != std::pair{x, y}) shape.points.emplace_back(x, y);
    }
    svg.shapes.push_back(shape);
  }
  return svg;
}

std::string Style(const std::string& style, const std::string& key) {
  const size_t at = (";" + style).find(";" + key + ":");
  if (at == std::string::npos) return {};
  const size_t from = at + key.size() + 1;
  return style.substr(from, style.find(';', from) - from);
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
  EXPECT_TRUE(gif.frames[0] != gif.frames[2]);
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
  EXPECT_TRUE(gif.frames[0] != gif.frames[2]);
  // Another program's model, through the sandboxed import, and the drawing of it.
  const std::string spider = test::ShellQuoted(test::AssimpModel("OBJ/spider.obj"));
  ASSERT_EQ(Program(dir, "turntable --frames 3 --size 64x64 " + spider + " s.gif"), 0)
      << Text(dir, "run.err");
  const DecodedGif small = DecodeGif(dir / "s.gif");
  ASSERT_EQ(small.frames.size(), 3u);
  for (const std::vector<uint8_t>& f : small.frames)
    EXPECT_EQ(Colours(f), (std::set<uint8_t>{kBlack, kYellow}));
  ASSERT_EQ(Program(dir, "drawing " + spider + " s.svg"), 0) << Text(dir, "run.err");
  EXPECT_GT(ParseSvg(Text(dir, "s.svg")).shapes.size(), 100u);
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
           Case{"'' t.gif", 2, ""},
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

// The corners of the quads as the start-up view projects them, at pixel centres, repeats dropped.
std::vector<std::vector<std::pair<double, double>>> ProjectedQuads(const std::vector<FilePoint>& points) {
  ResetProgramState();
  AllocatePointStore();
  StorePoints(1, points);
  Scene.PointCount = static_cast<int16_t>(points.size() + 1);
  std::vector<std::vector<std::pair<double, double>>> quads;
  for (int s = 1; s < Scene.PointCount; s += 4) {
    std::vector<std::pair<double, double>> q;
    for (int c = 0; c < 4; ++c) {
      const ScreenPoint p = ProjectPoint(s + c);
      const std::pair<double, double> at{p.x + 0.5, p.y + 0.5};
      if (q.empty() || q.back() != at) q.push_back(at);
    }
    quads.push_back(q);
  }
  ResetProgramState();
  return quads;
}

// Each quad is one closed shape at the renderer's corners, in the order drawn, on the
// scene's page: outlines in the drawing colour on black, --filled in blue and light
// blue by turns, --white black on white; the PDF is one page.
TEST_F(ShareTest, ADrawingHasAShapeForEachQuadAsTheRendererDrawsIt) {
  const auto quads = ProjectedQuads(ParseMainFile(test::PiceModel()).points);
  struct Case {
    const char* args;
    const char* background;
    const char* stroke;
    std::vector<std::string> fills;  // by turns; empty: none
  };
  const std::string yellow = "rgb(100%,100%,33.333333%)", black = "rgb(0%,0%,0%)",
                    white = "rgb(100%,100%,100%)";
  for (const Case& c :
       {Case{"", "rgb(0%,0%,0%)", "rgb(100%,100%,33.333333%)", {}},
        Case{"--filled",
             "rgb(0%,0%,0%)",
             "rgb(100%,100%,33.333333%)",
             {"rgb(0%,0%,66.666667%)", "rgb(33.333333%,33.333333%,100%)"}},
        Case{"--white", "rgb(100%,100%,100%)", "rgb(0%,0%,0%)", {}},
        Case{"--white --filled", "rgb(100%,100%,100%)", "rgb(0%,0%,0%)", {"rgb(100%,100%,100%)"}}}) {
    fs::remove(dir / "d.svg");
    ASSERT_EQ(Program(dir, std::string("drawing ") + c.args + " pice.3d d.svg"), 0) << Text(dir, "run.err");
    const SvgFile svg = ParseSvg(Text(dir, "d.svg"));
    EXPECT_EQ(svg.size, "640x459") << c.args;
    ASSERT_EQ(svg.rects.size(), 1u) << c.args;
    EXPECT_EQ(Style(svg.rects[0], "fill"), c.background) << c.args;
    ASSERT_EQ(svg.shapes.size(), quads.size()) << c.args;
    for (size_t i = 0; i < quads.size(); ++i) {
      const SvgShape& shape = svg.shapes[i];
      EXPECT_TRUE(shape.closed) << c.args << " " << i;
      EXPECT_EQ(shape.points, quads[i]) << c.args << " " << i;
      EXPECT_EQ(Style(shape.style, "stroke"), c.stroke) << c.args << " " << i;
      EXPECT_EQ(Style(shape.style, "fill"), c.fills.empty() ? "none" : c.fills[i % c.fills.size()])
          << c.args << " " << i;
    }
  }
  ASSERT_EQ(Program(dir, "drawing pice.3d d.pdf"), 0) << Text(dir, "run.err");
  const std::string pdf = Text(dir, "d.pdf");
  EXPECT_EQ(pdf.rfind("%PDF-1.", 0), 0u);
  size_t pages = 0;
  for (size_t at = pdf.find("/Type /Page"); at != std::string::npos; at = pdf.find("/Type /Page", at + 1))
    pages += pdf.compare(at, 12, "/Type /Pages") != 0;
  EXPECT_EQ(pages, 1u);
  EXPECT_NE(pdf.find("/MediaBox [ 0 0 640 459 ]"), std::string::npos);
}

using Segment = std::pair<std::pair<double, double>, std::pair<double, double>>;

Segment Undirected(std::pair<double, double> a, std::pair<double, double> b) {
  return a < b ? Segment{a, b} : Segment{b, a};
}

// --plotter: black lines only, one width, no page; every edge of the quads once,
// none left out; the pen's travel between the strokes no longer than in the order
// the quads draw their edges, as stderr says.
TEST_F(ShareTest, APlotterDrawingHasEveryEdgeOnceInAShorterOrder) {
  const std::vector<FilePoint> pice = ParseMainFile(test::PiceModel()).points;
  ASSERT_EQ(Program(dir, "drawing --plotter pice.3d p.svg"), 0) << Text(dir, "run.err");
  const SvgFile svg = ParseSvg(Text(dir, "p.svg"));
  EXPECT_TRUE(svg.rects.empty());
  ASSERT_FALSE(svg.shapes.empty());
  std::vector<Segment> drawn;
  std::pair<double, double> pen{0, 0};
  double travel = 0;
  for (const SvgShape& s : svg.shapes) {
    EXPECT_EQ(Style(s.style, "fill"), "none");
    EXPECT_EQ(Style(s.style, "stroke"), "rgb(0%,0%,0%)");
    EXPECT_EQ(Style(s.style, "stroke-width"), Style(svg.shapes[0].style, "stroke-width"));
    EXPECT_FALSE(s.closed);
    travel += std::hypot(s.points[0].first - pen.first, s.points[0].second - pen.second);
    for (size_t i = 1; i < s.points.size(); ++i) drawn.push_back(Undirected(s.points[i - 1], s.points[i]));
    pen = s.points.back();
  }
  // The edges the quads draw, each once in the order they come, from the origin.
  std::vector<Segment> edges;
  std::set<Segment> seen;
  double travel_drawn = 0;
  pen = {0, 0};
  for (const auto& q : ProjectedQuads(pice)) {
    std::vector<std::pair<double, double>> c = q;
    ASSERT_FALSE(c.empty());
    while (c.size() < 4) c.push_back(c.back());
    for (const auto& [i, j] : {std::pair{0, 1}, {1, 2}, {2, 3}, {0, 3}}) {
      const Segment e = Undirected(c[i], c[j]);
      if (c[i] == c[j] || !seen.insert(e).second) continue;
      edges.push_back(e);
      travel_drawn += std::hypot(c[i].first - pen.first, c[i].second - pen.second);
      pen = c[j];
    }
  }
  // cairo joins a line and the next in the same direction into one: both sides split
  // at every corner that lies on a line.
  std::set<std::pair<double, double>> corners;
  for (const Segment& e : edges) corners.insert({e.first, e.second});
  auto split = [&corners](const std::vector<Segment>& lines) {
    std::vector<Segment> pieces;
    for (const Segment& d : lines) {
      std::vector<std::pair<double, double>> on = {d.first, d.second};
      for (const auto& p : corners) {
        const double cross = (d.second.first - d.first.first) * (p.second - d.first.second) -
                             (d.second.second - d.first.second) * (p.first - d.first.first);
        if (cross == 0 && p > d.first && p < d.second) on.push_back(p);
      }
      std::sort(on.begin(), on.end());
      for (size_t i = 1; i < on.size(); ++i) pieces.push_back({on[i - 1], on[i]});
    }
    std::sort(pieces.begin(), pieces.end());
    return pieces;
  };
  EXPECT_EQ(split(drawn), split(edges));
  EXPECT_LE(travel, travel_drawn);
  char said[160];
  std::snprintf(said, sizeof said, "%zu strokes; the pen travels %.0f px between them (%.0f in the order",
                svg.shapes.size(), travel, travel_drawn);
  EXPECT_NE(Text(dir, "run.err").find(said), std::string::npos) << Text(dir, "run.err") << said;
}

// A turn that cannot be written (the file-size limit) is said on the screen, and
// nothing is left of it.
TEST_F(ShareTest, AKeysFileThatCannotBeWrittenIsSaidAndLeavesNothing) {
  test::RunEnv env;
  env.file_size_limit_kib = 40;  // the turn takes about 100 KiB, the screenshot far less
  const test::RunResult r = test::RunHeadless(
      dir, test::kPastSplash + "mouse at 639 479\nkeys k\nfkey shift 11\nscreenshot said.png\n", {}, env);
  ASSERT_EQ(r.status, kScriptEndStatus) << r.stderr_text;
  const std::string line = "cannot write orbitaliscope-0000.gif: File too large";
  EXPECT_NE(r.stderr_text.find(line + "\n"), std::string::npos) << r.stderr_text;
  EXPECT_TRUE(test::ShowsDrawnLines(test::ReadScreenshot(dir / "said.png"), r.dump["screen"]["viewport"], 1,
                                    440, 10, {line}, 12));
  // The model, the run's own files and the screenshot, no more.
  EXPECT_EQ(test::FileNames(dir.path()),
            (std::vector<std::string>{"dump.json", "pice.3d", "said.png", "session.txt", "shot.png",
                                      "stderr.txt", "stdout.txt"}));
}

// The nearest-end order where it is shorter; the drawn order where the greedy one is not.
TEST(PenPlan, TheTravelIsNeverLongerThanInTheDrawnOrder) {
  struct Case {
    std::vector<PenLine> lines;
    double travel_drawn;
    double travel;
    std::vector<std::vector<VectorPoint>> strokes;
  };
  const double drawn_far = 9 + std::hypot(8, 1);
  for (const Case& c : {
           Case{{{{9, 0}, {9, 1}}, {{1, 0}, {1, 1}}}, drawn_far, 9, {{{1, 0}, {1, 1}}, {{9, 1}, {9, 0}}}},
           // Greedy would take 14.47.
           Case{{{{3, 6}, {8, 5}}, {{9, 5}, {7, 4}}, {{8, 9}, {0, 6}}},
                std::hypot(3, 6) + 1 + std::hypot(1, 5),
                std::hypot(3, 6) + 1 + std::hypot(1, 5),
                {{{3, 6}, {8, 5}}, {{9, 5}, {7, 4}}, {{8, 9}, {0, 6}}}},
           // Lines that meet are one stroke.
           Case{{{{1, 1}, {2, 2}}, {{2, 2}, {3, 1}}},
                std::hypot(1, 1),
                std::hypot(1, 1),
                {{{1, 1}, {2, 2}, {3, 1}}}},
       }) {
    const PenPlan plan = PlanPen(c.lines);
    EXPECT_DOUBLE_EQ(plan.travel_drawn, c.travel_drawn);
    EXPECT_DOUBLE_EQ(plan.travel, c.travel);
    ASSERT_EQ(plan.strokes.size(), c.strokes.size());
    for (size_t i = 0; i < c.strokes.size(); ++i) {
      ASSERT_EQ(plan.strokes[i].size(), c.strokes[i].size()) << i;
      for (size_t j = 0; j < c.strokes[i].size(); ++j) {
        EXPECT_EQ(plan.strokes[i][j].x, c.strokes[i][j].x) << i << " " << j;
        EXPECT_EQ(plan.strokes[i][j].y, c.strokes[i][j].y) << i << " " << j;
      }
    }
  }
}

// The drawing's refusals are turntable's.
TEST_F(ShareTest, DrawingRefusalsWriteNothing) {
  dir.WriteText("kept.svg", "kept");
  struct Case {
    std::string args;
    int status;
    std::string says;
  };
  for (const Case& c : {
           Case{"missing.3d d.svg", 2,
                "orbitaliscope drawing: cannot read missing.3d: No such file or directory"},
           Case{"pice.3d d.png", 2, "cannot write d.png: unknown format .png; a drawing is .svg or .pdf"},
           Case{"pice.3d d", 2, "cannot write d: unknown format (the name has no extension)"},
           Case{"pice.3d kept.svg", 2, "cannot write kept.svg: it exists (--force replaces it)"},
           Case{"pice.3d nodir/d.pdf", 4, "cannot write nodir/d.pdf: No such file or directory"},
       }) {
    const std::vector<std::string> before = test::FileNames(dir.path());
    EXPECT_EQ(Program(dir, "drawing " + c.args), c.status) << c.args;
    EXPECT_NE(Text(dir, "run.err").find(c.says), std::string::npos) << c.args << ": " << Text(dir, "run.err");
    std::vector<std::string> after = test::FileNames(dir.path());
    for (const std::string& n : after)
      EXPECT_TRUE(n == "run.out" || n == "run.err" || std::count(before.begin(), before.end(), n)) << n;
  }
  EXPECT_EQ(Text(dir, "kept.svg"), "kept");
}

// Shift+F11 and Shift+F12 in the main loop: one turn of the model as it stands and
// its view, beside the screenshots under the first free number, the name said on the
// screen and on stderr; the work as it was.
TEST_F(ShareTest, TheKeysWriteATurnAndADrawingOfTheViewAsItStands) {
  // The model moved and the rotation changed first, so that "as it stands" shows.
  const std::string before = "mouse at 639 479\nkeys kkkk\nfkey 4\nkeys \\ex\nscreenshot before.png\n";
  const test::RunResult plain = test::RunHeadless(dir, test::kPastSplash + before + "dump end.json\n");
  ASSERT_EQ(plain.status, kScriptEndStatus) << plain.stderr_text;
  const nlohmann::json without = nlohmann::json::parse(Text(dir, "end.json"));
  dir.WriteText("orbitaliscope-0000.gif", "taken");
  const test::RunResult r = test::RunHeadless(
      dir, test::kPastSplash + before +
               "fkey shift 11\nscreenshot said.png\nfkey shift 12\nfkey shift 11\ndump end.json\n");
  ASSERT_EQ(r.status, kScriptEndStatus) << r.stderr_text;
  const nlohmann::json with = nlohmann::json::parse(Text(dir, "end.json"));
  EXPECT_EQ(test::DifferingFields(test::WorkOf(with), test::WorkOf(without)), std::vector<std::string>{});
  EXPECT_EQ(Text(dir, "orbitaliscope-0000.gif"), "taken");
  EXPECT_NE(r.stderr_text.find("turning picture orbitaliscope-0001.gif\ndrawing orbitaliscope-0000.svg\n"
                               "turning picture orbitaliscope-0002.gif\n"),
            std::string::npos)
      << r.stderr_text;
  EXPECT_TRUE(test::ShowsDrawnLines(test::ReadScreenshot(dir / "said.png"), with["screen"]["viewport"], 1,
                                    440, 10, {"wrote orbitaliscope-0001.gif"}, 12));

  const DecodedGif gif = DecodeGif(dir / "orbitaliscope-0001.gif");
  ASSERT_EQ(gif.frames.size(), 36u);
  EXPECT_TRUE(gif.frames[0] == test::ReadScreenshot(dir / "before.png"));
  EXPECT_TRUE(gif.frames[0] != gif.frames[9]);
  EXPECT_TRUE(DecodeGif(dir / "orbitaliscope-0002.gif").frames == gif.frames);  // the turn left no trace

  std::vector<FilePoint> moved = ParseMainFile(test::PiceModel()).points;
  for (FilePoint& p : moved) p.x = static_cast<int16_t>(p.x + 4 * 15);  // four moves of MoveStep 15
  const auto quads = ProjectedQuads(moved);
  const SvgFile svg = ParseSvg(Text(dir, "orbitaliscope-0000.svg"));
  ASSERT_EQ(svg.shapes.size(), quads.size());
  for (size_t i = 0; i < quads.size(); ++i) EXPECT_EQ(svg.shapes[i].points, quads[i]) << i;
}

}  // namespace
}  // namespace orb
