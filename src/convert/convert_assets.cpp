#include "convert/convert_assets.h"

#include <assimp/DefaultIOSystem.h>
#include <assimp/cimport.h>
#include <assimp/material.h>
#include <assimp/scene.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <assimp/Exporter.hpp>
#include <assimp/IOStream.hpp>
#include <assimp/Importer.hpp>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "convert/foreign_model.h"
#include "convert/obj_reader.h"
#include "core/object_table.h"

namespace orb {

namespace {

// Nodes visited at most, against files whose node tree loops.
constexpr size_t kNodeLimit = 1 << 20;

// Faces the node tree may place at most, however often it names a mesh: ten
// times the faces the file holds (but a few thousand for any file), within the
// cap; and never fewer than the file holds, each mesh once.
constexpr size_t kPlacedFaceFactor = 10;
constexpr size_t kPlacedFaceFloor = 4096;
constexpr size_t kPlacedFaceCap = size_t{1} << 21;

// What the library's reading says instead of its own words.

bool SaysAllocationFailed(std::string_view error);

// The library's log, watched for an allocation that failed: some of its
// readers (those of XML) go on with nothing after it.
bool g_allocation_failed = false;

void WatchLog(const char* message, char*) {
  if (message != nullptr && SaysAllocationFailed(message)) g_allocation_failed = true;
}

bool SaysAllocationFailed(std::string_view error) {
  return error.find("bad_alloc") != error.npos || error.find("bad_array_new_length") != error.npos ||
         error.find("allocate memory") != error.npos || error.find("out of memory") != error.npos;
}

// The faces of every mesh of the scene, each counted once.
size_t StoredFaces(const aiScene& scene) {
  size_t faces = 0;
  for (unsigned i = 0; i < scene.mNumMeshes; ++i) {
    if (scene.mMeshes[i] != nullptr) faces += scene.mMeshes[i]->mNumFaces;
  }
  return faces;
}

// A name the export formats take as it is: letters, digits, '_', '-' and '.';
// anything else (quotes, brackets, spaces, controls, bytes of other scripts)
// becomes '_', so no name from a file can end an attribute or a line.
std::string ExportName(const std::string& name) {
  std::string out = name.substr(0, 64);
  for (char& c : out) {
    const auto u = static_cast<unsigned char>(c);
    const bool safe = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                      u == '_' || u == '-' || u == '.';
    if (!safe) c = '_';
  }
  return out.empty() ? "mesh" : out;
}

// A mesh of the library's scene, placed by its node's transform.
class LibraryMesh {
 public:
  LibraryMesh(const aiMesh& in, const aiMatrix4x4& transform) : in_(in), transform_(transform) {}
  bool HasFaces() const { return in_.mNumFaces > 0 && in_.mFaces != nullptr; }
  unsigned Vertices() const { return in_.mNumVertices; }
  unsigned Faces() const { return in_.mNumFaces; }
  // The corners of face f and their count.
  const uint32_t* Face(unsigned f, unsigned& n) const {
    n = in_.mFaces[f].mNumIndices;
    return in_.mFaces[f].mIndices;
  }
  Vec3 Position(uint32_t i) const {
    const aiVector3D v = transform_ * in_.mVertices[i];
    return {static_cast<double>(v.x), static_cast<double>(v.y), static_cast<double>(v.z)};
  }
  std::string Name(const std::string& node_name) const {
    return in_.mName.length > 0 ? in_.mName.C_Str() : node_name;
  }

 private:
  const aiMesh& in_;
  const aiMatrix4x4& transform_;
};

// A mesh of the OBJ reader as the library makes it: every corner a vertex of
// its own, numbered face after face, placed by the identity of its node.
class ObjReaderMesh {
 public:
  ObjReaderMesh(const ObjScene& scene, const ObjMesh& mesh) : scene_(scene), mesh_(mesh) {}
  bool HasFaces() const { return !mesh_.ends.empty(); }
  unsigned Vertices() const { return static_cast<unsigned>(mesh_.corners.size()); }
  unsigned Faces() const { return static_cast<unsigned>(mesh_.ends.size()); }
  const uint32_t* Face(unsigned f, unsigned& n) const {
    const uint32_t first = f == 0 ? 0 : mesh_.ends[f - 1];
    n = mesh_.ends[f] - first;
    local_.resize(n);
    for (unsigned k = 0; k < n; ++k) local_[k] = first + k;
    return local_.data();
  }
  Vec3 Position(uint32_t i) const {
    const std::array<float, 3>& p = scene_.positions[mesh_.corners[i]];
    const aiVector3D v = aiMatrix4x4() * aiVector3D(p[0], p[1], p[2]);
    return {static_cast<double>(v.x), static_cast<double>(v.y), static_cast<double>(v.z)};
  }
  std::string Name(const std::string&) const { return mesh_.name; }

