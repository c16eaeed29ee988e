/*
 * Turns a model into picture files: an animated GIF of one full turn, or a line drawing as SVG or
 * PDF, optionally as strokes for a pen plotter. RunTurntable and RunDrawing open a model on a
 * headless machine and return an exit status; the two functions at the end do the same job for the
 * scene already on show. The drawing functions take no model: they read the global Scene, Axle and
 * Sys(), so OpenModel has to succeed before they run. Turning changes that state, which is why the
 * version for the running program saves and restores it.
 */
#include "shell/share.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_set>
#include <utility>

#include "core/renderer.h"
#include "core/scene_store.h"
#include "machine/colours.h"
#include "model/file_io.h"
#include "model/foreign_models.h"
#include "platform/gif_encoder.h"
#include "platform/headless_platform.h"
#include "services/graphics_mode.h"
#include "services/terminal_text.h"
#include "session/undo_history.h"
#include "session/work_file.h"
#include "shell/program_state.h"
#include "shell/thumbnail.h"
#include "transform/polar.h"
#include "transform/rotation.h"
#include "ui/menu.h"

namespace orb {

namespace {

constexpr Rgb kPaperWhite{255, 255, 255};
constexpr Rgb kInkBlack{0, 0, 0};

// The result is in lower case and keeps its dot: "OUT.GIF" gives ".gif". A dot before the last
// slash belongs to a folder, so "a.b/out" gives an empty string.
std::string Extension(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = path.substr(dot);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext;
}

// Anything under the name, a link that leads nowhere too.
bool NameTaken(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// A copy of unsaved work: its whole bytes when the file begins as one.
std::optional<Bytes> WorkCopyBytes(const std::string& path, std::string& why) {
  // There are three outcomes: nullopt means the file is not a copy of work and may be tried as a
  // model, bytes with why empty are usable, and bytes with why set are a copy that could not be
  // read whole. The caller must look at why before it uses the bytes.
  if (path.empty()) return std::nullopt;  // not the standard input
  FileSource in(path);
  Bytes bytes;
  if (!in.open_error().empty() || !in.Read(sizeof kWorkFileMagic, bytes) ||
      std::memcmp(bytes.data(), kWorkFileMagic, sizeof kWorkFileMagic) != 0)
    return std::nullopt;
  // The magic has already been consumed, so the limit counts only what follows it. If one more
  // byte can still be read after this, the file is over the limit.
  Bytes rest;
  in.Read(kWorkFileMaxBytes, rest);
  if (!in.error().empty()) {
    why = "cannot read " + path + ": " + in.error();
  } else if (Bytes one; in.Read(1, one)) {
    why = "cannot read " + path + ": the copy is too large";
  }
  bytes.insert(bytes.end(), rest.begin(), rest.end());
  return bytes;
}

// The model read into the program's state on a headless machine of its own, as the
// main loop shows it after start-up (a copy of work: as the copy holds it), or why not.
struct SharedModel {
  std::unique_ptr<HeadlessPlatform> machine;
  // The destructor body runs before the members are destroyed, so Sys() stops pointing at the
  // machine while it still exists. If OpenModel failed before making one, Sys() is left alone.
  ~SharedModel() {
    if (machine) SetSys(nullptr);
  }
};

// Returns an empty string on success. The file is read and decoded completely before the machine
// is made and the state reset, so a file that cannot be read leaves the global state untouched.
std::string OpenModel(const std::string& path, SharedModel& model) {
  std::string why;
  std::optional<WorkCopy> copy;
  if (std::optional<Bytes> bytes = WorkCopyBytes(path, why)) {
    if (!why.empty()) return why;
    copy.emplace();
    if (std::string bad = DecodeWorkFile(*bytes, *copy); !bad.empty())
      return "cannot read " + path + ": " + bad;
  }
  std::vector<FilePoint> points;
  if (!copy) {
    if (why = ReadModelPoints(path, points); !why.empty()) return why;
  }
  model.machine = std::make_unique<HeadlessPlatform>();
  SetSys(model.machine.get());
  // The reset puts a fresh Scene in place, so the point store, the graphics and the model's points
  // all have to come after it.
  ResetProgramState();
  AllocatePointStore();
  InitGraphics();
  if (copy) {
    RestoreWork(copy->work);
  } else {
    StorePoints(1, points);
    // Slots count from 1 and PointCount is one past the last used: 8 points fill slots 1 to 8 and
    // give a PointCount of 9.
    Scene.PointCount = static_cast<int16_t>(points.size() + 1);
    Scene.MenuVisible = true;
  }
  if (Scene.MenuVisible) DrawMenuBar();
  Graphics& g = model.machine->screen.gfx;
  // Rows 0 to 20 are kept for the menu bar, whether it is drawn or not. DrawTurnFrames takes the
  // top of its cut from this viewport, and DrawView and ViewEdges take their page size from it.
  g.SetViewPort(0, 21, kScreenWidth - 1, kScreenHeight - 1, true);
  g.SetColor(Scene.DrawColor);
  return {};
}

// The middle of the model's extent along each axis, rounded down.
std::array<int, 3> ModelMiddle() {
  // The limits start at opposite ends of the 16-bit range, so the first point replaces both. With
  // no points the middle is 0 on each axis.
  std::array<int, 3> lo{32767, 32767, 32767}, hi{-32768, -32768, -32768};
  const int last = std::min<int>(Scene.PointCount - 1, kMaxPoints);
  for (int i = 1; i <= last; ++i) {
    const int v[3] = {Scene.PointX[i], Scene.PointY[i], Scene.PointZ[i]};
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], v[k]);
      hi[k] = std::max(hi[k], v[k]);
    }
  }
  std::array<int, 3> mid{};
  // floor rounds towards minus infinity where integer division would round towards zero: limits of
  // -3 and 0 give -2, not -1.
  for (int k = 0; k < 3; ++k) mid[k] = last >= 1 ? static_cast<int>(std::floor((lo[k] + hi[k]) / 2.0)) : 0;
  return mid;
}

