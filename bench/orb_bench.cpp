// Timings of the three commands a user feels on a full point store: a move key
// with outlines, a turn key with outlines and a move key with filled quads,
// each beside cairo drawing the same quads and beside the frame floor (the
// clear plus one store for every pixel of the frame's lines and spans), with a
// plain screen clear and a scripted headless session.  A table of ratios
// follows the usual benchmark output.

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/object_table.h"
#include "core/renderer.h"
#include "core/scene_store.h"
#include "machine/colours.h"
#include "model/file_io.h"
#include "model/folder_listing.h"
#include "model/main_file.h"
#include "platform/headless_platform.h"
#include "platform/platform.h"
#include "platform/script.h"
#include "services/graphics_mode.h"
#include "services/mouse_interface.h"
#include "session/undo_history.h"
#include "shell/main_loop.h"
#include "shell/program_state.h"
#include "shell/thumbnail.h"
#include "transform/polar.h"
#include "transform/rotation.h"
#include "ui/menu.h"

namespace {

using orb::Scene;

constexpr int kQuads = orb::kMaxPoints / 4;  // 750
constexpr int kViewTop = 21;                 // the scene viewport under the menu bar
constexpr int kViewHeight = orb::kScreenHeight - kViewTop;
constexpr int kOutlineColour = orb::kYellow;
constexpr int kFillA = orb::kBlue;
constexpr int kFillB = orb::kLightBlue;
constexpr int kSessionKeys = 10000;

// Small fixed-seed generator, so that every run draws the same model.
class Lcg {
 public:
  int Range(int lo, int hi) {
    state_ = state_ * 1664525u + 1013904223u;
    return lo + static_cast<int>((state_ >> 8) % static_cast<uint32_t>(hi - lo + 1));
  }

 private:
  uint32_t state_ = 0x0b5e55edu;
};

// The view state start-up gives, the mouse off, an empty object table.
void ResetViewState(bool textures) {
  orb::ResetProgramState();  // the start-up values
  orb::AllocatePointStore();
  Scene.MenuVisible = true;
  Scene.TexturesOn = textures;
  Scene.MouseOn = false;
}

// Fills the store with 750 quads of 40 to 80 pixels at pseudo-random places
// over the viewport, z from -100 to 300.  The corners are chosen on the screen
// and taken back through the perspective, so the projected quads cover it.
void LoadFullStore() {
  Lcg rng;
  const double p = Scene.Perspective;
  const double vx = Scene.VerticalX;
  const double hy = Scene.HorizonY;
  int slot = 1;
  for (int q = 0; q < kQuads; ++q) {
    const int w = rng.Range(40, 80);
    const int h = rng.Range(40, 80);
    const int cx = rng.Range(0, orb::kScreenWidth - 1);
    const int cy = rng.Range(0, kViewHeight - 1);
    const int z = rng.Range(-100, 300);
    const int sx[4] = {cx - w / 2 + rng.Range(0, w / 4), cx + w / 2, cx + w / 2 - rng.Range(0, w / 4),
                       cx - w / 2};
    const int sy[4] = {cy - h / 2, cy - h / 2 + rng.Range(0, h / 4), cy + h / 2,
                       cy + h / 2 - rng.Range(0, h / 4)};
    for (int c = 0; c < 4; ++c, ++slot) {
      const int zc = z + rng.Range(-10, 10);
      const double scale = (zc + p) / p;
      Scene.PointX[slot] = orb::RealTo16(vx - (vx - sx[c]) * scale);
      Scene.PointY[slot] = orb::RealTo16(hy - (hy - sy[c]) * scale);
      Scene.PointZ[slot] = static_cast<int16_t>(zc);
    }
  }
  Scene.PointCount = static_cast<int16_t>(slot);  // 3001
}

// A headless machine in graphics mode with the scene viewport, made the platform.
std::unique_ptr<orb::HeadlessPlatform> MakeScreen(orb::ScriptPlayer script = {}) {
  auto platform = std::make_unique<orb::HeadlessPlatform>(std::move(script));
  orb::SetSys(platform.get());
  orb::InitGraphics();
  orb::Sys().screen.gfx.SetColor(Scene.DrawColor);
  orb::Sys().screen.gfx.SetViewPort(0, kViewTop, orb::kScreenWidth - 1, orb::kScreenHeight - 1, true);
  return platform;
}

// The projected corners of every quad, in viewport coordinates.
std::vector<orb::ScreenPoint> ProjectedCorners() {
  std::vector<orb::ScreenPoint> corners;
  for (int m = 1; m < Scene.PointCount; ++m) corners.push_back(orb::ProjectPoint(m));
  return corners;
}

void SetRedrawCounters(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * kQuads);
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["quads"] = kQuads;
}

