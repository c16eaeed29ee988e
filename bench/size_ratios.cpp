// The convert command beside the library's `assimp info`, at several sizes and
// in four formats: a rippled torus of about 10 k, 100 k, 1 M and 4 M triangles
// written as binary STL, OBJ, binary PLY and glTF (GLB), each read by both
// programs in turns.  Prints the fastest wall time and the largest peak
// resident memory of each, and their ratios.
//
//   size_ratios [--runs N] [--sizes 10k,100k,1M,4M] [--formats stl,obj,ply,glb] [--keep DIR]

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "process_cost.h"

namespace {

namespace fs = std::filesystem;
using bench::Best;
using bench::ProcessCost;
using bench::RunProcess;

// Vertex n lies at xyz[3 * n] to xyz[3 * n + 2], and tris holds vertex numbers from 0. The binary
// PLY and GLB writers put xyz out as it lies in memory, so its element type and order are part of
// those files.
struct Torus {
  std::vector<float> xyz;      // three a vertex
  std::vector<uint32_t> tris;  // three a triangle
};

// A torus of u × v quads, two triangles each, its tube rippled along both ways.
Torus MakeTorus(uint32_t u, uint32_t v) {
  Torus t;
  t.xyz.reserve(3 * static_cast<size_t>(u) * v);
  // i goes round the ring and j round the tube, so vertex (i, j) has the number i * v + j. The
  // last step stops short of the full turn: a vertex there would repeat the first.
  for (uint32_t i = 0; i < u; ++i) {
    const double a = 2 * std::numbers::pi * i / u;
    for (uint32_t j = 0; j < v; ++j) {
      const double b = 2 * std::numbers::pi * j / v;
      // The tube's radius stays within 0.28 and 0.32. The factors 9 and 7 are whole numbers, so
      // the ripple meets itself where each circle closes.
      const double r = 0.3 + 0.02 * std::sin(9 * a) * std::cos(7 * b);
      t.xyz.push_back(static_cast<float>((1 + r * std::cos(b)) * std::cos(a)));
      t.xyz.push_back(static_cast<float>((1 + r * std::cos(b)) * std::sin(a)));
      t.xyz.push_back(static_cast<float>(r * std::sin(b)));
    }
  }
  t.tris.reserve(6 * static_cast<size_t>(u) * v);
  for (uint32_t i = 0; i < u; ++i) {
    for (uint32_t j = 0; j < v; ++j) {
      // The remainders join the last row and column to the first, which closes the surface without
      // doubled vertices. With u 6 and v 3, the quad at i 5, j 2 has a = 17, b = 2, c = 0 and d =
      // 15, and gives the triangles 17 2 0 and 17 0 15.
      const uint32_t a = i * v + j, b = ((i + 1) % u) * v + j;
      const uint32_t c = ((i + 1) % u) * v + (j + 1) % v, d = i * v + (j + 1) % v;
      t.tris.insert(t.tris.end(), {a, b, c, a, c, d});
    }
  }
  return t;
}

// Bytes go out in the machine's own order. The binary formats written here are little-endian, so
// the writers count on a little-endian machine.
void Put(std::ofstream& out, const void* p, size_t n) {
  out.write(static_cast<const char*>(p), static_cast<std::streamsize>(n));
}

// Binary STL is an 80-byte header, a 4-byte count and 50 bytes a triangle, with no shared
// vertices: 10000 triangles make 500084 bytes.
void WriteStl(const Torus& t, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  const char header[80] = {};
  Put(out, header, sizeof header);
  const uint32_t count = static_cast<uint32_t>(t.tris.size() / 3);
  Put(out, &count, 4);
  std::vector<char> buf;
  buf.reserve(50 * 4096);
  for (size_t k = 0; k < t.tris.size(); k += 3) {
    // The first three floats are the normal, left at zero; the corners follow from rec + 3, 12
    // bytes each.
    float rec[12] = {};
    for (int c = 0; c < 3; ++c) std::memcpy(rec + 3 + 3 * c, &t.xyz[3 * t.tris[k + c]], 12);
    buf.insert(buf.end(), reinterpret_cast<const char*>(rec), reinterpret_cast<const char*>(rec) + 48);
    // Two bytes of attributes end each record. They are added apart from rec, since a struct of 50
    // bytes could be padded.
    buf.push_back(0);
    buf.push_back(0);
    // Records go out 4096 at a time, which keeps the buffer at 204800 bytes whatever the size of
    // the torus; the rest follows after the loop.
    if (buf.size() >= 50 * 4096) {
      Put(out, buf.data(), buf.size());
      buf.clear();
    }
  }
  Put(out, buf.data(), buf.size());
}

void WriteObj(const Torus& t, const std::string& path) {
  std::ofstream out(path);
  std::string s;
  char line[96];
  for (size_t k = 0; k < t.xyz.size(); k += 3) {
    std::snprintf(line, sizeof line, "v %.6g %.6g %.6g\n", t.xyz[k], t.xyz[k + 1], t.xyz[k + 2]);
    s += line;
  }
  for (size_t k = 0; k < t.tris.size(); k += 3) {
    // OBJ numbers its vertices from 1, the torus from 0.
    std::snprintf(line, sizeof line, "f %u %u %u\n", t.tris[k] + 1, t.tris[k + 1] + 1, t.tris[k + 2] + 1);
    s += line;
  }
  out << s;
}

void WritePly(const Torus& t, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << "ply\nformat binary_little_endian 1.0\nelement vertex " << t.xyz.size() / 3
      << "\nproperty float x\nproperty float y\nproperty float z\nelement face " << t.tris.size() / 3
      << "\nproperty list uchar int vertex_indices\nend_header\n";
  Put(out, t.xyz.data(), 4 * t.xyz.size());
  std::vector<char> faces;
  // 13 bytes a face: one for the count of corners and three indices of 4 bytes, as the header's
  // property list declares.
  faces.reserve(13 * t.tris.size() / 3);
  for (size_t k = 0; k < t.tris.size(); k += 3) {
    faces.push_back(3);
    const char* p = reinterpret_cast<const char*>(&t.tris[k]);
    faces.insert(faces.end(), p, p + 12);
  }
  Put(out, faces.data(), faces.size());
}

void WriteGlb(const Torus& t, const std::string& path) {
  const size_t vbytes = 4 * t.xyz.size(), ibytes = 4 * t.tris.size();
  // glTF requires the bounds of the positions in their accessor, so they are gathered before the
  // JSON is put together.
  float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
  for (size_t k = 0; k < t.xyz.size(); ++k) {
    lo[k % 3] = std::min(lo[k % 3], t.xyz[k]);
    hi[k % 3] = std::max(hi[k % 3], t.xyz[k]);
  }
  std::ostringstream j;
  j << R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],)"
    << R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1}]}],)"
    << R"("buffers":[{"byteLength":)" << vbytes + ibytes << "}],"
    << R"("bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":)" << vbytes
    << R"(,"target":34962},{"buffer":0,"byteOffset":)" << vbytes << R"(,"byteLength":)" << ibytes
    << R"(,"target":34963}],"accessors":[{"bufferView":0,"componentType":5126,"count":)" << t.xyz.size() / 3
    << R"(,"type":"VEC3","min":[)" << lo[0] << ',' << lo[1] << ',' << lo[2] << "],\"max\":[" << hi[0] << ','
    << hi[1] << ',' << hi[2] << R"(]},{"bufferView":1,"componentType":5125,"count":)" << t.tris.size()
    << R"(,"type":"SCALAR"}]})";
  // A GLB chunk must end on a multiple of 4 bytes, and JSON is padded with spaces. The binary
  // chunk needs none, being made of 4-byte values. The padding comes before json_len is taken, so
  // that the length counts it.
  std::string json = j.str();
  while (json.size() % 4 != 0) json += ' ';
  const uint32_t json_len = static_cast<uint32_t>(json.size());
  const uint32_t bin_len = static_cast<uint32_t>(vbytes + ibytes);
  // The file's header of 12 bytes, then two chunks, each with 8 bytes of its own header. The sum
  // is held in 32 bits, so the file must stay below 4 GiB; the torus of 4M has about 72 MB of
  // binary data.
  const uint32_t total = 12 + 8 + json_len + 8 + bin_len;
  std::ofstream out(path, std::ios::binary);
  const uint32_t head[3] = {0x46546C67, 2, total};
  Put(out, head, 12);
  const uint32_t jhead[2] = {json_len, 0x4E4F534A};
  Put(out, jhead, 8);
  Put(out, json.data(), json.size());
  const uint32_t bhead[2] = {bin_len, 0x004E4942};
  Put(out, bhead, 8);
  Put(out, t.xyz.data(), vbytes);
  // The indices follow the vertices directly, as the second bufferView's byteOffset of vbytes
  // says.
  Put(out, t.tris.data(), ibytes);
}

