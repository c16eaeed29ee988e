// OBJ files read by tinyobjloader instead of the import library, for files
// whose every line both read alike: the same meshes in the same order, the
// same names and the same 32-bit coordinates.  Any other file is left to the
// library, which reads it (or refuses it) as before.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace orb {

// One mesh as the library makes it of an OBJ file: the faces of one run of
// the file under one object (group) and one material.
struct ObjMesh {
  std::string name;               // the mesh's: its group's or object's, or its material's
  std::string node;               // its object's
  std::vector<uint32_t> corners;  // indices into ObjScene::positions, face after face
  std::vector<uint32_t> ends;     // where each face's corners end
};

struct ObjScene {
  std::vector<std::array<float, 3>> positions;  // the file's vertices
  std::vector<ObjMesh> meshes;                  // those with faces, in the library's order
  // No face, group or object at all: the library gives the vertices as one point cloud.
  bool cloud = false;
};

// The scene of the OBJ file at path, held in memory (its text followed by a
// NUL, as a string's is); its material libraries are looked over as the library
// reads them.  False when the file or a material library has anything the
// library reads its own way (a line continued, a number or index of another
// form, a line or point element, a material property it may fail on, ...),
// which is then the library's to read.
bool ReadPlainObj(const std::string& text, const std::string& path, ObjScene& scene);

// ReadPlainObj of the file at path, read whole when it is a regular file.
bool ReadObjFile(const std::string& path, ObjScene& scene);

// The file read whole when it is a regular file (opened without waiting, so
// that a named pipe is not waited on); false otherwise.
bool ReadRegularFile(const std::string& path, std::string& text);

}  // namespace orb