// "k" and "j" by turns, so the model stays where it is: the command sets the
// displacement and the main loop redraws.
void TimeMoveKey(benchmark::State& state, bool textures) {
  ResetViewState(textures);
  auto platform = MakeScreen();
  LoadFullStore();
  bool right = true;
  for (auto _ : state) {
    Scene.MoveDX = static_cast<int16_t>(right ? Scene.MoveStep : -Scene.MoveStep);
    right = !right;
    orb::RedrawScene();
    benchmark::DoNotOptimize(platform->screen.gfx.pixels.data());
    benchmark::ClobberMemory();
  }
  SetRedrawCounters(state);
}

void BM_MoveKey_Outlines(benchmark::State& state) {
  TimeMoveKey(state, false);
}
void BM_MoveKey_Filled(benchmark::State& state) {
  TimeMoveKey(state, true);
}

// The state after "6": the full store in polar form about the axle through the
// axle point parallel to x, as the main loop starts with it.
std::unique_ptr<orb::HeadlessPlatform> SetUpTurn() {
  ResetViewState(false);
  auto platform = MakeScreen();
  LoadFullStore();
  Scene.UseCurrentAxle = true;
  Scene.AxleX = 320;
  Scene.AxleY = 240;
  Scene.AxleZ = 12;
  Scene.RotationStep = 0.202;
  Scene.ActiveAxle = 1;
  orb::CalculateAngles();
  return platform;
}

// "0": one rotation step, the polar recompute and its redraw.
void BM_TurnKey_Outlines(benchmark::State& state) {
  auto platform = SetUpTurn();
  for (auto _ : state) {
    orb::AddAngleToAll(+Scene.RotationStep);
    orb::RecomputeFromPolar();
    benchmark::ClobberMemory();
  }
  SetRedrawCounters(state);
}

// Only the redraws of the states the turn key goes through, so that the polar
// recompute is the turn key minus this.
void BM_TurnKey_RedrawOnly(benchmark::State& state) {
  auto platform = SetUpTurn();
  for (auto _ : state) {
    state.PauseTiming();
    orb::AddAngleToAll(+Scene.RotationStep);
    orb::RecomputeFromPolar();
    state.ResumeTiming();
    orb::RedrawScene();
    benchmark::ClobberMemory();
  }
  SetRedrawCounters(state);
}