std::vector<std::string> Split(const std::string& s) {
  std::vector<std::string> out;
  std::stringstream in(s);
  for (std::string part; std::getline(in, part, ',');) out.push_back(part);
  return out;
}

// The targets of time and memory, as ratios, by size.
void Targets(size_t triangles, double& time, double& memory) {
  // The limits lie between the default sizes, so a torus that misses its round number by a little
  // still gets the targets meant for it: 99856 triangles count as 100k.
  if (triangles < 50000) {
    time = memory = 1.0;
  } else if (triangles < 500000) {
    time = memory = 0.6;
  } else {
    time = 0.45;
    memory = 0.6;
  }
}

}  // namespace

// Exits with 0 when every target is met, 1 when assimp does not run, and 3 when a target is missed
// or a program had no successful run.
int main(int argc, char** argv) {
  int runs = 3;
  std::vector<std::string> sizes{"10k", "100k", "1M", "4M"};
  std::vector<std::string> formats{"stl", "obj", "ply", "glb"};
  std::string keep;
  std::string exe = ORB_EXE;
  // Options come in pairs of name and value. A last argument without a value is not looked at, and
  // an unknown name is passed over with its value.
  for (int k = 1; k + 1 < argc; k += 2) {
    const std::string a = argv[k], v = argv[k + 1];
    // Text that is not a number reads as 0 and so becomes one run.
    if (a == "--runs") runs = std::max(1, std::atoi(v.c_str()));
    if (a == "--sizes") sizes = Split(v);
    if (a == "--formats") formats = Split(v);
    if (a == "--keep") keep = v;
    if (a == "--exe") exe = v;
  }
  if (!RunProcess({"assimp", "version"}).ok) {
    std::printf("`assimp` did not run (package assimp-utils): no comparison\n");
    return 1;
  }
  // The process number in the name keeps two runs at the same time out of each other's files.
  const fs::path dir = keep.empty() ? fs::temp_directory_path() / ("orb-ratios-" + std::to_string(::getpid()))
                                    : fs::path(keep);
  fs::create_directories(dir);
  std::printf("%-6s %-4s %10s | %8s %8s %6s | %8s %8s %6s | %s\n", "size", "fmt", "triangles", "ours s",
              "info s", "time", "ours MB", "info MB", "memory", "targets");
  bool all_met = true;
  for (const std::string& size : sizes) {
    const double n = size.back() == 'M'   ? std::atof(size.c_str()) * 1e6
                     : size.back() == 'k' ? std::atof(size.c_str()) * 1e3
                                          : std::atof(size.c_str());
    // A torus of 2v by v quads has 4v² triangles, so v is the root of n / 4, and at least 3 to
    // close the tube. For 100k that is 158.1, rounded to 158, which gives 99856 triangles; the
    // table shows this true count.
    const uint32_t v = std::max<uint32_t>(3, static_cast<uint32_t>(std::lround(std::sqrt(n / 4))));
    const size_t triangles = 2 * size_t{2 * v} * v;
    {
      // Freed before the runs: each starts as a copy of this process, and its
      // peak memory would count the torus.
      const Torus torus = MakeTorus(2 * v, v);
      for (const std::string& fmt : formats) {
        const std::string in = (dir / ("torus-" + size + "." + fmt)).string();
        // With --keep, a file from an earlier run is used again as it is. After a change to
        // MakeTorus or a writer, the kept files must be deleted to take effect.
        if (fs::exists(in)) continue;
        if (fmt == "stl") WriteStl(torus, in);
        if (fmt == "obj") WriteObj(torus, in);
        if (fmt == "ply") WritePly(torus, in);
        if (fmt == "glb") WriteGlb(torus, in);
      }
    }
    for (const std::string& fmt : formats) {
      const std::string in = (dir / ("torus-" + size + "." + fmt)).string();
      const std::string out = (dir / ("torus-" + size + "-" + fmt + ".3d")).string();
      Best ours, theirs;
      // Taking turns spreads a slow spell of the machine, or a file not yet in the cache, over
      // both programs.
      for (int r = 0; r < runs; ++r) {
        ours.Add(RunProcess({exe, "convert", in, out}));
        theirs.Add(RunProcess({"assimp", "info", in}));
      }
      // Best counts only successful runs. Without one, its time is still the starting 1e9 and its
      // peak 0, so no ratio is formed, and the other formats go on.
      if (ours.runs == 0 || theirs.runs == 0) {
        std::printf("%-6s %-4s %10zu | failed (%d of ours, %d of assimp's ran)\n", size.c_str(), fmt.c_str(),
                    triangles, ours.runs, theirs.runs);
        all_met = false;
        continue;
      }
      double time_target = 0, memory_target = 0;
      Targets(triangles, time_target, memory_target);
      // Below 1 means that convert took less. Times of 0.30 s and 0.60 s give 0.50, which meets
      // the 0.6 of 100k but misses the 0.45 of 1M.
      const double tr = ours.seconds / theirs.seconds, mr = ours.peak_mb / theirs.peak_mb;
      const bool met = tr <= time_target && mr <= memory_target;
      all_met = all_met && met;
      std::printf("%-6s %-4s %10zu | %8.3f %8.3f %6.2f | %8.0f %8.0f %6.2f | %.2f / %.2f %s\n", size.c_str(),
                  fmt.c_str(), triangles, ours.seconds, theirs.seconds, tr, ours.peak_mb, theirs.peak_mb, mr,
                  time_target, memory_target, met ? "met" : "MISSED");
    }
  }
  // Only the directory made for this run is removed; one named with --keep stays with its models
  // and outputs.
  if (keep.empty()) fs::remove_all(dir);
  return all_met ? 0 : 3;
}
