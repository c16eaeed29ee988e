// A model file read and encoded as the program's own file: what convert IN
// OUT.3d writes, made in memory, for convert and for the opening of models of
// other programs.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "convert/convert_command.h"
#include "convert/convert_mesh.h"
#include "model/file_io.h"
#include "model/foreign_models.h"

namespace orb {

// "1 face", "2 faces": a count with its word.
std::string Count(size_t n, const char* one, const char* many);

// The extension of a file name, in lower case, with its dot; empty when none.
std::string FileExtension(const std::string& path);

// Whether a model of this name is one of another program that the converter
// reads (by its extension, as convert chooses; .3d is the program's own).
bool IsForeignModel(const std::string& path);

struct ModelRead {
  MeshModel model;
  std::string report;  // "read IN: ..."
  std::string error;   // empty when the model was read and has faces
};

struct StoreFile {
  Bytes bytes;                      // the .3d file (a main file, or an objects file with --objects)
  std::vector<std::string> report;  // what was read, and the simplification if any
  std::string written;              // what the file holds: "N faces in M points (...)"
  std::string simplified;           // "IN: N faces simplified to M to fit P points", when it was
  int status = 0;                   // 0, or kConvertRefused
  std::string error;                // why not, when status is not 0: "cannot read IN: ..."
  bool timed_out = false;           // the import ran out of its time limit
};

// Reads options.in (any format convert reads, .3d included) and encodes it as
// the .3d file with options.objects, options.no_fit, options.exact and
// options.max_points; stage is told each stage of the conversion as it starts.
StoreFile ConvertIntoStoreFile(const ConvertOptions& options,
                               const std::function<void(const char*)>& stage = {});

struct FormatFile {
  Bytes bytes;          // the file in the format
  std::string report;   // what was read
  std::string written;  // what the file holds: "N faces in M groups"
  int status = 0;       // 0, or kConvertRefused
  std::string error;    // why not, when status is not 0
};

// Reads options.in (any format convert reads) and writes it in the export
// format, turned into the axes of out_extension unless options.no_fit; a
// model of another program is read and written in the import's child.
FormatFile ConvertIntoFormat(const ConvertOptions& options, const std::string& format,
                             const std::string& out_extension);

// A model of another program as the main file that `convert PATH NAME.3d`
// writes with the default options but request.max_points, under the limits;
// watch is told the stage while the import runs and may cancel it.
ForeignReply ReadForeignMainFile(const ForeignRequest& request, const ForeignWatch& watch = {},
                                 ImportLimits limits = {});

}  // namespace orb