// The same quads drawn by cairo into an 8-bit surface, without antialiasing,
// the colour numbers as alpha values.
class CairoCanvas {
 public:
  CairoCanvas()
      : surface_(cairo_image_surface_create(CAIRO_FORMAT_A8, orb::kScreenWidth, orb::kScreenHeight)),
        cr_(cairo_create(surface_)) {
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(cr_, 1.0);
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_rectangle(cr_, 0, kViewTop, orb::kScreenWidth, kViewHeight);
    cairo_clip(cr_);
  }
  ~CairoCanvas() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }
  CairoCanvas(const CairoCanvas&) = delete;
  CairoCanvas& operator=(const CairoCanvas&) = delete;

  void Draw(const std::vector<orb::ScreenPoint>& corners, bool filled) {
    cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
    int fill = kFillA;
    for (size_t q = 0; q + 3 < corners.size(); q += 4) {
      // Pixel centres, as the painter's lines run through them.
      cairo_move_to(cr_, corners[q].x + 0.5, corners[q].y + kViewTop + 0.5);
      for (size_t c = 1; c < 4; ++c)
        cairo_line_to(cr_, corners[q + c].x + 0.5, corners[q + c].y + kViewTop + 0.5);
      cairo_close_path(cr_);
      if (filled) {
        Colour(fill);
        fill = fill == kFillA ? kFillB : kFillA;
        cairo_fill_preserve(cr_);
      }
      Colour(kOutlineColour);
      cairo_stroke(cr_);
    }
    cairo_surface_flush(surface_);
  }

  const uint8_t* Row(int y) {
    return cairo_image_surface_get_data(surface_) +
           static_cast<ptrdiff_t>(y) * cairo_image_surface_get_stride(surface_);
  }

 private:
  void Colour(int c) { cairo_set_source_rgba(cr_, 0, 0, 0, c / 255.0); }
  cairo_surface_t* surface_;
  cairo_t* cr_;
};

void TimeCairo(benchmark::State& state, bool filled) {
  ResetViewState(filled);
  auto platform = MakeScreen();
  LoadFullStore();
  const std::vector<orb::ScreenPoint> corners = ProjectedCorners();
  CairoCanvas canvas;
  for (auto _ : state) {
    canvas.Draw(corners, filled);
    benchmark::ClobberMemory();
  }
  SetRedrawCounters(state);
  // How far the two pictures are apart (not part of the timing).
  orb::RedrawScene();
  long differ = 0;
  for (int y = kViewTop; y < orb::kScreenHeight; ++y) {
    for (int x = 0; x < orb::kScreenWidth; ++x) differ += canvas.Row(y)[x] != platform->screen.gfx.At(x, y);
  }
  state.counters["px_differ"] = static_cast<double>(differ);
}

void BM_Cairo_Outlines(benchmark::State& state) {
  TimeCairo(state, false);
}
void BM_Cairo_Filled(benchmark::State& state) {
  TimeCairo(state, true);
}

