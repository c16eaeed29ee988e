// Files made to cost the converter far more than their size: thousands of
// triangles on one edge, one triangle repeated, in OBJ and in 3MF.  Each ends
// within its time limit and a second, and under its memory limit, as the real
// program; the test's own clock (timeout) fails it if a bomb runs away.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/crc32.h"
#include "support.h"

namespace orb {
namespace {

// The limits the bombs run under, and the margin the test's clock adds for a
// slow (sanitized) build.
constexpr int kTimeLimit = 5;
constexpr int kMemoryLimitMib = 512;
constexpr int kMargin = 4;

// pairs: that many of (1 2 3) and as many of (2 1 4), flat, on the edge 1-2;
// copies: that many of (1 2 3).
struct Bomb {
  const char* name;
  int pairs = 0;
  int copies = 0;
};

std::string Obj(const Bomb& b) {
  std::string s = "v 0 0 0\nv 2 0 0\nv 1 1 0\nv 1 -1 0\n";
  for (int k = 0; k < b.pairs; ++k) s += "f 1 2 3\nf 2 1 4\n";
  for (int k = 0; k < b.copies; ++k) s += "f 1 2 3\n";
  return s;
}

std::string Model3mf(const Bomb& b) {
  std::string s =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<model unit=\"millimeter\" xmlns=\"http://schemas.microsoft.com/3dmanufacturing/core/2015/02\">"
      "<resources><object id=\"1\" type=\"model\"><mesh><vertices>"
      "<vertex x=\"0\" y=\"0\" z=\"0\"/><vertex x=\"2\" y=\"0\" z=\"0\"/>"
      "<vertex x=\"1\" y=\"1\" z=\"0\"/><vertex x=\"1\" y=\"-1\" z=\"0\"/></vertices><triangles>";
  for (int k = 0; k < b.pairs; ++k)
    s += "<triangle v1=\"0\" v2=\"1\" v3=\"2\"/><triangle v1=\"1\" v2=\"0\" v3=\"3\"/>";
  for (int k = 0; k < b.copies; ++k) s += "<triangle v1=\"0\" v2=\"1\" v3=\"2\"/>";
  s += "</triangles></mesh></object></resources><build><item objectid=\"1\"/></build></model>\n";
  return s;
}

// A zip archive of the files, stored without compression.
Bytes Zip(const std::vector<std::pair<std::string, std::string>>& files) {
  Bytes out, central;
  auto put = [](Bytes& b, uint32_t v, int n) {
    for (int k = 0; k < n; ++k) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
  };
  auto text = [](Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); };
  for (const auto& [name, data] : files) {
    const auto offset = static_cast<uint32_t>(out.size());
    const uint32_t crc = Crc32(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    const auto size = static_cast<uint32_t>(data.size());
    const auto name_size = static_cast<uint32_t>(name.size());
    put(out, 0x04034b50, 4);
    put(out, 20, 2), put(out, 0, 2), put(out, 0, 2), put(out, 0, 2), put(out, 0, 2);
    put(out, crc, 4), put(out, size, 4), put(out, size, 4);
    put(out, name_size, 2), put(out, 0, 2);
    text(out, name);
    text(out, data);
    put(central, 0x02014b50, 4);
    put(central, 20, 2), put(central, 20, 2), put(central, 0, 2), put(central, 0, 2);
    put(central, 0, 2), put(central, 0, 2);
    put(central, crc, 4), put(central, size, 4), put(central, size, 4);
    put(central, name_size, 2), put(central, 0, 2), put(central, 0, 2), put(central, 0, 2);
    put(central, 0, 2), put(central, 0, 4), put(central, offset, 4);
    text(central, name);
  }
  const auto central_at = static_cast<uint32_t>(out.size());
  const auto central_size = static_cast<uint32_t>(central.size());
  out.insert(out.end(), central.begin(), central.end());
  const auto count = static_cast<uint32_t>(files.size());
  put(out, 0x06054b50, 4);
  put(out, 0, 2), put(out, 0, 2), put(out, count, 2), put(out, count, 2);
  put(out, central_size, 4), put(out, central_at, 4), put(out, 0, 2);
  return out;
}

Bytes ThreeMf(const Bomb& b) {
  return Zip(
      {{"[Content_Types].xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Types "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default "
        "Extension=\"model\" "
        "ContentType=\"application/vnd.ms-package.3dmanufacturing-3dmodel+xml\"/></Types>"},
       {"_rels/.rels",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
        "Target=\"/3D/3dmodel.model\" Id=\"rel0\" "
        "Type=\"http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel\"/></Relationships>"},
       {"3D/3dmodel.model", Model3mf(b)}});
}

struct BombRun {
  int status = -1;      // the command's exit status; 124 when the test's clock stopped it
  double peak_mib = 0;  // the largest resident memory of it and its children
  std::string said;     // its stdout and stderr
};

// The program under `timeout`, its peak memory from wait4.
BombRun Convert(const test::ScratchDir& dir, const std::string& model,
                const std::vector<std::string>& options) {
  std::vector<std::string> args{"timeout",        "-s",
                                "KILL",           std::to_string(kTimeLimit + 1 + kMargin),
                                ORB_EXE,          "convert",
                                "--time-limit",   std::to_string(kTimeLimit),
                                "--memory-limit", std::to_string(kMemoryLimitMib)};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back((dir.path() / model).string());
  args.push_back((dir.path() / "out.3d").string());
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  BombRun r;
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (std::freopen((dir.path() / "convert.out").c_str(), "w", stdout) == nullptr ||
        std::freopen((dir.path() / "convert.err").c_str(), "w", stderr) == nullptr)
      _exit(127);
    ::execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid) return r;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 124;
  r.peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;
  for (const char* name : {"convert.out", "convert.err"}) {
    const Bytes said = dir.Read(name);
    r.said.append(said.begin(), said.end());
  }
  return r;
}

TEST(ConvertBombs, EachEndsWithinItsLimits) {
  test::ScratchDir dir;
  const Bomb pairs{"pairs", 12000, 0};
  const Bomb copies{"copies", 0, 200000};
  dir.WriteText("pairs.obj", Obj(pairs));
  dir.Write("pairs.3mf", ThreeMf(pairs));
  dir.WriteText("copies.obj", Obj(copies));
  dir.Write("copies.3mf", ThreeMf(copies));
  // More than the careful simplifier is given at once: cut coarsely first.
  dir.WriteText("more_copies.obj", Obj({"more copies", 0, 300000}));
  struct Case {
    std::string model;
    std::vector<std::string> options;
    std::string said;  // what shows that it was read whole and worked through
  };
  const std::string exact = " points, more than 3000, and --exact keeps it from being simplified";
  for (const Case& c :
       {Case{"pairs.obj", {}, "1 mesh, 24000 faces"}, Case{"pairs.3mf", {}, "1 mesh, 24000 faces"},
        // Paired whole, to count the points it needs.
        Case{"pairs.obj", {"--exact"}, exact}, Case{"pairs.3mf", {"--exact"}, exact},
        Case{"copies.obj", {}, "1 mesh, 200000 faces"}, Case{"copies.3mf", {}, "1 mesh, 200000 faces"}}) {
    const BombRun r = Convert(dir, c.model, c.options);
    const std::string what = c.model + (c.options.empty() ? "" : " " + c.options[0]);
    EXPECT_TRUE(r.status == 0 || r.status == 2) << what << ": status " << r.status;
    EXPECT_LT(r.peak_mib, kMemoryLimitMib) << what;
    EXPECT_NE(r.said.find(c.said), std::string::npos) << what << ": " << r.said;
  }
}

}  // namespace
}  // namespace orb
