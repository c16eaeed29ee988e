// Writes the program's table of the import library's formats (CanReadAsset,
// ExportFormatFor and ExportExtensions as the library answers them), so that
// the program knows them without loading the library:
//   asset_formats_table OUT.cpp
#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "convert/convert_assets.h"

namespace {

// A name of the library's as a C++ string; none holds quotes, backslashes or controls.
std::string Quoted(const std::string& s) {
  // Such a name is refused, not escaped, and the exit comes before the output file is opened, so
  // an earlier table stays as it was. The cast keeps bytes from 0x80 up from counting as negative
  // and so as controls.
  for (const char c : s) {
    if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20) {
      std::fprintf(stderr, "asset_formats_table: the library names a format %s\n", s.c_str());
      std::exit(1);
    }
  }
  return "\"" + s + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: asset_formats_table OUT.cpp\n");
    return 2;
  }
  // Every extension the library reads, as it lists them ("*.3ds;*.obj;...").
  std::string list;
  Assimp::Importer().GetExtensionList(list);
  // A set drops duplicates and sorts, so the table does not depend on the order in which the
  // library lists its formats.
  std::set<std::string> readable;
  std::stringstream in(list);
  for (std::string item; std::getline(in, item, ';');) {
    while (!item.empty() && (item[0] == '*' || item[0] == '.')) item.erase(0, 1);
    if (item.empty()) continue;
    // The list is checked against the function the table will replace. The generated source
    // defines the same three orb functions, so it cannot be linked into this tool beside them.
    if (!orb::CanReadAsset("." + item)) {
      std::fprintf(stderr, "asset_formats_table: the library lists .%s but does not read it\n", item.c_str());
      return 1;
    }
    readable.insert(item);
  }
  // Every extension of a writer, with the format ExportFormatFor gives it.
  std::set<std::string> written{"obj", "stl"};
  Assimp::Exporter exporter;
  // Several formats may share an extension; the set keeps it once, and ExportFormatFor later
  // settles which format it gets.
  for (size_t i = 0; i < exporter.GetExportFormatCount(); ++i) {
    const aiExportFormatDesc* d = exporter.GetExportFormatDescription(i);
    if (d != nullptr && d->fileExtension != nullptr) written.insert(d->fileExtension);
  }
  // The whole text is built in memory first, so a failure while collecting names leaves no
  // half-written source.
  std::ostringstream out;
  out << "// Written by asset_formats_table from the import library of the build.\n"
         "#include <algorithm>\n#include <cctype>\n#include <string>\n#include <vector>\n\n"
         "#include \"convert/convert_assets.h\"\n\nnamespace orb {\n\nnamespace {\n\n"
         "const char* const kReadable[] = {";
  for (const std::string& e : readable) out << Quoted(e) << ", ";
  out << "};\n\nstruct Writer {\n  const char* extension;\n  const char* format;\n};\n"
         "const Writer kWriters[] = {";
  for (const std::string& e : written) {
    const std::string id = orb::ExportFormatFor("." + e);
    // An extension with no format id is left out, so the generated lookup falls through to its
    // empty answer.
    if (!id.empty()) out << "{" << Quoted(e) << ", " << Quoted(id) << "}, ";
  }
  out << "};\n\nconst char* const kOffered[] = {";
  // These keep the order ExportExtensions gives, unlike the two sorted lists above.
  for (const std::string& e : orb::ExportExtensions()) out << Quoted(e) << ", ";
  // In the generated CanReadAsset, "*.OBJ" is cut at index 2 and lowered to "obj". For a text of
  // nothing but stars and dots the search gives npos; the min turns that into the size, so substr
  // yields an empty string instead of throwing.
  out << "};\n\n}  // namespace\n\n"
         "bool CanReadAsset(const std::string& extension) {\n"
         "  // As the library takes it: without the leading '*' and '.', in any case.\n"
         "  std::string ext = extension.substr(std::min(extension.find_first_not_of(\"*.\"), "
         "extension.size()));\n"
         "  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return "
         "std::tolower(c); });\n"
         "  return std::find(std::begin(kReadable), std::end(kReadable), ext) != std::end(kReadable);\n}\n\n"
         "std::string ExportFormatFor(const std::string& extension) {\n"
         "  if (extension.size() < 2 || extension[0] != '.') return {};\n"
         "  for (const Writer& w : kWriters) {\n"
         "    if (extension.compare(1, std::string::npos, w.extension) == 0) return w.format;\n  }\n"
         "  return {};\n}\n\n"
         "std::vector<std::string> ExportExtensions() {\n"
         "  return std::vector<std::string>(std::begin(kOffered), std::end(kOffered));\n}\n\n"
         "}  // namespace orb\n";
  // Binary mode keeps the line ends as written on every platform. A path that cannot be opened
  // leaves the stream failed, which gives exit code 1.
  std::ofstream file(argv[1], std::ios::binary);
  file << out.str();
  return file.good() ? 0 : 1;
}