void BM_ClearScreen(benchmark::State& state) {
  std::vector<uint8_t> screen(static_cast<size_t>(orb::kScreenWidth) * orb::kScreenHeight, 1);
  for (auto _ : state) {
    std::memset(screen.data(), 0, screen.size());
    benchmark::DoNotOptimize(screen.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(screen.size()));
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// What a frame cannot go below: the clear of the viewport and one store for
// every pixel the redraw's lines put down, and for the filled frame one span
// write for every row of every quad's interior.  The pixels and spans are taken
// from the painter itself, one quad and one line at a time, in drawing order.
struct FrameWork {
  std::vector<uint32_t> pixels;  // screen offsets of the line pixels
  struct Span {
    uint32_t offset;
    uint16_t length;
    uint8_t colour;
  };
  std::vector<Span> spans;
};

// The lit pixels of the viewport rows top..bottom, columns left..right, offsets
// into out; each then cleared.
void TakeLit(orb::Graphics& g, int left, int top, int right, int bottom, std::vector<uint32_t>& out) {
  for (int y = std::max(top, kViewTop); y <= std::min(bottom, orb::kScreenHeight - 1); ++y) {
    for (int x = std::max(left, 0); x <= std::min(right, orb::kScreenWidth - 1); ++x) {
      uint8_t& p = g.pixels[static_cast<size_t>(y) * orb::kScreenWidth + x];
      if (p != 0) out.push_back(static_cast<uint32_t>(y * orb::kScreenWidth + x));
      p = 0;
    }
  }
}

FrameWork MeasureFrame(bool filled) {
  ResetViewState(filled);
  auto platform = MakeScreen();
  LoadFullStore();
  const std::vector<orb::ScreenPoint> corners = ProjectedCorners();
  orb::Graphics& g = platform->screen.gfx;
  FrameWork work;
  int fill = kFillA;
  for (size_t q = 0; q + 3 < corners.size(); q += 4) {
    const orb::ScreenPoint* c = &corners[q];
    int left = c[0].x, right = c[0].x, top = c[0].y, bottom = c[0].y;
    for (int k = 1; k < 4; ++k) {
      left = std::min<int>(left, c[k].x);
      right = std::max<int>(right, c[k].x);
      top = std::min<int>(top, c[k].y);
      bottom = std::max<int>(bottom, c[k].y);
    }
    top += kViewTop;
    bottom += kViewTop;
    if (filled) {
      // The interior alone: the quad filled with its outline in colour 0.
      g.SetColor(0);
      g.SetFillStyle(fill);
      const orb::PolyPoint poly[4] = {{c[0].x, c[0].y}, {c[1].x, c[1].y}, {c[2].x, c[2].y}, {c[3].x, c[3].y}};
      g.FillPoly(poly, 4);
      std::vector<uint32_t> lit;
      TakeLit(g, left, top, right, bottom, lit);
      for (size_t i = 0; i < lit.size();) {
        size_t j = i + 1;
        while (j < lit.size() && lit[j] == lit[j - 1] + 1 && lit[j] % orb::kScreenWidth != 0) ++j;
        work.spans.push_back({lit[i], static_cast<uint16_t>(j - i), static_cast<uint8_t>(fill)});
        i = j;
      }
      fill = fill == kFillA ? kFillB : kFillA;
    }
    g.SetColor(kOutlineColour);
    const int ends[4][2] = {{0, 1}, {1, 2}, {2, 3}, {0, 3}};
    for (const auto& e : ends) {
      g.Line(c[e[0]].x, c[e[0]].y, c[e[1]].x, c[e[1]].y);
      TakeLit(g, left, top, right, bottom, work.pixels);
    }
  }
  return work;
}

void TimeFloor(benchmark::State& state, bool filled) {
  const FrameWork work = MeasureFrame(filled);
  std::vector<uint8_t> screen(static_cast<size_t>(orb::kScreenWidth) * orb::kScreenHeight, 1);
  uint8_t* const base = screen.data();
  const size_t view = static_cast<size_t>(kViewTop) * orb::kScreenWidth;
  for (auto _ : state) {
    std::memset(base + view, 0, screen.size() - view);
    for (const FrameWork::Span& s : work.spans) std::memset(base + s.offset, s.colour, s.length);
    for (const uint32_t offset : work.pixels) base[offset] = kOutlineColour;
    benchmark::DoNotOptimize(base);
    benchmark::ClobberMemory();
  }
  SetRedrawCounters(state);
  long span_bytes = 0;
  for (const FrameWork::Span& s : work.spans) span_bytes += s.length;
  state.counters["line_px"] = static_cast<double>(work.pixels.size());
  state.counters["spans"] = static_cast<double>(work.spans.size());
  state.counters["span_px"] = static_cast<double>(span_bytes);
}

void BM_Floor_Outlines(benchmark::State& state) {
  TimeFloor(state, false);
}
void BM_Floor_Filled(benchmark::State& state) {
  TimeFloor(state, true);
}

// What FinishStartup leaves, without loading a file: the full store, the bar drawn
// and the mouse set up, the input from `events`.
std::unique_ptr<orb::HeadlessPlatform> SessionOnFullStore(const std::vector<orb::ScriptEvent>& events) {
  ResetViewState(false);
  auto platform = MakeScreen(orb::ScriptPlayer(events));
  LoadFullStore();
  orb::DrawMenuBar();
  orb::MouseReset();
  orb::MouseSetRatio(3, 3);
  orb::MouseSetPosition(10, 40);
  return platform;
}

// Runs `passes` passes of the main loop; false (and the benchmark's error) when the
// program ends before.
bool RunPasses(benchmark::State& state, int passes) {
  try {
    for (int k = 0; k < passes; ++k) orb::MainLoopPass();
  } catch (const orb::ProgramExit&) {
    state.SkipWithError("the session ended before its last pass");
    return false;
  }
  return true;
}

// 10,000 keys of "k" and "j" through the main loop, the mouse off, so that
// each pass reads a key and redraws the full store.
void BM_ScriptedSession(benchmark::State& state) {
  std::string text = "keys ";
  for (int k = 0; k < kSessionKeys; ++k) text += k % 2 == 0 ? 'k' : 'j';
  text += '\n';
  const orb::ScriptParse script = orb::ParseScript(text);
  if (!script.error.empty() || script.events.size() != static_cast<size_t>(kSessionKeys)) {
    state.SkipWithError("the session script does not parse to its keys");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto platform = SessionOnFullStore(script.events);
    // With the mouse off.
    Scene.MouseRotSpeed = 100;
    Scene.UseCurrentAxle = true;
    Scene.MoveAxleWithModel = true;
    state.ResumeTiming();
    if (!RunPasses(state, kSessionKeys)) return;
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kSessionKeys);
  state.counters["keys"] = kSessionKeys;
}

// 10,000 passes of the main loop idling with the mouse on (no key, no button) on the
// full store: what the loop costs between the waits of a window.
void BM_IdleSession(benchmark::State& state) {
  const orb::ScriptParse script = orb::ParseScript("idle " + std::to_string(kSessionKeys) + "\n");
  if (!script.error.empty()) {
    state.SkipWithError("the idle script does not parse");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto platform = SessionOnFullStore(script.events);
    Scene.MouseOn = true;
    state.ResumeTiming();
    if (!RunPasses(state, kSessionKeys)) return;
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kSessionKeys);
  state.counters["passes"] = kSessionKeys;
}

// The undo history's share of a main-loop command on a full store: one that changes
// nothing (a copy and a comparison) and one that changes a point (a copy, a comparison
// and a step kept, the history full).  A pass without a key, a button or a drop takes
// no copy.
void BM_HistoryPass_Unchanged(benchmark::State& state) {
  orb::ResetProgramState();
  auto platform = MakeScreen();
  orb::Scene.PointCount = orb::kMaxPoints;
  for (auto _ : state) {
    orb::BeginCommand();
    orb::EndCommand(0);
    benchmark::ClobberMemory();
  }
}

void BM_HistoryPass_Changed(benchmark::State& state) {
  orb::ResetProgramState();
  auto platform = MakeScreen();
  orb::Scene.PointCount = orb::kMaxPoints;
  for (auto _ : state) {
    orb::BeginCommand();
    ++orb::Scene.PointX[1];
    orb::EndCommand(0);
    benchmark::ClobberMemory();
  }
}

// The full store of LoadFullStore as a main file in the temporary folder.
std::string FullStoreFile() {
  ResetViewState(false);
  LoadFullStore();
  const std::string path = (std::filesystem::temp_directory_path() / "orb_bench_full.3d").string();
  if (!orb::WriteFileAtomically(path, orb::EncodeMainFile(orb::ModelPoints())).ok()) return {};
  return path;
}

// orbitaliscope thumbnail of a 3000-point model at 256 x 256: read, drawn and
// written, in the process and as the program a file manager runs.
void BM_Thumbnail_Call(benchmark::State& state) {
  orb::ThumbnailOptions o;
  o.model = FullStoreFile();
  o.out = (std::filesystem::temp_directory_path() / "orb_bench_thumb.png").string();
  if (o.model.empty()) {
    state.SkipWithError("cannot write the model");
    return;
  }
  std::ostringstream err;
  for (auto _ : state) {
    if (orb::RunThumbnail(o, err) != 0) {
      state.SkipWithError(err.str().c_str());
      return;
    }
  }
  state.counters["points"] = orb::kMaxPoints;
}

void BM_Thumbnail_Process(benchmark::State& state) {
  const std::string model = FullStoreFile();
  const std::string out = (std::filesystem::temp_directory_path() / "orb_bench_thumb.png").string();
  const std::string cmd = std::string("'") + ORB_EXE + "' thumbnail '" + model + "' '" + out + "'";
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError("the thumbnail command failed");
      return;
    }
  }
  state.counters["points"] = orb::kMaxPoints;
}

