// The convert command on a binary STL of 1,000,000 triangles (50 MB): the read
// in a sandboxed child beside the same read in this process, and the whole
// conversion into the program's file both ways.  A table of the costs follows
// the usual benchmark output, from the fastest repetition of each; then the
// program's convert and the library's own `assimp info` on the same file, run
// as processes in turns, with their wall time and peak resident memory.  The
// same for an OBJ of the grid, read by the library and by the OBJ reader.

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
#include "process_cost.h"

extern char** environ;
#include "convert/convert_command.h"
#include "convert/convert_mesh.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kSide = 708;  // 2 * 708 * 706 triangles, just over a million

// A rippled grid, two triangles a square, written once.
const std::string& BigStl() {
  // A function-local static: the lambda runs in the first call, and later calls hand back the
  // stored path.
  static const std::string path = [] {
    // The process id keeps two runs at the same time out of each other's folder, which main
    // removes whole at the end.
    const fs::path dir = fs::temp_directory_path() / ("orb-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string p = (dir / "big.stl").string();
    std::ofstream out(p, std::ios::binary);
    const char header[80] = {};
    out.write(header, sizeof header);
    // This must agree with the loops below: kSide strips of kSide - 2 squares, two triangles each.
    // A reader takes the number of records from it.
    const uint32_t count = 2 * kSide * (kSide - 2);
    out.write(reinterpret_cast<const char*>(&count), 4);
    // Heights run from 0 to 2.5 and depend on the grid point alone, so neighbouring triangles meet
    // at the same corner: z(1, 0) is 7 % 11 * 0.25 = 1.75.
    auto z = [](uint32_t i, uint32_t j) { return static_cast<float>((i * 7 + j * 13) % 11) * 0.25f; };
    for (uint32_t i = 0; i < kSide; ++i) {
      for (uint32_t j = 0; j < kSide - 2; ++j) {
        const float x = static_cast<float>(i), y = static_cast<float>(j);
        // Each row holds a normal and then three corners. The two triangles share the diagonal
        // from (x, y) to (x + 1, y + 1). The normal is a constant, not worked out from the ripple.
        const std::array<std::array<float, 12>, 2> tris = {{
            {0, 0, 1, x, y, z(i, j), x + 1, y, z(i + 1, j), x + 1, y + 1, z(i + 1, j + 1)},
            {0, 0, 1, x, y, z(i, j), x + 1, y + 1, z(i + 1, j + 1), x, y + 1, z(i, j + 1)},
        }};
        for (const auto& t : tris) {
          // Twelve floats make 48 bytes, and the two zero bytes of the attribute count fill the
          // record to the 50 that binary STL lays down.
          out.write(reinterpret_cast<const char*>(t.data()), 48);
          out.write("\0\0", 2);
        }
      }
    }
    // The stream closes as the lambda returns, so the data is flushed before a caller gets the
    // path.
    return p;
  }();
  return path;
}

std::string Output() {
  // Beside the input, so that removing the one folder takes the result too.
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
    // Declared inside the loop, so freeing the model counts in the time, as it does for the reply
    // in BM_ReadInProcess.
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
    // The command's messages are caught here, which keeps them out of the benchmark table and
    // leaves the error text at hand for a failed run.
    std::ostringstream out, err;
    if (orb::RunConvert(o, out, err) != 0) state.SkipWithError(err.str().c_str());
  }
}

// The same rippled grid as an OBJ file (40 MB): two triangles a square, the
// heights written with six decimals.
const std::string& BigObj() {
  static const std::string path = [] {
    const std::string p = (fs::path(BigStl()).parent_path() / "big.obj").string();
    std::ofstream out(p);
    char line[96];
    for (uint32_t i = 0; i < kSide; ++i) {
      for (uint32_t j = 0; j < kSide; ++j) {
        const double z = std::sin(0.05 * i) * std::cos(0.07 * j) * 12.5;
        std::snprintf(line, sizeof line, "v %u.5 %u.25 %.6f\n", i, j, z);
        out << line;
      }
    }
    for (uint32_t i = 0; i + 1 < kSide; ++i) {
      for (uint32_t j = 0; j + 2 < kSide; ++j) {
        const uint32_t a = i * kSide + j + 1;
        out << "f " << a << ' ' << a + kSide << ' ' << a + kSide + 1 << "\nf " << a << ' ' << a + kSide + 1
            << ' ' << a + 1 << '\n';
      }
    }
    return p;
  }();
  return path;
}

// The OBJ converted in this process as the child converts it, by the library (0)
// or by the OBJ reader (1).
void BM_ConvertObj(benchmark::State& state) {
  orb::UseObjReader(state.range(0) == 1);
  for (auto _ : state) {
    const orb::ImportReply r = orb::ReadAssetIntoStoreInProcess(BigObj(), {});
    if (!r.error.empty() || !r.store.error.empty()) state.SkipWithError("not converted");
  }
  orb::UseObjReader(true);
}

