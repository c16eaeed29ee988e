// What a file's name says of its format, for the program and its importer alike.
#include <algorithm>
#include <cctype>
#include <string>

#include "convert/convert_assets.h"
#include "convert/foreign_model.h"

namespace orb {

std::string FileExtension(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot + 1 == path.size())
    return {};
  std::string ext = path.substr(dot);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext;
}

bool FormatIsZUp(const std::string& extension) {
  std::string ext = extension;
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  // 3D printing's STL, 3MF and AMF, trueSpace, XGL.
  for (const char* z : {".stl", ".3mf", ".amf", ".cob", ".scn", ".xgl", ".zgl"}) {
    if (ext == z) return true;
  }
  return false;
}

}  // namespace orb
