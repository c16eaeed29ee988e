// Model files of other programs (OBJ, STL, PLY, glTF, ...) through the Open
// Asset Import Library.
#pragma once

#include <cstddef>
#include <string>

#include "convert/convert_mesh.h"
#include "convert/import_child.h"
#include "convert/import_reply.h"
#include "model/file_io.h"

namespace orb {

// Whether the library reads files with this extension (".obj").
bool CanReadAsset(const std::string& extension);

// Why the file cannot be read as a model (opened without waiting, so a named
// pipe is refused at once): "it is a folder", "it is not a regular file", the
// system's reason; empty when it can.
std::string CheckReadable(const std::string& path);

// Reads every mesh of the file, each placed by its node's transform; polygons of
// more than four corners become triangles.  The library runs in a child process
// under the limits (ImportInChild); every read of a foreign model comes here.
// Empty error on success; the error is always the program's own sentence (the
// library's words are not passed on), and an allocation that failed inside the
// library is the memory limit met.
std::string ReadAssetFile(const std::string& path, MeshModel& model, AssetReadInfo& info,
                          const ImportLimits& limits = {});

// The same read in this process, unprotected: what the child runs (and the
// benchmark's measure of what the child costs).
ImportReply ReadAssetInProcess(const std::string& path);

// The library's export format for an extension (".obj"), empty when it has none.
// OBJ is written without a material file, STL in its binary form.
std::string ExportFormatFor(const std::string& extension);

// The model in an export format: one named group per mesh, its faces as they
// are (STL: triangles, each with its own normal).  The names are cut to
// letters, digits, '_', '-' and '.', so that none can break the format's
// syntax.  Empty error on success.
std::string EncodeAsset(const MeshModel& model, const std::string& format, Bytes& out);

}  // namespace orb
