// The formats the import library reads and writes, asked of the library
// itself: what the page's importer uses, and what the build writes into the
// program's table of them (tools/asset_formats_table.cpp), so that the program
// knows them without loading the library.
#include <algorithm>
#include <array>
#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <cstring>
#include <string>
#include <vector>

#include "convert/convert_assets.h"

namespace orb {

bool CanReadAsset(const std::string& extension) {
  return !extension.empty() && Assimp::Importer().IsExtensionSupported(extension);
}

namespace {

// The library's writers that crash on ordinary models (PBRT's on the demonstration
// model and on Debian's spider): not offered.
constexpr std::array<const char*, 1> kBrokenWriters = {"pbrt"};
// The 3MF writer puts its zip file on disk by itself instead of into memory.
constexpr std::array<const char*, 1> kUnusedWriters = {"3mf"};
// Writers of a file and its side files, which convert refuses with a word: not listed.
constexpr std::array<const char*, 2> kSeveralFiles = {"gltf2", "gltf"};

bool Offered(const char* id) {
  const auto is = [id](const char* other) { return std::strcmp(id, other) == 0; };
  return std::none_of(kBrokenWriters.begin(), kBrokenWriters.end(), is) &&
         std::none_of(kUnusedWriters.begin(), kUnusedWriters.end(), is);
}

}  // namespace

std::string ExportFormatFor(const std::string& extension) {
  if (extension.size() < 2 || extension[0] != '.') return {};
  const std::string ext = extension.substr(1);
  if (ext == "obj") return "objnomtl";
  if (ext == "stl") return "stlb";
  Assimp::Exporter exporter;
  for (size_t i = 0; i < exporter.GetExportFormatCount(); ++i) {
    const aiExportFormatDesc* d = exporter.GetExportFormatDescription(i);
    if (d != nullptr && ext == d->fileExtension && Offered(d->id)) return d->id;
  }
  return {};
}

std::vector<std::string> ExportExtensions() {
  std::vector<std::string> out;
  Assimp::Exporter exporter;
  for (size_t i = 0; i < exporter.GetExportFormatCount(); ++i) {
    const aiExportFormatDesc* d = exporter.GetExportFormatDescription(i);
    if (d == nullptr || !Offered(d->id)) continue;
    const std::string ext = std::string(".") + d->fileExtension;
    // Only the extensions ExportFormatFor gives a format for, once each.
    const std::string id = ExportFormatFor(ext);
    const auto several = [&id](const char* other) { return id == other; };
    if (id.empty() || std::any_of(kSeveralFiles.begin(), kSeveralFiles.end(), several)) continue;
    if (std::find(out.begin(), out.end(), ext) == out.end()) out.push_back(ext);
  }
  return out;
}

}  // namespace orb
