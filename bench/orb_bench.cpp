// Timings of the drawing and turning code on a full point store: the full
// redraw against cairo drawing the same quads, a plain screen clear as the
// floor, one rotation step and a scripted headless session.  A table of
// ratios follows the usual benchmark output.

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/object_table.h"
#include "core/renderer.h"
#include "core/scene_store.h"
#include "platform/headless_platform.h"
#include "platform/platform.h"
#include "platform/script.h"
#include "services/graphics_mode.h"
#include "services/mouse_interface.h"
#include "shell/main_loop.h"
#include "transform/polar.h"
#include "transform/rotation.h"
#include "ui/menu.h"

namespace {

using orb::Scene;

constexpr int kQuads = orb::kMaxPoints / 4;  // 750
constexpr int kViewTop = 21;                 // the scene viewport under the menu bar
constexpr int kViewHeight = orb::kScreenHeight - kViewTop;
constexpr int kOutlineColour = 14;
constexpr int kFillA = 1;
constexpr int kFillB = 9;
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
  Scene = orb::SceneState{};
  orb::Objects = orb::ObjectTable{};
  orb::Axle = orb::AxleState{};
  orb::AllocatePointStore();
  Scene.VerticalX = 320;
  Scene.HorizonY = 220;
  Scene.Perspective = 500;
  Scene.DrawColor = kOutlineColour;
  Scene.RotationStep = 0.1;
  Scene.MoveStep = 15;
  Scene.ActiveAxle = 2;
  Scene.AxleX = 320;
  Scene.AxleY = 240;
  Scene.AxleZ = -500;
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

void TimeRedraw(benchmark::State& state, bool textures) {
  ResetViewState(textures);
  auto platform = MakeScreen();
  LoadFullStore();
  for (auto _ : state) {
    orb::RedrawScene();
    benchmark::DoNotOptimize(platform->screen.gfx.pixels.data());
    benchmark::ClobberMemory();
  }
  SetRedrawCounters(state);
}

void BM_RedrawScene_Outlines(benchmark::State& state) {
  TimeRedraw(state, false);
}
void BM_RedrawScene_Filled(benchmark::State& state) {
  TimeRedraw(state, true);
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

// The full store in polar form about the z-parallel axle through (320, 240).
std::unique_ptr<orb::HeadlessPlatform> SetUpRotation() {
  ResetViewState(false);
  auto platform = MakeScreen();
  LoadFullStore();
  Scene.UseCurrentAxle = true;
  Scene.ActiveAxle = 3;
  Scene.AxleX = 320;
  Scene.AxleY = 240;
  Scene.AxleZ = 12;
  orb::CalculateAngles();
  return platform;
}

void BM_RotationStep(benchmark::State& state) {
  auto platform = SetUpRotation();
  for (auto _ : state) {
    orb::AddAngleToAll(0.1);
    orb::RecomputeFromPolar();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * (Scene.PointCount - 1));
}

// Only the redraw of the states the rotation step goes through, so that the
// polar recompute is RotationStep minus this.
void BM_RotationStep_RedrawOnly(benchmark::State& state) {
  auto platform = SetUpRotation();
  for (auto _ : state) {
    state.PauseTiming();
    orb::AddAngleToAll(0.1);
    orb::RecomputeFromPolar();
    state.ResumeTiming();
    orb::RedrawScene();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kQuads);
}

void BM_AddAngleToAll(benchmark::State& state) {
  auto platform = SetUpRotation();
  for (auto _ : state) {
    orb::AddAngleToAll(0.1);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * (Scene.PointCount - 1));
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
    ResetViewState(false);
    auto platform = MakeScreen(orb::ScriptPlayer(script.events));
    LoadFullStore();
    // What FinishStartup leaves, without loading a file and with the mouse off.
    orb::DrawMenuBar();
    orb::Mouse = orb::MouseInterface{};
    orb::MouseReset();
    orb::MouseSetRatio(3, 3);
    orb::MouseSetPosition(10, 40);
    Scene.MouseRotSpeed = 100;
    Scene.UseCurrentAxle = true;
    Scene.MoveAxleWithModel = true;
    state.ResumeTiming();
    try {
      for (int k = 0; k < kSessionKeys; ++k) orb::MainLoopPass();
    } catch (const orb::ProgramExit&) {
      state.SkipWithError("the session ended before its last key");
      return;
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kSessionKeys);
  state.counters["keys"] = kSessionKeys;
}

BENCHMARK(BM_RedrawScene_Outlines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RedrawScene_Filled)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Cairo_Outlines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Cairo_Filled)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClearScreen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RotationStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RotationStep_RedrawOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AddAngleToAll)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScriptedSession)->Unit(benchmark::kMillisecond);