// The axle chosen and every slot converted about it from where it stands.
void ConvertForTurn(char axle) {
  // With axle 0 the scene's own axle is kept if one has been chosen. Otherwise the axle goes
  // through the model's middle, placed by the two coordinates across its direction; anything but
  // 'x' or 'z' then ends in the last branch, which uses x and z.
  const bool own = axle == 0 && Axle.RotationPlane >= 1 && Axle.RotationPlane <= 3;
  if (!own) {
    const std::array<int, 3> m = ModelMiddle();
    auto c = [&m](int k) { return static_cast<int16_t>(m[static_cast<size_t>(k)]); };
    if (axle == 'x') {
      Axle = {2, c(2), c(1)};
    } else if (axle == 'z') {
      Axle = {3, c(0), c(1)};
    } else {
      Axle = {1, c(0), c(2)};
    }
  }
  const int last = std::min<int>(Scene.PointCount, kMaxPoints);
  for (int i = 1; i <= last; ++i) PolarOfPoint(i);
}

// Copies the screen, so later redraws do not alter a frame already taken. DrawTurnFrames passes
// the same palette for each frame, and the GIF gets what is in it after the last one.
std::vector<uint8_t> Picture(std::array<Rgb, 16>& palette) {
  auto picture = std::make_unique<ScreenPicture>();
  Sys().screen.Render(*picture, palette);
  return {picture->begin(), picture->end()};
}

