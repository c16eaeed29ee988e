// What the import child sends back: the meshes it read, or the importer's
// error, as bytes; and the parent's strict reader of them, which takes nothing
// on trust.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "convert/convert_mesh.h"
#include "model/file_io.h"

namespace orb {

struct AssetReadInfo {
  size_t split = 0;   // faces of more than four corners, cut into triangles
  size_t lines = 0;   // faces of one or two corners (points and lines), skipped
  size_t points = 0;  // vertices of meshes without faces (point clouds)
  // The error is a whole sentence that names the file: the importer crashed,
  // met a limit or its sandbox (not sent in a reply).
  bool importer_failed = false;
};

struct ImportReply {
  std::string error;  // why the child read no model (shown only as the program's own sentence)
  MeshModel model;
  AssetReadInfo info;
  // Or the model made ready for the store in the child: the meshes with faces
  // and their faces as read, and what the store takes of them.
  bool into_store = false;
  size_t meshes_read = 0;
  size_t faces_read = 0;
  StoreModel store;
  // Or the model written in another format in the child (with the read's
  // counts above): the file's bytes, or why the format could not take it.
  bool exported = false;
  Bytes file;
  std::string export_error;
};

// Longest error and mesh name a reply holds; longer ones are cut by the encoder.
inline constexpr size_t kReplyTextLimit = 1024;

// The reply as bytes.  Coordinates go as 32-bit floats, which is what the
// import library holds; control characters (C0, DEL, C1) and bytes that are not
// UTF-8 in the texts become spaces in errors and '_' in names; faces of more
// than four corners are not expected (the child cuts them first).
Bytes EncodeImportReply(const ImportReply& reply);
// The same bytes handed on in pieces as they are made.
using ReplySink = std::function<void(const uint8_t*, size_t)>;
void WriteImportReply(const ImportReply& reply, const ReplySink& sink);

// Reads a reply: every count within the bytes there are, faces of three or four
// corners whose indices lie within their mesh, finite coordinates, texts of
// printable characters (valid UTF-8 without C0, DEL or C1 controls), nothing
// after the end; and the model it makes no larger in memory than
// memory_limit bytes (counted before it is made: kReplyTooLarge).  Empty error
// on success.
std::string ParseImportReply(const uint8_t* data, size_t size, ImportReply& reply,
                             size_t memory_limit = SIZE_MAX);
inline constexpr const char* kReplyTooLarge = "the model it holds takes more memory than the limit";

}  // namespace orb