// The reporter the flags ask for, keeping the mean time of an iteration of each benchmark.
class RatioReporter : public benchmark::BenchmarkReporter {
 public:
  RatioReporter() : display_(benchmark::CreateDefaultDisplayReporter()) {}

  bool ReportContext(const Context& context) override { return display_->ReportContext(context); }
  void Finalize() override { display_->Finalize(); }
  void ReportRuns(const std::vector<Run>& runs) override {
    display_->ReportRuns(runs);
    // The repetitions, or their mean when only the aggregates are reported.
    bool repetitions = false;
    for (const Run& run : runs) repetitions |= run.run_type == Run::RT_Iteration;
    for (const Run& run : runs) {
      const bool wanted = repetitions ? run.run_type == Run::RT_Iteration : run.aggregate_name == "mean";
      if (!wanted || run.error_occurred || run.iterations == 0) continue;
      Mean& m = seconds_[run.run_name.function_name];
      m.sum += run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      ++m.n;
    }
  }

  void PrintRatios() const {
    std::printf("\nRatios of the mean time of one iteration\n");
    Ratio("full redraw, outlines / cairo outlines", "BM_RedrawScene_Outlines", "BM_Cairo_Outlines");
    Ratio("full redraw, filled / cairo filled", "BM_RedrawScene_Filled", "BM_Cairo_Filled");
    Ratio("full redraw, outlines / screen clear", "BM_RedrawScene_Outlines", "BM_ClearScreen");
    Ratio("full redraw, filled / screen clear", "BM_RedrawScene_Filled", "BM_ClearScreen");
    Ratio("cairo outlines / screen clear", "BM_Cairo_Outlines", "BM_ClearScreen");
    Ratio("cairo filled / screen clear", "BM_Cairo_Filled", "BM_ClearScreen");
    Ratio("rotation step / full redraw, outlines", "BM_RotationStep", "BM_RedrawScene_Outlines");
    Ratio("session key / full redraw, outlines", "BM_ScriptedSession", "BM_RedrawScene_Outlines",
          kSessionKeys);
    const double step = Seconds("BM_RotationStep");
    const double redraw = Seconds("BM_RotationStep_RedrawOnly");
    if (step > 0 && redraw > 0) {
      std::printf("  %-44s %10.2f us (%.0f%% of the step)\n", "rotation step without its redraw",
                  (step - redraw) * 1e6, 100 * (step - redraw) / step);
    }
  }

 private:
  struct Mean {
    double sum = 0;
    int n = 0;
  };

  double Seconds(const std::string& name) const {
    auto it = seconds_.find(name);
    return it == seconds_.end() ? 0.0 : it->second.sum / it->second.n;
  }

  void Ratio(const char* what, const std::string& a, const std::string& b, int per = 1) const {
    const double ta = Seconds(a) / per;
    const double tb = Seconds(b);
    if (ta > 0 && tb > 0) std::printf("  %-44s %10.2f\n", what, ta / tb);
  }

  std::unique_ptr<benchmark::BenchmarkReporter> display_;
  std::map<std::string, Mean> seconds_;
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