// One segment clipped to 0 <= x <= w, 0 <= y <= h; false when nothing of it is inside.
bool ClipToPage(PenLine& l, double w, double h) {
  // t runs from 0 at a to 1 at b, and each page edge narrows the range t0 to t1 that lies inside.
  // On a page 20 wide and 10 high, the line from (-10,5) to (30,5) has dx 40: the left edge raises
  // t0 to 0.25, the right edge lowers t1 to 0.75, and (0,5) to (20,5) remains.
  double t0 = 0, t1 = 1;
  const double dx = l.b.x - l.a.x, dy = l.b.y - l.a.y;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {l.a.x, w - l.a.x, l.a.y, h - l.a.y};
  for (int i = 0; i < 4; ++i) {
    // The line is parallel to this edge, so dividing by p is impossible; it is either wholly
    // outside or not limited by the edge at all.
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0) {
      t0 = std::max(t0, t);
    } else {
      t1 = std::min(t1, t);
    }
    if (t0 > t1) return false;
  }
  // Both new ends are measured from the original start, which the next line may overwrite.
  const VectorPoint a = l.a;
  if (t0 > 0) l.a = {a.x + t0 * dx, a.y + t0 * dy};
  if (t1 < 1) l.b = {a.x + t1 * dx, a.y + t1 * dy};
  return true;
}

double Distance(VectorPoint a, VectorPoint b) {
  return std::hypot(a.x - b.x, a.y - b.y);
}

// Enough for finding the nearest end, since squares keep the order of distances, and it spares
// PlanPen's inner loop a square root.
double SquaredDistance(VectorPoint a, VectorPoint b) {
  return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}

// Strokes of the lines in this order, each from a to b, joined where one ends at the next's start.
std::vector<std::vector<VectorPoint>> Strokes(const std::vector<PenLine>& lines, double& travel) {
  std::vector<std::vector<VectorPoint>> strokes;
  // The pen starts at the page's origin. travel adds up the moves with the pen lifted, including
  // the first one from the origin but no return at the end.
  VectorPoint pen{0, 0};
  travel = 0;
  for (const PenLine& l : lines) {
    const double up = Distance(pen, l.a);
    travel += up;
    // Lines A-B, B-C and D-E give two strokes, A-B-C and D-E. The test for an empty list matters
    // when the first line starts exactly at the origin: there is no lift, but also no stroke yet
    // to extend.
    if (strokes.empty() || up != 0) strokes.push_back({l.a});
    strokes.back().push_back(l.b);
    pen = l.b;
  }
  return strokes;
}

// An encoding error prevents the write, so an existing file is not replaced by a failed picture.
// The returned reason is empty on success, which the callers turn into their exit status.
std::string Written(const std::string& out, const Bytes& bytes, const std::string& encode_error,
                    std::ostream& err, const char* command) {
  std::string why = encode_error;
  if (why.empty()) {
    const SaveResult saved = WriteFileAtomically(out, bytes);
    why = saved.error;
  }
  if (!why.empty())
    err << "orbitaliscope " << command << ": " << EscapeForTerminal("cannot write " + out + ": " + why)
        << "\n";
  return why;
}

// The first orbitaliscope-NNNN.EXT that names nothing in the current folder, as F12 finds its names.
std::string FreeName(const char* ext) {
  // The lowest free number wins, so a gap in the sequence is filled first. An empty result means
  // that all the numbers from 0000 to 9999 are taken.
  for (int n = 0; n <= 9999; ++n) {
    char name[40];
    std::snprintf(name, sizeof name, "orbitaliscope-%04d.%s", n, ext);
    if (!NameTaken(name)) return name;
  }
  return {};
}

// The reason is empty on success. A failure is worded alike on stderr and in the on-screen notice;
// on success stderr gets what and the name, while the notice says "wrote".
void SayWritten(const char* what, const std::string& name, const std::string& why) {
  const std::string line = why.empty() ? "wrote " + name : "cannot write " + name + ": " + why;
  std::fprintf(stderr, "%s\n", why.empty() ? (std::string(what) + " " + name).c_str() : line.c_str());
  SayNoticeLines({line});
}

}  // namespace

