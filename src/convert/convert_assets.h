// Model files of other programs (OBJ, STL, PLY, glTF, ...) through the Open
// Asset Import Library.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/convert_mesh.h"
#include "convert/import_child.h"
#include "convert/import_reply.h"
#include "model/file_io.h"

namespace orb {

// What the library's reading says instead of its own words.
inline constexpr const char* kNotAModel = "the file is damaged, or not a model of this kind";
inline constexpr std::string_view kTooManyPlaced = "its nodes repeat its meshes into more than ";

// Whether models of this extension (".stl", any case) have z up and y away
// from the viewer by their custom; the others have y up and z towards the viewer.
bool FormatIsZUp(const std::string& extension);

// Whether the library reads files with this extension (".obj").
bool CanReadAsset(const std::string& extension);

// Why the file cannot be read as a model (opened without waiting, so a named
// pipe is refused at once): "it is a folder", "it is not a regular file", the
// system's reason; empty when it can.
std::string CheckReadable(const std::string& path);

// Reads every mesh of the file, each placed by its node's transform; polygons of
// more than four corners become triangles.  The library runs in the importer's
// child process under the limits (ImportInChild); every read of a foreign model
// comes here.
// Empty error on success; the error is always the program's own sentence (the
// library's words are not passed on), and an allocation that failed inside the
// library is the memory limit met.
std::string ReadAssetFile(const std::string& path, MeshModel& model, AssetReadInfo& info,
                          const ImportLimits& limits = {});

struct StoreRead {
  std::string error;  // as ReadAssetFile's; empty when the child converted the file
  AssetReadInfo info;
  size_t meshes = 0;  // meshes with faces, and their faces, as read
  size_t faces = 0;
  StoreModel store;        // what the store takes of them (its error when refused)
  bool timed_out = false;  // the child ran out of its time limit; error says so
};

// The read and the conversion for the store (IntoStore with options) together,
// all of it in the child under the limits; only the store's points come back.
// stage is told each stage the child begins.
StoreRead ReadAssetIntoStore(const std::string& path, const StoreOptions& options,
                             const ImportLimits& limits = {},
                             const std::function<void(const char*)>& stage = {});

struct FormatRead {
  std::string error;  // as ReadAssetFile's; empty when the child read the file
  AssetReadInfo info;
  size_t meshes = 0;  // meshes with faces, and their faces, as read
  size_t faces = 0;
  std::string write_error;  // why the format could not take the model
  Bytes file;               // the model in the format
};

// The read and the export into an export format together, all of it in the
// child under the limits: the model turned into the format's axes (turn,
// FormatIsZUp of to_extension), then encoded (EncodeAsset).
FormatRead ReadAssetIntoFormat(const std::string& path, const std::string& format,
                               const std::string& to_extension, bool turn, const ImportLimits& limits = {});

// What the importer's child runs for a request.
ImportReply RunImportRequest(const ImportRequest& request);
// The same for a request of the store alone (kStore): what the page's worker runs, which
// then holds none of the library's writers.
ImportReply RunStoreRequest(const ImportRequest& request);

// The same reads in this process, unprotected: what the child runs (and the
// benchmark's measure of what the child costs).
ImportReply ReadAssetInProcess(const std::string& path);
ImportReply ReadAssetIntoStoreInProcess(const std::string& path, const StoreOptions& options);

// Whether OBJ files go to the OBJ reader where it takes them (obj_reader.h), as
// the program reads them; off, every file goes to the library (the tests and the
// benchmark compare the two).  A child takes its parent's setting.
void UseObjReader(bool on);

// The library's export format for an extension (".obj"), empty when it has none
// or its writer is not used (PBRT's, which crashes on ordinary models; 3MF's).
// OBJ is written without a material file, STL in its binary form.
std::string ExportFormatFor(const std::string& extension);
// The extensions ExportFormatFor takes, as convert --help lists them.
std::vector<std::string> ExportExtensions();

// EncodeAsset in a child process under the limits, as every export runs: a crash
// of the library's writer says "the import library could not write FORMAT files
// of this model".  `name` stands for the model in the messages.
FormatRead EncodeAssetInChild(const MeshModel& model, const std::string& format, const std::string& name,
                              const ImportLimits& limits);

// The model in an export format: one named group per mesh, its faces as they
// are (STL: triangles, each with its own normal).  The names are cut to
// letters, digits, '_', '-' and '.', so that none can break the format's
// syntax.  Empty error on success.
std::string EncodeAsset(const MeshModel& model, const std::string& format, Bytes& out);

}  // namespace orb