 private:
  const ObjScene& scene_;
  const ObjMesh& mesh_;
  mutable std::vector<uint32_t> local_;
};

// Calls face(corners, n) for each face of the mesh that can be read: a point or a
// line is counted, not read, and a face that names corners the mesh does not have
// (a damaged file) is left out.
template <typename In, typename Face>
void ForEachReadableFace(const In& in, AssetReadInfo& info, Face face) {
  for (unsigned f = 0; f < in.Faces(); ++f) {
    unsigned n = 0;
    const uint32_t* c = in.Face(f, n);
    if (n < 3) {
      ++info.lines;
      continue;
    }
    if (c == nullptr || std::any_of(c, c + n, [&in](uint32_t i) { return i >= in.Vertices(); })) continue;
    face(c, n);
  }
}

template <typename In>
void AddMesh(const In& in, const std::string& node_name, MeshModel& model, AssetReadInfo& info) {
  if (!in.HasFaces()) {
    info.points += in.Vertices();
    return;
  }
  Mesh m;
  m.name = in.Name(node_name);
  m.vertices.reserve(in.Vertices());
  for (unsigned i = 0; i < in.Vertices(); ++i) m.vertices.push_back(in.Position(i));
  ForEachReadableFace(in, info, [&](const uint32_t* c, unsigned n) {
    std::vector<uint32_t> corners(c, c + n);
    if (n <= 4) {
      m.faces.push_back(std::move(corners));
      return;
    }
    ++info.split;
    for (const auto& t : Triangulate(m.vertices, corners)) m.faces.push_back({t[0], t[1], t[2]});
  });
  if (!m.faces.empty()) model.meshes.push_back(std::move(m));
}

// Builds a library mesh that the caller owns. The arrays must come from new[], since the aiMesh
// destructor frees them with delete[]. When normals are given there must be one for each vertex.
aiMesh* NewMesh(const std::string& name, const std::vector<Vec3>& vertices,
                const std::vector<std::vector<uint32_t>>& faces, const std::vector<Vec3>* normals) {
  auto* m = new aiMesh();
  m->mName = aiString(name);
  // The index of the single material EncodeAsset puts in the scene.
  m->mMaterialIndex = 0;
  m->mNumVertices = static_cast<unsigned>(vertices.size());
  m->mVertices = new aiVector3D[vertices.size()];
  for (size_t i = 0; i < vertices.size(); ++i) {
    m->mVertices[i] = aiVector3D(static_cast<ai_real>(vertices[i].x), static_cast<ai_real>(vertices[i].y),
                                 static_cast<ai_real>(vertices[i].z));
  }
  if (normals != nullptr) {
    m->mNormals = new aiVector3D[vertices.size()];
    for (size_t i = 0; i < vertices.size(); ++i) {
      const Vec3& n = (*normals)[i];
      m->mNormals[i] =
          aiVector3D(static_cast<ai_real>(n.x), static_cast<ai_real>(n.y), static_cast<ai_real>(n.z));
    }
  }
  m->mNumFaces = static_cast<unsigned>(faces.size());
  m->mFaces = new aiFace[faces.size()];
  for (size_t f = 0; f < faces.size(); ++f) {
    aiFace& face = m->mFaces[f];
    face.mNumIndices = static_cast<unsigned>(faces[f].size());
    face.mIndices = new unsigned[faces[f].size()];
    for (size_t k = 0; k < faces[f].size(); ++k) face.mIndices[k] = faces[f][k];
    // The mask gathers the kinds of face present: a mesh with a triangle and a quad carries both
    // bits.
    m->mPrimitiveTypes |= faces[f].size() == 3 ? aiPrimitiveType_TRIANGLE : aiPrimitiveType_POLYGON;
  }
  return m;
}

// STL keeps no shared vertices: each triangle gets its own three and its normal.
// A quad whose corners repeat is one triangle.
void AsTriangles(const Mesh& mesh, std::vector<Vec3>& vertices, std::vector<std::vector<uint32_t>>& faces,
                 std::vector<Vec3>& normals) {
  for (const auto& face : mesh.faces) {
    // Fewer than three distinct corners leave the loop below without a pass, so such a face gives
    // no triangle.
    const std::vector<uint32_t> f = DistinctCorners(face);
    // A fan around the first corner: a quad 0, 1, 2, 3 gives 0, 1, 2 and then 0, 2, 3, in the same
    // winding.
    for (size_t k = 1; k + 1 < f.size(); ++k) {
      const Vec3 a = mesh.vertices[f[0]];
      const Vec3 b = mesh.vertices[f[k]];
      const Vec3 c = mesh.vertices[f[k + 1]];
      const Vec3 u{b.x - a.x, b.y - a.y, b.z - a.z};
      const Vec3 v{c.x - a.x, c.y - a.y, c.z - a.z};
      // The cross product of two edges, so the normal's side follows from the order of the
      // corners.
      Vec3 n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
      const double len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
      // A triangle without area keeps the normal 0, 0, 0, which avoids a division by zero.
      if (len > 0) n = {n.x / len, n.y / len, n.z / len};
      // Taken before the three corners go in: the second triangle of an empty start gets base 3
      // and the indices 3, 4, 5.
      const auto base = static_cast<uint32_t>(vertices.size());
      for (const Vec3& p : {a, b, c}) {
        vertices.push_back(p);
        normals.push_back(n);
      }
      faces.push_back({base, base + 1, base + 2});
    }
  }
}

// A corner that repeats in its face gets a vertex of its own at the same place:
// the library's writers drop a repeated index, and the face its fourth corner.
Mesh WithOwnCorners(const Mesh& mesh) {
  Mesh out = mesh;
  for (auto& f : out.faces) {
    for (size_t k = 1; k < f.size(); ++k) {
      // Only the corners before k are searched, so the first use keeps its index. With ten
      // vertices, the face 5, 6, 7, 7 becomes 5, 6, 7, 10.
      if (std::find(f.begin(), f.begin() + static_cast<std::ptrdiff_t>(k), f[k]) ==
          f.begin() + static_cast<std::ptrdiff_t>(k))
        continue;
      out.vertices.push_back(out.vertices[f[k]]);
      f[k] = static_cast<uint32_t>(out.vertices.size() - 1);
    }
  }
  return out;
}

// Whether the file's z is up: the custom of its format, or what an FBX file
// says.  The library brings COLLADA's own up axis to y.
bool ZUp(const aiScene& scene, const std::string& path) {
  const std::string ext = FileExtension(path);
  if (ext == ".fbx") {
    int32_t up = 1;
    return scene.mMetaData != nullptr && scene.mMetaData->Get("UpAxis", up) && up == 2;
  }
  return FormatIsZUp(ext);
}

bool Finite(Vec3 a) {
  return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z);
}

// The meshes of the scene welded as they are read: one mesh for them all, or
// one each with objects; counted as AddMesh counts them.
struct WeldedRead {
  std::vector<WeldedMesh> meshes;
  std::unique_ptr<MeshWelder> merged;  // the welder of the one mesh, without objects
  size_t meshes_read = 0;
  size_t faces_read = 0;
  size_t left_out = 0;
};

template <typename In>
void WeldMeshOf(const In& in, const std::string& node_name, bool objects, WeldedRead& read,
                AssetReadInfo& info) {
  if (!in.HasFaces()) {
    info.points += in.Vertices();
    return;
  }
  std::unique_ptr<MeshWelder> own;
  if (objects) {
    read.meshes.emplace_back().name = in.Name(node_name);
    own = std::make_unique<MeshWelder>(read.meshes.back());
  } else if (read.meshes.empty()) {
    read.meshes.emplace_back().name = "model";
    read.merged = std::make_unique<MeshWelder>(read.meshes.back());
  }
  MeshWelder& welder = objects ? *own : *read.merged;
  // Corners of their own (STL's, three a face) are mostly at a sixth as many vertices.
  welder.Reserve(in.Faces(), in.Vertices() >= 3 * size_t{in.Faces()} ? in.Vertices() / 6 : in.Vertices());
  std::vector<uint32_t> remap(in.Vertices(), kNoCorner);
  auto position = [&in](uint32_t i) { return in.Position(i); };
  // A face with a corner not finite is dropped and counted, as one that
  // collapses is.
  auto weld = [&](const uint32_t* face, size_t n) {
    ++read.faces_read;
    uint32_t corners[4];
    for (size_t k = 0; k < n; ++k) {
      const uint32_t i = face[k];
      if (remap[i] == kNoCorner) {
        const Vec3 v = position(i);
        if (!Finite(v)) {
          ++read.left_out;
          return;
        }
        remap[i] = welder.Vertex(v);
      }
      corners[k] = remap[i];
    }
    if (!welder.Face(corners, n)) ++read.left_out;
  };
  size_t faces = 0;
  std::vector<Vec3> polygon;
  std::vector<uint32_t> local;
  ForEachReadableFace(in, info, [&](const uint32_t* c, unsigned n) {
    ++faces;
    if (n <= 4) {
      weld(c, n);
      return;
    }
    ++info.split;
    polygon.clear();
    local.clear();
    for (unsigned k = 0; k < n; ++k) {
      polygon.push_back(position(c[k]));
      local.push_back(k);
    }
    for (const auto& t : Triangulate(polygon, local)) {
      const uint32_t tri[3] = {c[t[0]], c[t[1]], c[t[2]]};
      weld(tri, 3);
    }
  });
  if (faces > 0) ++read.meshes_read;
}

// The budget of what a node tree may place: ten times what the meshes store, at least
// `floor`, at most `cap`, never less than the meshes themselves.
size_t PlacedBudget(size_t stored, size_t floor, size_t cap) {
  return std::max(stored, std::min(std::max(kPlacedFaceFactor * stored, floor), cap));
}

// Calls visit(mesh, transform, node name) for each mesh of each node, depth first.
// The faces and the corners placed are counted before each copy is made: empty, or
// the refusal of a node tree that repeats its meshes past the budget (a face of a
// thousand corners placed a thousand times is a million corners).
template <typename Visit>
std::string ForEachPlacedMesh(const aiScene& scene, Visit visit) {
  if (scene.mRootNode == nullptr) {
    for (unsigned i = 0; i < scene.mNumMeshes; ++i) {
      if (scene.mMeshes[i] != nullptr) visit(*scene.mMeshes[i], aiMatrix4x4(), std::string());
    }
    return {};
  }
  const size_t stored = StoredFaces(scene);
  const size_t budget = PlacedBudget(stored, kPlacedFaceFloor, kPlacedFaceCap);
  std::vector<size_t> corners(scene.mNumMeshes, 0);
  size_t stored_corners = 0;
  for (unsigned i = 0; i < scene.mNumMeshes; ++i) {
    const aiMesh* m = scene.mMeshes[i];
    if (m == nullptr || m->mFaces == nullptr) continue;
    for (unsigned f = 0; f < m->mNumFaces; ++f) corners[i] += m->mFaces[f].mNumIndices;
    stored_corners += corners[i];
  }
  const size_t corner_budget = PlacedBudget(stored_corners, 3 * kPlacedFaceFloor, 3 * kPlacedFaceCap);
  size_t placed = 0;
  size_t placed_corners = 0;
  std::vector<std::pair<const aiNode*, aiMatrix4x4>> stack{
      {scene.mRootNode, scene.mRootNode->mTransformation}};
  for (size_t visited = 0; !stack.empty() && visited < kNodeLimit; ++visited) {
    auto [node, transform] = stack.back();
    stack.pop_back();
    for (unsigned i = 0; i < node->mNumMeshes; ++i) {
      if (node->mMeshes[i] >= scene.mNumMeshes || scene.mMeshes[node->mMeshes[i]] == nullptr) continue;
      const aiMesh& mesh = *scene.mMeshes[node->mMeshes[i]];
      placed += mesh.mNumFaces;
      placed_corners += corners[node->mMeshes[i]];
      if (placed > budget) return std::string(kTooManyPlaced) + std::to_string(budget) + " faces";
      if (placed_corners > corner_budget)
        return std::string(kTooManyPlaced) + std::to_string(corner_budget) + " corners";
      visit(mesh, transform, std::string(node->mName.C_Str()));
    }
    // Children pushed last first, so that they come out in their order.
    for (unsigned c = node->mNumChildren; c-- > 0;) {
      const aiNode* child = node->mChildren[c];
      if (child != nullptr) stack.push_back({child, transform * child->mTransformation});
    }
  }
  return {};
}

// A scene the library could not read: an allocation that failed is the
// child's memory limit met; anything else is said in the program's words.
ImportReply SceneRefused(const Assimp::Importer& importer) {
  if (SaysAllocationFailed(importer.GetErrorString())) throw std::bad_alloc();
  ImportReply reply;
  reply.error = kNotAModel;
  return reply;
}

// The library's debug messages are where some failed allocations show: watched
// in the child.
void WatchAllocations() {
  aiEnableVerboseLogging(AI_TRUE);
  static const aiLogStream watch{WatchLog, nullptr};
  aiAttachLogStream(&watch);
}

// After a read in the child: an allocation that failed while the read gave
// nothing is the memory limit met, whatever the reader made of it.
void ThrowWhenAllocationFailed(const ImportReply& reply) {
  const bool nothing =
      !reply.error.empty() || (reply.into_store ? reply.faces_read == 0 : FaceCount(reply.model) == 0);
  if (g_allocation_failed && nothing) throw std::bad_alloc();
}

// A file the library reads, the model or a file beside it (materials, buffers, textures):
// opened once without waiting and read only when it is a regular file, so that a named pipe
// or a device among them is refused at once instead of holding the import.
class RegularFileStream : public Assimp::IOStream {
 public:
  RegularFileStream(std::FILE* file, size_t size) : file_(file), size_(size) {}
  ~RegularFileStream() override { std::fclose(file_); }
  RegularFileStream(const RegularFileStream&) = delete;
  RegularFileStream& operator=(const RegularFileStream&) = delete;
  size_t Read(void* buffer, size_t size, size_t count) override {
    return std::fread(buffer, size, count, file_);
  }
  size_t Write(const void*, size_t, size_t) override { return 0; }
  aiReturn Seek(size_t offset, aiOrigin origin) override {
    const int whence = origin == aiOrigin_SET ? SEEK_SET : origin == aiOrigin_CUR ? SEEK_CUR : SEEK_END;
    return std::fseek(file_, static_cast<long>(offset), whence) == 0 ? aiReturn_SUCCESS : aiReturn_FAILURE;
  }
  size_t Tell() const override { return static_cast<size_t>(std::max(std::ftell(file_), 0L)); }
  size_t FileSize() const override { return size_; }
  void Flush() override {}