std::string ParseTurnSize(const std::string& text, int& width, int& height) {
  const std::string range = "WxH, W " + std::to_string(kTurnMinSide) + " to " + std::to_string(kScreenWidth) +
                            " and H " + std::to_string(kTurnMinSide) + " to " + std::to_string(kScreenHeight);
  const size_t x = text.find_first_of("xX");
  int w = 0, h = 0;
  const char* end = text.data() + text.size();
  if (x == std::string::npos) return "the size is " + range;
  auto [pw, ew] = std::from_chars(text.data(), text.data() + x, w);
  auto [ph, eh] = std::from_chars(text.data() + x + 1, end, h);
  // Each number has to use up its whole part of the text, so "320x200px", " 320x200" and
  // "320x200x2" are refused. width and height are assigned only once everything fits, so a refusal
  // leaves the caller's values as they were.
  if (ew != std::errc() || pw != text.data() + x || eh != std::errc() || ph != end || w < kTurnMinSide ||
      w > kScreenWidth || h < kTurnMinSide || h > kScreenHeight)
    return "the size is " + range;
  width = w;
  height = h;
  return {};
}

// The angle is in radians. With 36 frames a step is 10 degrees and the last frame stands at 350,
// so the loop runs on into the first frame without showing it twice.
Real TurnStep(int frames) {
  return 2 * M_PI / frames;
}

// Works on the live scene: it may switch textures on, sets the axle and turns the points. A caller
// that needs the scene afterwards must save it first.
std::vector<std::vector<uint8_t>> DrawTurnFrames(const TurnOptions& o, std::array<Rgb, 16>& palette) {
  if (o.filled) Scene.TexturesOn = true;
  Sys().screen.gfx.SetColor(Scene.DrawColor);
  ConvertForTurn(o.axle);
  std::vector<std::vector<uint8_t>> pictures;
  // The first frame is drawn from the coordinates as they stand, before any turn, so the animation
  // starts with the view as it was.
  RedrawScene();
  pictures.push_back(Picture(palette));
  for (int k = 1; k < o.frames; ++k) {
    AddAngleToAll(TurnStep(o.frames));
    RecomputeFromPolar();
    pictures.push_back(Picture(palette));
  }
  // At full screen size the frames are returned uncut, with whatever is above the viewport, such
  // as the menu bar. Smaller frames are cut from the viewport's rows only.
  if (o.width == kScreenWidth && o.height == kScreenHeight) return pictures;

  // The scene cut around what any frame draws, with a sixteenth's margin, to the frames' proportions.
  const int top = std::clamp(Sys().screen.gfx.viewport.y1, 0, kScreenHeight - 1);
  PixelBox box;
  // One box is gathered over all the frames, so the model does not jump or change scale between
  // them. left and upper start past the screen for the first min to replace; a negative right
  // marks a box with nothing drawn.
  box.left = kScreenWidth;
  box.upper = kScreenHeight;
  for (const std::vector<uint8_t>& p : pictures) {
    const PixelBox b = DrawnBox(p.data(), top, kBlack);
    if (b.right < 0) continue;
    box = {std::min(box.left, b.left), std::min(box.upper, b.upper), std::max(box.right, b.right),
           std::max(box.lower, b.lower)};
  }
  if (box.right < 0) box = {0, top, kScreenWidth - 1, kScreenHeight - 1};
  int cut_w = box.right - box.left + 1, cut_h = box.lower - box.upper + 1;
  // A box 160 wide gets 10 columns on each side and becomes 180; a very small one still gets 1.
  cut_w += 2 * std::max(1, cut_w / 16);
  cut_h += 2 * std::max(1, cut_h / 16);
  // The shorter side grows, never the longer one shrinks, so nothing drawn is cut off. For 320x200
  // frames a cut of 180x100 compares 36000 with 32000, so the height becomes 112.5 rounded up to
  // 113.
  if (static_cast<long>(cut_w) * o.height > static_cast<long>(cut_h) * o.width) {
    cut_h = static_cast<int>((static_cast<long>(cut_w) * o.height + o.width - 1) / o.width);
  } else {
    cut_w = static_cast<int>((static_cast<long>(cut_h) * o.width + o.height - 1) / o.height);
  }
  // The cut is centred on the box: columns 100 to 259 with a cut 180 wide give (360 - 180) / 2 =
  // 90. The result can be negative when the model is near the edge of the screen.
  const int x0 = (box.left + box.right + 1 - cut_w) / 2;
  const int y0 = (box.upper + box.lower + 1 - cut_h) / 2;
  std::vector<std::vector<uint8_t>> frames;
  for (const std::vector<uint8_t>& p : pictures) {
    std::vector<uint8_t> f(static_cast<size_t>(o.width) * static_cast<size_t>(o.height));
    ScaleCut(p.data(), top, kBlack, x0, y0, cut_w, cut_h, o.width, o.height, f.data());
    frames.push_back(std::move(f));
  }
  return frames;
}

