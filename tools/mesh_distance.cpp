// How far a converted model lies from its source (see mesh_distance.h).
//
//   mesh_distance SOURCE CONVERTED.3d
//   prints: hausdorff mean faces_source quads_converted

#include "mesh_distance.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "convert/convert_assets.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: mesh_distance SOURCE CONVERTED.3d\n");
    return 2;
  }
  const orb::ImportReply source = orb::ReadAssetInProcess(argv[1]);
  if (!source.error.empty()) {
    std::fprintf(stderr, "%s: %s\n", argv[1], source.error.c_str());
    return 1;
  }
  std::ifstream in(argv[2], std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const orb::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const orb::MainFileData file = orb::ParseMainFile(bytes);
  // The iterators read the buffer directly and leave the stream's state alone, so this test tells
  // of a failed open.
  if (!in || !file.error.empty()) {
    std::fprintf(stderr, "%s: not a program file\n", argv[2]);
    return 1;
  }
  const orb::distance::Distance d = orb::distance::Measure(source.model, file.points);
  if (!d.ok) {
    std::fprintf(stderr, "no faces to compare\n");
    return 1;
  }
  // Both distances are fractions of the source's diagonal: 0.01000 means one percent. Four points
  // make a quad, so 2400 points print as 600.
  std::printf("%.5f %.5f %zu %zu\n", d.hausdorff, d.mean, orb::FaceCount(source.model),
              file.points.size() / 4);
  return 0;
}