 private:
  std::FILE* file_;
  size_t size_;
};

class RegularFilesOnly : public Assimp::DefaultIOSystem {
 public:
  bool Exists(const char* file) const override {
    struct stat st {};
    return file != nullptr && ::stat(file, &st) == 0 && S_ISREG(st.st_mode);
  }
  Assimp::IOStream* Open(const char* file, const char* mode) override {
    if (file == nullptr || (mode != nullptr && std::strpbrk(mode, "wa+") != nullptr)) return nullptr;
    const int fd = ::open(file, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    std::FILE* f = nullptr;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) f = ::fdopen(fd, "rb");
    if (f == nullptr) {
      ::close(fd);
      return nullptr;
    }
    return new RegularFileStream(f, static_cast<size_t>(st.st_size));
  }
  void Close(Assimp::IOStream* stream) override { delete stream; }
};

void ReadRegularFilesOnly(Assimp::Importer& importer) {
  importer.SetIOHandler(new RegularFilesOnly());
}

bool g_obj_reader = true;

// An OBJ file that the OBJ reader takes (see obj_reader.h); false leaves it to the library.
bool ReadObjScene(const std::string& path, ObjScene& scene) {
  return g_obj_reader && FileExtension(path) == ".obj" && ReadObjFile(path, scene);
}

ImportReply ObjModel(const ObjScene& scene) {
  ImportReply reply;
  if (scene.cloud) reply.info.points += scene.positions.size();
  for (const ObjMesh& m : scene.meshes) AddMesh(ObjReaderMesh(scene, m), m.node, reply.model, reply.info);
  return reply;
}

ImportReply ReadScene(Assimp::Importer& importer, const std::string& path) {
  if (ObjScene obj; ReadObjScene(path, obj)) return ObjModel(obj);
  ImportReply reply;
  ReadRegularFilesOnly(importer);
  const aiScene* scene = importer.ReadFile(path, 0);
  if (scene == nullptr) return SceneRefused(importer);
  reply.model.z_up = ZUp(*scene, path);
  std::string refused =
      ForEachPlacedMesh(*scene, [&reply](const aiMesh& m, const aiMatrix4x4& t, const std::string& name) {
        AddMesh(LibraryMesh(m, t), name, reply.model, reply.info);
      });
  if (!refused.empty()) {
    reply = {};
    reply.error = std::move(refused);
  }
  return reply;
}

// The whole conversion for the store: weld, fit, pair and simplify.
// for_each(weld) calls weld(mesh, node name) for each placed mesh and gives
// why the meshes are refused, if they are; free gives the reader's copy of
// the scene back once it is welded.
template <typename ForEach, typename Free>
ImportReply StoreReply(bool z_up, const StoreOptions& options, ForEach for_each, Free free) {
  ImportReply reply;
  WeldedRead read;
  std::string refused = for_each([&](const auto& mesh, const std::string& name) {
    WeldMeshOf(mesh, name, options.objects, read, reply.info);
  });
  free();
  if (!refused.empty()) {
    reply = {};
    reply.error = std::move(refused);
    return reply;
  }
  reply.into_store = true;
  reply.meshes_read = read.meshes_read;
  reply.faces_read = read.faces_read;
  if (read.faces_read == 0) return reply;
  reply.store = IntoStore(std::move(read.meshes), read.faces_read, read.left_out, z_up, options);
  return reply;
}

template <typename Free>
ImportReply ReadStoreScene(const aiScene& scene, const std::string& path, const StoreOptions& options,
                           Free free) {
  return StoreReply(
      ZUp(scene, path), options,
      [&scene](auto weld) {
        return ForEachPlacedMesh(scene, [&](const aiMesh& m, const aiMatrix4x4& t, const std::string& name) {
          weld(LibraryMesh(m, t), name);
        });
      },
      free);
}

ImportReply ObjStore(ObjScene& scene, const StoreOptions& options) {
  const size_t cloud = scene.cloud ? scene.positions.size() : 0;
  ImportReply reply = StoreReply(
      false, options,
      [&scene](auto weld) {
        for (const ObjMesh& m : scene.meshes) weld(ObjReaderMesh(scene, m), m.node);
        return std::string();
      },
      [&scene] { scene = {}; });
  reply.info.points += cloud;
  return reply;
}

// What the child runs for the store, so that the limits hold for all of the
// work and the reply is small.
ImportReply ReadStoreInChild(const std::string& path, const StoreOptions& options) {
  StoreOptions o = options;
  o.stage = [](const char* stage) { AnnounceImportStage(stage); };
  if (ObjScene obj; ReadObjScene(path, obj)) return ObjStore(obj, o);
  WatchAllocations();
  auto* importer = new Assimp::Importer();
  ReadRegularFilesOnly(*importer);
  const aiScene* scene = importer->ReadFile(path, 0);
  if (scene == nullptr) return SceneRefused(*importer);
  // The library's copy goes before the simplifier takes its room.
  ImportReply reply = ReadStoreScene(*scene, path, o, [importer] { importer->FreeScene(); });
  ThrowWhenAllocationFailed(reply);
  return reply;
}

// What the child runs for an export.
ImportReply ReadFormatInChild(const std::string& path, const std::string& format, bool z_up, bool turn) {
  WatchAllocations();
  auto* importer = new Assimp::Importer();
  ImportReply reply = ReadScene(*importer, path);
  ThrowWhenAllocationFailed(reply);
  if (!reply.error.empty()) return reply;
  importer->FreeScene();
  reply.exported = true;
  reply.meshes_read = reply.model.meshes.size();
  reply.faces_read = FaceCount(reply.model);
  if (reply.faces_read > 0) {
    if (turn) TurnToFileAxes(reply.model, z_up);
    // A crash from here on is the writer's, not the file's.
    AnnounceImportStage("writing");
    reply.export_error = EncodeAsset(reply.model, format, reply.file);
  }
  reply.model = {};
  return reply;
}

// What the child runs: its importer and scene are left to the child's end, which
// gives their memory back at once.  An allocation that failed inside the
// library is the child's memory limit met.
ImportReply ReadInChild(const std::string& path) {
  WatchAllocations();
  auto* importer = new Assimp::Importer();
  ImportReply reply = ReadScene(*importer, path);
  ThrowWhenAllocationFailed(reply);
  return reply;
}

// What the child runs for an encoding: the model it was given, in the format.
ImportReply EncodeInChild(const MeshModel& model, const std::string& format) {
  ImportReply reply;
  reply.exported = true;
  reply.meshes_read = model.meshes.size();
  reply.faces_read = FaceCount(model);
  AnnounceImportStage("writing");
  reply.export_error = EncodeAsset(model, format, reply.file);
  return reply;
}

}  // namespace