VectorDrawing DrawView(const DrawingLook& look) {
  const Graphics& g = Sys().screen.gfx;
  VectorDrawing d;
  d.width = std::max(1, g.viewport.x2 - g.viewport.x1 + 1);
  d.height = std::max(1, g.viewport.y2 - g.viewport.y1 + 1);
  const bool filled = look.filled || Scene.TexturesOn;
  d.background = look.white ? kPaperWhite : kStandardPalette[kBlack];
  const Rgb line = look.white ? kInkBlack : kStandardPalette[static_cast<size_t>(g.color & 15)];
  const int quads = QuadCount();
  // The extra element keeps the arrays from being empty when there are no quads.
  std::vector<int16_t> xs(static_cast<size_t>(4 * quads) + 1), ys(xs.size());
  if (quads > 0) ProjectPoints(1, 4 * quads, xs.data(), ys.data());
  int fill = kBlue;
  for (int q = 0; q < quads; ++q) {
    VectorShape s;
    for (int c = 0; c < 4; ++c) {
      const size_t i = static_cast<size_t>(4 * q + c);
      // Half a pixel is added to put each corner at the centre of its pixel.
      s.points.push_back({xs[i] + 0.5, ys[i] + 0.5});
    }
    s.stroke = line;
    if (filled) {
      s.fill = look.white ? kPaperWhite : kStandardPalette[static_cast<size_t>(fill)];
      // Fills alternate between blue and light blue in the order of the quads. On white paper each
      // quad is filled with white instead, so it still covers those listed before it.
      fill = fill == kLightBlue ? kBlue : kLightBlue;
    }
    d.shapes.push_back(std::move(s));
  }
  return d;
}

std::vector<PenLine> ViewEdges() {
  const Graphics& g = Sys().screen.gfx;
  const double w = std::max(1, g.viewport.x2 - g.viewport.x1 + 1);
  const double h = std::max(1, g.viewport.y2 - g.viewport.y1 + 1);
  const int quads = QuadCount();
  std::vector<int16_t> xs(static_cast<size_t>(4 * quads) + 1), ys(xs.size());
  if (quads > 0) ProjectPoints(1, 4 * quads, xs.data(), ys.data());
  std::unordered_set<uint64_t> seen;
  std::vector<PenLine> lines;
  static constexpr int kEdges[4][2] = {{0, 1}, {1, 2}, {2, 3}, {0, 3}};
  for (int q = 0; q < quads; ++q) {
    for (const auto& e : kEdges) {
      const size_t i = static_cast<size_t>(4 * q + e[0]), j = static_cast<size_t>(4 * q + e[1]);
      // Going through uint16_t keeps a negative y from spreading its sign bits over x: (-1, 2)
      // becomes 0xFFFF0002.
      auto key = [](int16_t x, int16_t y) {
        return static_cast<uint32_t>(static_cast<uint16_t>(x)) << 16 | static_cast<uint16_t>(y);
      };
      uint32_t a = key(xs[i], ys[i]), b = key(xs[j], ys[j]);
      if (a == b) continue;  // a dot draws no line
      // With the smaller key first, an edge shared by two quads gets the same key in whichever
      // direction each runs it. Only the keys are swapped, not the line's ends. Edges are compared
      // as projected, so two edges that fall on the same pixels are drawn once.
      if (a > b) std::swap(a, b);
      if (!seen.insert(static_cast<uint64_t>(a) << 32 | b).second) continue;
      PenLine l{{xs[i] + 0.5, ys[i] + 0.5}, {xs[j] + 0.5, ys[j] + 0.5}};
      if (ClipToPage(l, w, h)) lines.push_back(l);
    }
  }
  return lines;
}