// The thumbnail's drawing alone: the full store filled, shaded and fitted to a
// square of the side given.
void BM_Thumbnail_Draw(benchmark::State& state) {
  ResetViewState(false);
  LoadFullStore();
  const std::vector<orb::FilePoint> points = orb::ModelPoints();
  const int size = static_cast<int>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(orb::DrawThumbnail(points, size));
  state.counters["points"] = static_cast<double>(points.size());
}

// The same command on models of other programs, as a file manager runs it.
void BM_Thumbnail_Foreign(benchmark::State& state, const std::string& model) {
  const std::string out = (std::filesystem::temp_directory_path() / "orb_bench_thumb.png").string();
  const std::string cmd =
      std::string("'") + ORB_EXE + "' thumbnail '" + model + "' '" + out + "' 2>/dev/null";
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError("the thumbnail command failed");
      return;
    }
  }
}

// The file browser's listing of a folder of 10000 entries: 2000 models of the program's own
// (.3d and other names), 2000 of other programs by their endings, 5900 other files of the
// sizes a main file can have, 100 folders.
void BM_ListFolder(benchmark::State& state) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / "orb_bench_folder";
  fs::remove_all(folder);
  fs::create_directories(folder);
  const orb::Bytes model = orb::EncodeMainFile(std::vector<orb::FilePoint>(100));
  const orb::Bytes other(model.size(), 'x');
  for (int i = 0; i < 10000; ++i) {
    const std::string n = std::to_string(i);
    if (i < 100) {
      fs::create_directory(folder / ("folder" + n));
      continue;
    }
    const bool own = i % 5 == 0;
    const bool foreign = i % 5 == 1;
    const std::string name = own       ? "model" + n + (i % 2 == 0 ? ".3d" : ".dat")
                             : foreign ? "mesh" + n + ".obj"
                                       : "notes" + n + ".txt";
    if (orb::WriteFileAtomically((folder / name).string(), own ? model : other).error.size() != 0) {
      state.SkipWithError("cannot write the folder");
      return;
    }
  }
  size_t listed = 0;
  for (auto _ : state) {
    const orb::FolderListing listing = orb::ListFolder(folder.string());
    listed = listing.entries.size();
    benchmark::DoNotOptimize(listed);
  }
  state.counters["listed"] = static_cast<double>(listed);
  fs::remove_all(folder);
}