ImportReply RunStoreRequest(const ImportRequest& request) {
  return ReadStoreInChild(request.path, request.store);
}

ImportReply RunImportRequest(const ImportRequest& request) {
  switch (request.work) {
    case ImportWork::kStore:
      return RunStoreRequest(request);
    case ImportWork::kFormat:
      return ReadFormatInChild(request.path, request.format, request.z_up, request.turn);
    case ImportWork::kEncode:
      return EncodeInChild(request.model, request.format);
    case ImportWork::kRead:
      break;
  }
  return ReadInChild(request.path);
}

void UseObjReader(bool on) {
  g_obj_reader = on;
}

ImportReply ReadAssetInProcess(const std::string& path) {
  Assimp::Importer importer;
  // The reply holds copies, so it stays valid after the importer and its scene are gone.
  return ReadScene(importer, path);
}

ImportReply ReadAssetIntoStoreInProcess(const std::string& path, const StoreOptions& options) {
  if (ObjScene obj; ReadObjScene(path, obj)) return ObjStore(obj, options);
  Assimp::Importer importer;
  ReadRegularFilesOnly(importer);
  const aiScene* scene = importer.ReadFile(path, 0);
  if (scene == nullptr) return SceneRefused(importer);
  return ReadStoreScene(*scene, path, options, [&importer] { importer.FreeScene(); });
}