// For lines (0,0)-(10,0), (50,0)-(60,0) and (20,0)-(10,0) the drawn order lifts the pen for 40 +
// 40 = 80. The search takes the third line second, reversed, so it joins the first, and the only
// lift left is 30.
PenPlan PlanPen(const std::vector<PenLine>& lines) {
  PenPlan plan;
  plan.strokes = Strokes(lines, plan.travel_drawn);
  // Greedy: always on to the nearest end of a line not drawn yet.
  std::vector<PenLine> order;
  order.reserve(lines.size());
  std::vector<char> done(lines.size(), 0);
  VectorPoint pen{0, 0};
  for (size_t n = 0; n < lines.size(); ++n) {
    size_t best = 0;
    bool reversed = false;
    double nearest = INFINITY;  // squared
    for (size_t i = 0; i < lines.size(); ++i) {
      if (done[i]) continue;
      const double da = SquaredDistance(pen, lines[i].a), db = SquaredDistance(pen, lines[i].b);
      // The strict comparison gives a tie to the earlier line, and to its a end before its b end,
      // so the plan is the same on each run.
      if (da < nearest) {
        nearest = da;
        best = i;
        reversed = false;
      }
      if (db < nearest) {
        nearest = db;
        best = i;
        reversed = true;
      }
      if (nearest == 0) break;
    }
    done[best] = 1;
    PenLine l = lines[best];
    if (reversed) std::swap(l.a, l.b);
    order.push_back(l);
    pen = l.b;
  }
  double travel = 0;
  std::vector<std::vector<VectorPoint>> strokes = Strokes(order, travel);
  // Taking the nearest end each time can turn out longer overall than the drawn order, which is
  // then kept; travel therefore never exceeds travel_drawn.
  if (travel <= plan.travel_drawn) {
    plan.strokes = std::move(strokes);
    plan.travel = travel;
  } else {
    plan.travel = plan.travel_drawn;
  }
  return plan;
}

int RunTurntable(const TurntableOptions& o, std::ostream& err) {
  auto fail = [&err](const std::string& why, int status = kShareRefused) {
    err << "orbitaliscope turntable: " << EscapeForTerminal(why) << "\n";
    return status;
  };
  // The output name is checked before the model is read, so a refusal costs no work. Refusals
  // return kShareRefused; a failure to encode or write returns kShareNotWritten.
  if (Extension(o.out) != ".gif") return fail("cannot write " + o.out + ": a turning picture is a .gif file");
  if (!o.force && NameTaken(o.out))
    return fail("cannot write " + o.out + ": it exists (--force replaces it)");
  SharedModel model;
  if (std::string why = OpenModel(o.model, model); !why.empty()) return fail(why);
  GifAnimation gif;
  gif.width = o.turn.width;
  gif.height = o.turn.height;
  gif.delay_cs = o.turn.delay_cs;
  gif.frames = DrawTurnFrames(o.turn, gif.palette);
  std::string error;
  const Bytes bytes = EncodeAnimatedGif(gif, error);
  return Written(o.out, bytes, error, err, "turntable").empty() ? 0 : kShareNotWritten;
}

