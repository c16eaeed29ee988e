// Pictures to hand on: one turn of the demonstration model as a GIF at 640 x 480
// (36 frames, in the process and as the command), and the drawing of a 3000-point
// model as SVG, PDF and a plotter's SVG.  The files' sizes are counters.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "model/file_io.h"
#include "model/main_file.h"
#include "shell/share.h"

namespace {

namespace fs = std::filesystem;

// The names are fixed, so a later run writes over the files of an earlier one, and both turntable
// benchmarks write the same GIF.
std::string Temp(const std::string& name) {
  return (fs::temp_directory_path() / name).string();
}

// Gives 0 when the size cannot be read: this form of file_size reports through ec and does not
// throw.
double FileBytes(const std::string& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  return ec ? 0 : static_cast<double>(size);
}

// 750 quads of 40 to 80 pixels at fixed pseudo-random places over the scene, z -100 to 300.
std::string FullStoreFile() {
  // A fixed start and unsigned arithmetic, which wraps, give the same model on every run, so that
  // timings can be compared. The order of the calls to range is part of the model: one more, or
  // one moved, changes what is drawn after it.
  uint32_t state = 0x0b5e55edu;
  auto range = [&state](int lo, int hi) {
    state = state * 1664525u + 1013904223u;
    // Both ends are included: range(40, 80) takes a remainder by 41, which is 0 to 40, and adds
    // 40.
    return lo + static_cast<int>((state >> 8) % static_cast<uint32_t>(hi - lo + 1));
  };
  std::vector<orb::FilePoint> points;
  for (int q = 0; q < 750; ++q) {
    const int w = range(40, 80), h = range(40, 80), cx = range(0, 639), cy = range(21, 479),
              z = range(-100, 300);
    // The third corner moves in along x and the second along y, each by up to a quarter of the
    // side. With w 40 and cx 100 the x values are 80, 120, 110 to 120, and 80.
    const int sx[4] = {cx - w / 2, cx + w / 2, cx + w / 2 - range(0, w / 4), cx - w / 2};
    const int sy[4] = {cy - h / 2, cy - h / 2 + range(0, h / 4), cy + h / 2, cy + h / 2};
    for (int c = 0; c < 4; ++c)
      points.push_back({static_cast<int16_t>(sx[c]), static_cast<int16_t>(sy[c]), static_cast<int16_t>(z)});
  }
  const std::string path = Temp("orb_share_bench_full.3d");
  return orb::WriteFileAtomically(path, orb::EncodeMainFile(points)).ok() ? path : std::string();
}

// The output path is the same in each iteration, hence force; the file's size is read once, after
// the timed loop.
void BM_Turntable_Pice(benchmark::State& state) {
  orb::TurntableOptions o;
  o.model = ORB_PICE;
  o.out = Temp("orb_share_bench.gif");
  o.force = true;
  std::ostringstream err;
  for (auto _ : state) {
    if (orb::RunTurntable(o, err) != 0) {
      state.SkipWithError(err.str().c_str());
      return;
    }
  }
  state.counters["frames"] = o.turn.frames;
  state.counters["bytes"] = FileBytes(o.out);
}

void BM_Turntable_Pice_Process(benchmark::State& state) {
  const std::string out = Temp("orb_share_bench.gif");
  // The single quotes keep a path with spaces as one word for the shell that std::system starts.
  const std::string cmd = std::string("'") + ORB_EXE + "' turntable --force '" ORB_PICE "' '" + out + "'";
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError("the turntable command failed");
      return;
    }
  }
  state.counters["bytes"] = FileBytes(out);
}

// The model is written before the timed loop, so its making is not in the figures. An empty path
// from FullStoreFile means that the write failed, and the benchmark is skipped.
void TimeDrawing(benchmark::State& state, const char* ext, bool plotter) {
  orb::DrawingOptions o;
  o.model = FullStoreFile();
  o.out = Temp(std::string("orb_share_bench") + ext);
  o.force = true;
  o.look.plotter = plotter;
  if (o.model.empty()) {
    state.SkipWithError("cannot write the model");
    return;
  }
  std::ostringstream err;
  for (auto _ : state) {
    if (orb::RunDrawing(o, err) != 0) {
      state.SkipWithError(err.str().c_str());
      return;
    }
  }
  state.counters["points"] = 3000;
  state.counters["bytes"] = FileBytes(o.out);
}

void BM_Drawing_FullStore_Svg(benchmark::State& state) {
  TimeDrawing(state, ".svg", false);
}
void BM_Drawing_FullStore_Pdf(benchmark::State& state) {
  TimeDrawing(state, ".pdf", false);
}
void BM_Drawing_FullStore_Plotter(benchmark::State& state) {
  TimeDrawing(state, ".svg", true);
}

// The vector holds one value for each repetition and must not be empty, as the result of
// min_element is read unchecked.
double Fastest(const std::vector<double>& v) {
  return *std::min_element(v.begin(), v.end());
}

BENCHMARK(BM_Turntable_Pice)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Fastest);
// The work is done in a child process, which this process's own CPU time leaves out, so wall time
// is what counts here.
BENCHMARK(BM_Turntable_Pice_Process)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ComputeStatistics("min", Fastest);
BENCHMARK(BM_Drawing_FullStore_Svg)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_Drawing_FullStore_Pdf)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_Drawing_FullStore_Plotter)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Fastest);

}  // namespace

BENCHMARK_MAIN();