std::string EncodeAsset(const MeshModel& model, const std::string& format, Bytes& out) {
  out.clear();
  const bool stl = format == "stl" || format == "stlb";
  auto scene = std::make_unique<aiScene>();
  scene->mNumMaterials = 1;
  scene->mMaterials = new aiMaterial* [1] { new aiMaterial() };
  scene->mRootNode = new aiNode("root");
  std::vector<aiMesh*> meshes;
  for (const Mesh& m : model.meshes) {
    if (m.faces.empty()) continue;
    if (stl) {
      std::vector<Vec3> vertices, normals;
      std::vector<std::vector<uint32_t>> faces;
      AsTriangles(m, vertices, faces, normals);
      meshes.push_back(NewMesh(ExportName(m.name), vertices, faces, &normals));
    } else {
      Mesh own = WithOwnCorners(m);
      meshes.push_back(NewMesh(ExportName(m.name), own.vertices, own.faces, nullptr));
    }
  }
  if (meshes.empty()) return "there are no faces to write";
  scene->mNumMeshes = static_cast<unsigned>(meshes.size());
  scene->mMeshes = new aiMesh*[meshes.size()];
  aiNode* root = scene->mRootNode;
  root->mNumChildren = scene->mNumMeshes;
  root->mChildren = new aiNode*[meshes.size()];
  for (unsigned i = 0; i < scene->mNumMeshes; ++i) {
    scene->mMeshes[i] = meshes[i];
    auto* node = new aiNode(meshes[i]->mName.C_Str());
    node->mParent = root;
    node->mNumMeshes = 1;
    node->mMeshes = new unsigned[1]{i};
    root->mChildren[i] = node;
  }

  Assimp::Exporter exporter;
  const aiExportDataBlob* blob = exporter.ExportToBlob(scene.get(), format);
  // The library's words stay unseen here too.
  if (blob == nullptr) return "the library could not write the model in this format";
  if (blob->next != nullptr) return "this format writes more than one file";
  if (blob->size == 0 || blob->data == nullptr) return "the library wrote nothing in this format";
  const auto* data = static_cast<const uint8_t*>(blob->data);
  out.assign(data, data + blob->size);
  return {};
}

}  // namespace orb