int RunDrawing(const DrawingOptions& o, std::ostream& err) {
  auto fail = [&err](const std::string& why, int status = kShareRefused) {
    err << "orbitaliscope drawing: " << EscapeForTerminal(why) << "\n";
    return status;
  };
  const std::string ext = Extension(o.out);
  if (ext != ".svg" && ext != ".pdf") {
    return fail("cannot write " + o.out + ": unknown format" +
                (ext.empty() ? " (the name has no extension)" : " " + ext) + "; a drawing is .svg or .pdf");
  }
  if (!o.force && NameTaken(o.out))
    return fail("cannot write " + o.out + ": it exists (--force replaces it)");
  SharedModel model;
  if (std::string why = OpenModel(o.model, model); !why.empty()) return fail(why);
  VectorDrawing drawing;
  if (o.look.plotter) {
    const PenPlan plan = PlanPen(ViewEdges());
    // Only the page size of this drawing is wanted: its shapes and background are dropped, and the
    // planned strokes go in as unfilled black lines. The filled and white settings of the look
    // have no effect here.
    drawing = DrawView({});
    drawing.shapes.clear();
    drawing.background.reset();
    drawing.round_joins = true;
    for (const std::vector<VectorPoint>& stroke : plan.strokes)
      drawing.shapes.push_back({stroke, false, std::nullopt, kInkBlack});
    char line[160];
    std::snprintf(
        line, sizeof line,
        "orbitaliscope drawing: %zu strokes; the pen travels %.0f px between them (%.0f in the order "
        "the quads are drawn)\n",
        plan.strokes.size(), plan.travel, plan.travel_drawn);
    err << line;
  } else {
    drawing = DrawView(o.look);
  }
  std::string error;
  const Bytes bytes =
      EncodeVectorDrawing(drawing, ext == ".svg" ? VectorFormat::Svg : VectorFormat::Pdf, error);
  return Written(o.out, bytes, error, err, "drawing").empty() ? 0 : kShareNotWritten;
}

void WriteTurnBesideScreenshots() {
  const std::string name = FreeName("gif");
  if (name.empty()) {
    SayWritten("turning picture", "orbitaliscope-NNNN.gif", "no free name");
    return;
  }
  // Turned on a machine of its own; the work, the last quad's corners and the count of redraws put back
  // after.
  Platform& host = Sys();
  const WorkState work = CurrentWork();
  const auto quad_x = Scene.QuadX, quad_y = Scene.QuadY;
  const RendererState renderer = Renderer;
  auto aside = std::make_unique<HeadlessPlatform>();
  // The copy gives the machine aside the same viewport, colour and picture, so the turn is drawn
  // as the user sees it while the real screen stays still.
  aside->screen.gfx = host.screen.gfx;
  SetSys(aside.get());
  if (Scene.MenuVisible) DrawMenuBar();  // without the cursor over it
  GifAnimation gif;
  gif.width = kScreenWidth;
  gif.height = kScreenHeight;
  // The frames come in the size of the default TurnOptions, which must agree with the full-screen
  // size set in gif above.
  gif.frames = DrawTurnFrames({}, gif.palette);
  // The host comes back before the work is restored and the notice shown, and before aside is
  // destroyed at the end of the function.
  SetSys(&host);
  RestoreWork(work);
  Scene.QuadX = quad_x;
  Scene.QuadY = quad_y;
  Renderer = renderer;
  std::string why;
  const Bytes bytes = EncodeAnimatedGif(gif, why);
  if (why.empty()) why = WriteFileAtomically(name, bytes).error;
  SayWritten("turning picture", name, why);
}

void WriteDrawingBesideScreenshots() {
  const std::string name = FreeName("svg");
  if (name.empty()) {
    SayWritten("drawing", "orbitaliscope-NNNN.svg", "no free name");
    return;
  }
  std::string why;
  // Nothing needs saving here, unlike for the turn: DrawView builds its shapes from the scene as
  // it stands and assigns nothing in it.
  const Bytes bytes = EncodeVectorDrawing(DrawView({}), VectorFormat::Svg, why);
  if (why.empty()) why = WriteFileAtomically(name, bytes).error;
  SayWritten("drawing", name, why);
}

}  // namespace orb