double Fastest(const std::vector<double>& v) {
  return *std::min_element(v.begin(), v.end());
}

BENCHMARK(BM_MoveKey_Outlines)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_TurnKey_Outlines)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_TurnKey_RedrawOnly)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_MoveKey_Filled)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_Cairo_Outlines)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_Cairo_Filled)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_Floor_Outlines)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_Floor_Filled)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_ClearScreen)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_ScriptedSession)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_HistoryPass_Unchanged)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_HistoryPass_Changed)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_IdleSession)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_ListFolder)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_Thumbnail_Call)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_Thumbnail_Process)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ComputeStatistics("min", Fastest);
BENCHMARK(BM_Thumbnail_Draw)
    ->Arg(128)
    ->Arg(256)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", Fastest);
BENCHMARK_CAPTURE(BM_Thumbnail_Foreign, spider_obj, std::string(ORB_ASSIMP_MODELS "/OBJ/spider.obj"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ComputeStatistics("min", Fastest);
BENCHMARK_CAPTURE(BM_Thumbnail_Foreign, spider_binary_stl,
                  std::string(ORB_ASSIMP_MODELS "/STL/Spider_binary.stl"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ComputeStatistics("min", Fastest);

// The reporter the flags ask for, keeping the time of an iteration of each benchmark.
class RatioReporter : public benchmark::BenchmarkReporter {
 public:
  RatioReporter() : display_(benchmark::CreateDefaultDisplayReporter()) {}

  bool ReportContext(const Context& context) override { return display_->ReportContext(context); }
  void Finalize() override { display_->Finalize(); }
  void ReportRuns(const std::vector<Run>& runs) override {
    display_->ReportRuns(runs);
    // The repetitions, or their fastest when only the aggregates are reported.
    bool repetitions = false;
    for (const Run& run : runs) repetitions |= run.run_type == Run::RT_Iteration;
    for (const Run& run : runs) {
      const bool wanted = repetitions ? run.run_type == Run::RT_Iteration : run.aggregate_name == "min";
      if (!wanted || run.error_occurred || run.iterations == 0) continue;
      seconds_[run.run_name.function_name].push_back(run.GetAdjustedRealTime() /
                                                     benchmark::GetTimeUnitMultiplier(run.time_unit));
    }
  }

  void PrintRatios() const {
    std::printf("\nTime of one iteration (fastest repetition) and its ratios\n");
    std::printf("  %-34s %10s %10s %10s\n", "path", "us", "/ cairo", "/ floor");
    Path("move key, outlines", "BM_MoveKey_Outlines", "BM_Cairo_Outlines", "BM_Floor_Outlines");
    Path("turn key, outlines", "BM_TurnKey_Outlines", "BM_Cairo_Outlines", "BM_Floor_Outlines");
    Path("move key, filled", "BM_MoveKey_Filled", "BM_Cairo_Filled", "BM_Floor_Filled");
    Path("frame floor, outlines", "BM_Floor_Outlines", "BM_Cairo_Outlines", "BM_Floor_Outlines");
    Path("frame floor, filled", "BM_Floor_Filled", "BM_Cairo_Filled", "BM_Floor_Filled");
    Path("cairo, outlines", "BM_Cairo_Outlines", "BM_Cairo_Outlines", "BM_Floor_Outlines");
    Path("cairo, filled", "BM_Cairo_Filled", "BM_Cairo_Filled", "BM_Floor_Filled");
    const double turn = Seconds("BM_TurnKey_Outlines");
    const double redraw = Seconds("BM_TurnKey_RedrawOnly");
    if (turn > 0 && redraw > 0) {
      std::printf("  %-34s %10.2f (%.0f%% of the turn key)\n", "turn key without its redraw",
                  (turn - redraw) * 1e6, 100 * (turn - redraw) / turn);
    }
    const double session = Seconds("BM_ScriptedSession") / kSessionKeys;
    if (session > 0) std::printf("  %-34s %10.2f\n", "session key (two redraws)", session * 1e6);
    const double idle = Seconds("BM_IdleSession") / kSessionKeys;
    if (idle > 0) std::printf("  %-34s %10.2f\n", "idle pass, mouse on", idle * 1e6);
    const double thumb = Seconds("BM_Thumbnail_Process");
    if (thumb > 0) std::printf("  %-34s %10.2f\n", "thumbnail command, 3000 points", thumb * 1e6);
    const double clear = Seconds("BM_ClearScreen");
    if (clear > 0) std::printf("  %-34s %10.2f\n", "screen clear", clear * 1e6);
  }

 private:
  // The fastest repetition: the one least disturbed by other work on the machine.
  double Seconds(const std::string& name) const {
    auto it = seconds_.find(name);
    return it == seconds_.end() ? 0.0 : Fastest(it->second);
  }

  void Path(const char* what, const std::string& path, const std::string& cairo,
            const std::string& floor) const {
    const double t = Seconds(path);
    if (t <= 0) return;
    std::printf("  %-34s %10.2f", what, t * 1e6);
    for (const std::string* ref : {&cairo, &floor}) {
      const double r = Seconds(*ref);
      if (r > 0) {
        std::printf(" %10.3f", t / r);
      } else {
        std::printf(" %10s", "-");
      }
    }
    std::printf("\n");
  }

  std::unique_ptr<benchmark::BenchmarkReporter> display_;
  std::map<std::string, std::vector<double>> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
  // The table of ratios goes only with the console format.
  bool console = true;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.starts_with("--benchmark_format=")) console = arg == "--benchmark_format=console";
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (console) reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
