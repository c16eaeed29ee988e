// The convert command on a binary STL of 1,000,000 triangles (50 MB): the read
// in a sandboxed child beside the same read in this process, and the whole
// conversion into the program's file both ways.  A table of the costs follows
// the usual benchmark output, from the fastest repetition of each; then the
// program's convert and the library's own `assimp info` on the same file, run
// as processes in turns, with their wall time and peak resident memory.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "convert/convert_assets.h"

extern char** environ;
#include "convert/convert_command.h"
#include "convert/convert_mesh.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kSide = 708;  // 2 * 708 * 706 triangles, just over a million

// A rippled grid, two triangles a square, written once.
const std::string& BigStl() {
  static const std::string path = [] {
    const fs::path dir = fs::temp_directory_path() / ("orb-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string p = (dir / "big.stl").string();
    std::ofstream out(p, std::ios::binary);
    const char header[80] = {};
    out.write(header, sizeof header);
    const uint32_t count = 2 * kSide * (kSide - 2);
    out.write(reinterpret_cast<const char*>(&count), 4);
    auto z = [](uint32_t i, uint32_t j) { return static_cast<float>((i * 7 + j * 13) % 11) * 0.25f; };
    for (uint32_t i = 0; i < kSide; ++i) {
      for (uint32_t j = 0; j < kSide - 2; ++j) {
        const float x = static_cast<float>(i), y = static_cast<float>(j);
        const std::array<std::array<float, 12>, 2> tris = {{
            {0, 0, 1, x, y, z(i, j), x + 1, y, z(i + 1, j), x + 1, y + 1, z(i + 1, j + 1)},
            {0, 0, 1, x, y, z(i, j), x + 1, y + 1, z(i + 1, j + 1), x, y + 1, z(i, j + 1)},
        }};
        for (const auto& t : tris) {
          out.write(reinterpret_cast<const char*>(t.data()), 48);
          out.write("\0\0", 2);
        }
      }
    }
    return p;
  }();
  return path;
}

std::string Output() {
  return (fs::path(BigStl()).parent_path() / "big.3d").string();
}

void BM_ReadInProcess(benchmark::State& state) {
  for (auto _ : state) {
    orb::ImportReply r = orb::ReadAssetInProcess(BigStl());
    if (!r.error.empty()) state.SkipWithError(r.error.c_str());
    benchmark::DoNotOptimize(r.model.meshes.data());
  }
}

void BM_ReadSandboxed(benchmark::State& state) {
  for (auto _ : state) {
    orb::MeshModel model;
    orb::AssetReadInfo info;
    const std::string error = orb::ReadAssetFile(BigStl(), model, info);
    if (!error.empty()) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(model.meshes.data());
  }
}

// The shapes the careful simplifier is slowest on, as OBJ files: 200,000 triangles on one
// edge (0), one polygon of 131,072 corners, which the conversion fans from one corner (1).
const std::string& WorstShape(int which) {
  static std::map<int, std::string> paths;
  std::string& p = paths[which];
  if (!p.empty()) return p;
  p = (fs::path(BigStl()).parent_path() / (which == 0 ? "edge.obj" : "polygon.obj")).string();
  std::ofstream out(p);
  const int n = which == 0 ? 200000 : 131072;
  if (which == 0) out << "v 0 0 0\nv 0 0 1\n";
  for (int k = 0; k < n; ++k) {
    const double a = 6.283185307179586 * k / n;
    out << "v " << std::cos(a) << ' ' << std::sin(a) << ' ' << (which == 0 ? 0.5 : 0.0) << '\n';
  }
  if (which == 0) {
    for (int k = 0; k < n; ++k) out << "f 1 2 " << k + 3 << '\n';
  } else {
    out << 'f';
    for (int k = 1; k <= n; ++k) out << ' ' << k;
    out << '\n';
  }
  return p;
}

// Each converted in this process as the child converts it (under 1 s).
void BM_ConvertWorstShape(benchmark::State& state) {
  const std::string& path = WorstShape(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const orb::ImportReply r = orb::ReadAssetIntoStoreInProcess(path, {});
    if (!r.error.empty() || !r.store.error.empty()) state.SkipWithError("not converted");
  }
}

// The conversion as the child runs it, in this process: the read, the store, the file.
void BM_ConvertInProcess(benchmark::State& state) {
  for (auto _ : state) {
    orb::ImportReply r = orb::ReadAssetIntoStoreInProcess(BigStl(), {});
    const orb::Bytes bytes = orb::EncodeStoreModel(r.store, false);
    if (!orb::WriteFileAtomically(Output(), bytes).ok()) state.SkipWithError("not written");
  }
}

void BM_ConvertSandboxed(benchmark::State& state) {
  orb::ConvertOptions o;
  o.in = BigStl();
  o.out = Output();
  o.progress = false;
  for (auto _ : state) {
    std::ostringstream out, err;
    if (orb::RunConvert(o, out, err) != 0) state.SkipWithError(err.str().c_str());
  }
}

// One run of a command: its wall time and the peak resident memory of it and
// its children (wait4 gives the largest).
struct ProcessCost {
  double seconds = 0;
  double peak_mb = 0;
  bool ok = false;
};

ProcessCost RunProcess(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::fflush(stdout);
  std::fflush(stderr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    ::execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  ProcessCost cost;
  if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid) return cost;
  cost.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  cost.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  cost.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return cost;
}

// The fastest of the runs, and the largest peak.
struct Best {
  double seconds = 1e9;
  double peak_mb = 0;
  int runs = 0;
  void Add(const ProcessCost& c) {
    if (!c.ok) return;
    seconds = std::min(seconds, c.seconds);
    peak_mb = std::max(peak_mb, c.peak_mb);
    ++runs;
  }
};

void CompareWithAssimpInfo() {
  const std::vector<std::string> convert{ORB_EXE, "convert", BigStl(), Output()};
  const std::vector<std::string> info{"assimp", "info", BigStl()};
  if (!RunProcess(info).ok) {
    std::printf("\n`assimp info` did not run (package assimp-utils): no comparison\n");
    return;
  }
  Best ours, theirs;
  for (int k = 0; k < 5; ++k) {
    ours.Add(RunProcess(convert));
    theirs.Add(RunProcess(info));
  }
  if (ours.runs == 0 || theirs.runs == 0) {
    std::printf("\nthe side by side runs failed\n");
    return;
  }
  std::printf("\nside by side, as processes (fastest of 5, largest peak):\n");
  std::printf("  orbitaliscope convert: %.2f s, peak %.0f MB\n", ours.seconds, ours.peak_mb);
  std::printf("  assimp info:           %.2f s, peak %.0f MB\n", theirs.seconds, theirs.peak_mb);
  std::printf("  ratio: time %.2f (at most 0.45), memory %.2f (at most 0.6)\n", ours.seconds / theirs.seconds,
              ours.peak_mb / theirs.peak_mb);
}

// The start-up: a box of 12 triangles (binary STL) converted by the program as a whole
// process, its --version, and `assimp info` on the same box, each started (posix_spawn) and
// waited for in every iteration.
const std::string& BoxStl() {
  static const std::string path = [] {
    const fs::path dir = fs::temp_directory_path() / ("orb-bench-box-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string p = (dir / "box.stl").string();
    std::ofstream out(p, std::ios::binary);
    const char header[80] = {};
    out.write(header, sizeof header);
    const uint32_t count = 12;
    out.write(reinterpret_cast<const char*>(&count), 4);
    // Two triangles for each side of the unit cube: the axis, and the side's value on it.
    for (int axis = 0; axis < 3; ++axis) {
      for (float side : {0.f, 1.f}) {
        auto corner = [&](float u, float v) {
          std::array<float, 3> c{};
          c[axis] = side;
          c[(axis + 1) % 3] = u;
          c[(axis + 2) % 3] = v;
          return c;
        };
        const std::array<std::array<std::array<float, 3>, 3>, 2> tris = {{
            {corner(0, 0), corner(1, 0), corner(1, 1)},
            {corner(0, 0), corner(1, 1), corner(0, 1)},
        }};
        for (const auto& t : tris) {
          const float normal[3] = {0, 0, 0};
          out.write(reinterpret_cast<const char*>(normal), 12);
          for (const auto& c : t) out.write(reinterpret_cast<const char*>(c.data()), 12);
          out.write("\0\0", 2);
        }
      }
    }
    return p;
  }();
  return path;
}

// Starts the command (found on PATH) with its output on /dev/null; true when it ended with 0.
bool Spawned(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  return rc == 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void RunEach(benchmark::State& state, const std::vector<std::string>& args) {
  for (auto _ : state) {
    if (!Spawned(args)) {
      state.SkipWithError((args[0] + " did not run").c_str());
      break;
    }
  }
}

void BM_StartConvertBox(benchmark::State& state) {
  RunEach(state, {ORB_EXE, "convert", BoxStl(), (fs::path(BoxStl()).parent_path() / "box.3d").string()});
}

void BM_StartVersion(benchmark::State& state) {
  RunEach(state, {ORB_EXE, "--version"});
}

// Skipped where `assimp` (package assimp-utils) is not installed.
void BM_StartAssimpInfoBox(benchmark::State& state) {
  RunEach(state, {"assimp", "info", BoxStl()});
}

BENCHMARK(BM_StartConvertBox)->Unit(benchmark::kMillisecond)->MinTime(1)->Repetitions(3);
BENCHMARK(BM_StartVersion)->Unit(benchmark::kMillisecond)->MinTime(1)->Repetitions(3);
BENCHMARK(BM_StartAssimpInfoBox)->Unit(benchmark::kMillisecond)->MinTime(1)->Repetitions(3);
BENCHMARK(BM_ReadInProcess)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_ReadSandboxed)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_ConvertInProcess)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_ConvertSandboxed)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_ConvertWorstShape)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// Collects the fastest repetition of each benchmark for the table.
class Table : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
      const std::string name = r.run_name.function_name;
      const double t = r.GetAdjustedRealTime() / 1000.0;
      if (seconds.count(name) == 0 || t < seconds[name]) seconds[name] = t;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> seconds;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Table table;
  benchmark::RunSpecifiedBenchmarks(&table);
  auto s = [&table](const std::string& name) {
    return table.seconds.count(name) ? table.seconds[name] : 0.0;
  };
  const double box = s("BM_StartConvertBox"), info = s("BM_StartAssimpInfoBox");
  if (box > 0) {
    std::printf(
        "\nstart-up, as processes (fastest repetition): convert of a 12-triangle box %.2f ms, --version %.2f "
        "ms",
        box * 1e3, s("BM_StartVersion") * 1e3);
    if (info > 0) std::printf(", assimp info %.2f ms; ratio %.2f (at most 2)", info * 1e3, box / info);
    std::printf("\n");
  }
  const double read_in = s("BM_ReadInProcess"), read_box = s("BM_ReadSandboxed");
  const double conv_in = s("BM_ConvertInProcess"), conv_box = s("BM_ConvertSandboxed");
  if (read_in > 0 && conv_in > 0) {
    std::printf("\n1,000,000-triangle STL (%.0f MB)\n", static_cast<double>(fs::file_size(BigStl())) / 1e6);
    std::printf("  read:    in process %.2f s, sandboxed child %.2f s (%+.1f %%)\n", read_in, read_box,
                100.0 * (read_box / read_in - 1));
    std::printf("  convert: in process %.2f s, sandboxed child %.2f s (%+.1f %%)\n", conv_in, conv_box,
                100.0 * (conv_box / conv_in - 1));
  }
  if (read_in > 0 || conv_in > 0) CompareWithAssimpInfo();
  if (read_in > 0 || conv_in > 0) fs::remove_all(fs::path(BigStl()).parent_path());
  fs::remove_all(fs::path(BoxStl()).parent_path());
  benchmark::Shutdown();
  return 0;
}