// The corners of a rippled torus of 4,000,000 triangles as an STL file gives
// them, three a triangle in the order of the faces.  Made for each run and not
// kept: the processes compared later start as copies of this one, and their
// peak memory would count it.
std::vector<orb::Vec3> TorusCorners() {
  constexpr uint32_t u = 2828, v = 707;  // 2 * u * v triangles
  std::vector<orb::Vec3> grid;
  for (uint32_t i = 0; i < u; ++i) {
    for (uint32_t j = 0; j < v; ++j) {
      const double a = 6.283185307179586 * i / u, b = 6.283185307179586 * j / v;
      const double r = 0.3 + 0.02 * std::sin(9 * a) * std::cos(7 * b);
      grid.push_back({static_cast<float>((1 + r * std::cos(b)) * std::cos(a)),
                      static_cast<float>((1 + r * std::cos(b)) * std::sin(a)),
                      static_cast<float>(r * std::sin(b))});
    }
  }
  auto at = [&grid](uint32_t i, uint32_t j) { return grid[(i % u) * v + j % v]; };
  std::vector<orb::Vec3> out;
  out.reserve(6 * size_t{u} * v);
  for (uint32_t i = 0; i < u; ++i) {
    for (uint32_t j = 0; j < v; ++j) {
      out.insert(out.end(),
                 {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    }
  }
  return out;
}

// The weld of those 12,000,000 corners into 2,000,000 vertices and their faces.
void BM_Weld4M(benchmark::State& state) {
  const std::vector<orb::Vec3> corners = TorusCorners();
  for (auto _ : state) {
    orb::WeldedMesh mesh;
    orb::MeshWelder welder(mesh);
    welder.Reserve(corners.size() / 3, corners.size() / 6);
    for (size_t k = 0; k + 2 < corners.size(); k += 3) {
      const uint32_t c[3] = {welder.Vertex(corners[k]), welder.Vertex(corners[k + 1]),
                             welder.Vertex(corners[k + 2])};
      welder.Face(c, 3);
    }
    if (mesh.vertices.size() != 2828 * 707) state.SkipWithError(std::to_string(mesh.vertices.size()).c_str());
    benchmark::DoNotOptimize(mesh.faces.data());
  }
}

using bench::Best;
using bench::ProcessCost;
using bench::RunProcess;

// The peak resident memory of this process, from the system's own count
// (which a process started from this one cannot give: it begins with the
// pages it shares with this one).
double PeakMb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

// The OBJ's conversion by each reader as a process of its own (this program
// again, with --convert-obj-by=library or reader, which writes its peak into
// a file): its time and its peak; then the program's convert beside `assimp
// info` on the OBJ, by their time.
void CompareObjReaders() {
  std::printf(
      "\n%.0f MB OBJ of %u triangles, converted in a process of its own (fastest of 3, largest peak):\n",
      static_cast<double>(fs::file_size(BigObj())) / 1e6, 2 * (kSide - 1) * (kSide - 2));
  const std::string peak_file = (fs::path(BigStl()).parent_path() / "peak").string();
  for (const char* reader : {"library", "reader"}) {
    Best best;
    for (int k = 0; k < 3; ++k) {
      ProcessCost c =
          RunProcess({"/proc/self/exe", std::string("--convert-obj-by=") + reader, BigObj(), peak_file});
      std::ifstream peak(peak_file);
      if (!(peak >> c.peak_mb)) c.ok = false;
      best.Add(c);
    }
    std::printf("  %-8s %.2f s, peak %.0f MB\n", reader, best.seconds, best.peak_mb);
  }
  const std::vector<std::string> convert{ORB_EXE, "convert", BigObj(), Output()};
  const std::vector<std::string> info{"assimp", "info", BigObj()};
  Best ours, theirs;
  for (int k = 0; k < 3; ++k) {
    ours.Add(RunProcess(convert));
    theirs.Add(RunProcess(info));
  }
  if (ours.runs > 0 && theirs.runs > 0) {
    std::printf("  convert %.2f s, assimp info %.2f s: time ratio %.2f\n", ours.seconds, theirs.seconds,
                ours.seconds / theirs.seconds);
  }
}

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
BENCHMARK(BM_ConvertObj)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_Weld4M)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_ConvertWorstShape)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// Collects the fastest repetition of each benchmark for the table.
class Table : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      // Repetitions also bring aggregates such as the standard deviation, which would pass for a
      // very fast run if they were let in.
      if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
      // The bare function name, without suffixes for iterations or repeats, so that main can look
      // it up.
      const std::string name = r.run_name.function_name;
      // The adjusted time is in the benchmark's own unit. The division is right only while each
      // one is registered in milliseconds: 1250 becomes 1.25 s.
      const double t = r.GetAdjustedRealTime() / 1000.0;
      if (seconds.count(name) == 0 || t < seconds[name]) seconds[name] = t;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> seconds;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]).rfind("--convert-obj-by=", 0) == 0) {
    orb::UseObjReader(std::string(argv[1]) == "--convert-obj-by=reader");
    const orb::ImportReply r = orb::ReadAssetIntoStoreInProcess(argv[2], {});
    std::ofstream(argv[3]) << PeakMb() << '\n';
    return r.error.empty() && r.store.error.empty() ? 0 : 1;
  }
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
  if (read_in > 0 || conv_in > 0) {
    CompareWithAssimpInfo();
    CompareObjReaders();
    fs::remove_all(fs::path(BigStl()).parent_path());
  }
  fs::remove_all(fs::path(BoxStl()).parent_path());
  benchmark::Shutdown();
  return 0;
}
