#include "convert/convert_assets.h"

#include <assimp/cimport.h>
#include <assimp/material.h>
#include <assimp/scene.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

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
constexpr const char* kNotAModel = "the file is damaged, or not a model of this kind";
constexpr std::string_view kTooManyPlaced = "its nodes repeat its meshes into more than ";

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

void AddMesh(const aiMesh& in, const aiMatrix4x4& transform, const std::string& node_name, MeshModel& model,
             AssetReadInfo& info) {
  if (in.mNumFaces == 0 || in.mFaces == nullptr) {
    info.points += in.mNumVertices;
    return;
  }
  Mesh m;
  m.name = in.mName.length > 0 ? in.mName.C_Str() : node_name;
  m.vertices.reserve(in.mNumVertices);
  for (unsigned i = 0; i < in.mNumVertices; ++i) {
    const aiVector3D v = transform * in.mVertices[i];
    m.vertices.push_back({static_cast<double>(v.x), static_cast<double>(v.y), static_cast<double>(v.z)});
  }
  for (unsigned f = 0; f < in.mNumFaces; ++f) {
    const aiFace& face = in.mFaces[f];
    if (face.mNumIndices < 3) {
      ++info.lines;
      continue;
    }
    if (face.mIndices == nullptr) continue;
    std::vector<uint32_t> corners(face.mIndices, face.mIndices + face.mNumIndices);
    // A damaged file can name corners the mesh does not have: such a face is left out.
    if (std::any_of(corners.begin(), corners.end(), [&in](uint32_t c) { return c >= in.mNumVertices; }))
      continue;
    if (corners.size() <= 4) {
      m.faces.push_back(std::move(corners));
      continue;
    }
    ++info.split;
    for (const auto& t : Triangulate(m.vertices, corners)) m.faces.push_back({t[0], t[1], t[2]});
  }
  if (!m.faces.empty()) model.meshes.push_back(std::move(m));
}

aiMesh* NewMesh(const std::string& name, const std::vector<Vec3>& vertices,
                const std::vector<std::vector<uint32_t>>& faces, const std::vector<Vec3>* normals) {
  auto* m = new aiMesh();
  m->mName = aiString(name);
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
    m->mPrimitiveTypes |= faces[f].size() == 3 ? aiPrimitiveType_TRIANGLE : aiPrimitiveType_POLYGON;
  }
  return m;
}

// STL keeps no shared vertices: each triangle gets its own three and its normal.
// A quad whose corners repeat is one triangle.
void AsTriangles(const Mesh& mesh, std::vector<Vec3>& vertices, std::vector<std::vector<uint32_t>>& faces,
                 std::vector<Vec3>& normals) {
  for (const auto& face : mesh.faces) {
    const std::vector<uint32_t> f = DistinctCorners(face);
    for (size_t k = 1; k + 1 < f.size(); ++k) {
      const Vec3 a = mesh.vertices[f[0]];
      const Vec3 b = mesh.vertices[f[k]];
      const Vec3 c = mesh.vertices[f[k + 1]];
      const Vec3 u{b.x - a.x, b.y - a.y, b.z - a.z};
      const Vec3 v{c.x - a.x, c.y - a.y, c.z - a.z};
      Vec3 n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
      const double len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
      if (len > 0) n = {n.x / len, n.y / len, n.z / len};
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
      if (std::find(f.begin(), f.begin() + static_cast<std::ptrdiff_t>(k), f[k]) ==
          f.begin() + static_cast<std::ptrdiff_t>(k))
        continue;
      out.vertices.push_back(out.vertices[f[k]]);
      f[k] = static_cast<uint32_t>(out.vertices.size() - 1);
    }
  }
  return out;
}

ImportReply ReadScene(Assimp::Importer& importer, const std::string& path) {
  ImportReply reply;
  MeshModel& model = reply.model;
  AssetReadInfo& info = reply.info;
  const aiScene* scene = importer.ReadFile(path, 0);
  if (scene == nullptr) {
    const std::string said = importer.GetErrorString();
    if (SaysAllocationFailed(said)) throw std::bad_alloc();
    reply.error = kNotAModel;
    return reply;
  }
  if (scene->mRootNode == nullptr) {
    for (unsigned i = 0; i < scene->mNumMeshes; ++i) {
      if (scene->mMeshes[i] != nullptr) AddMesh(*scene->mMeshes[i], aiMatrix4x4(), "", model, info);
    }
    return reply;
  }
  const size_t stored = StoredFaces(*scene);
  const size_t budget =
      std::max(stored, std::min(std::max(kPlacedFaceFactor * stored, kPlacedFaceFloor), kPlacedFaceCap));
  size_t placed = 0;
  std::vector<std::pair<const aiNode*, aiMatrix4x4>> stack{
      {scene->mRootNode, scene->mRootNode->mTransformation}};
  for (size_t visited = 0; !stack.empty() && visited < kNodeLimit; ++visited) {
    auto [node, transform] = stack.back();
    stack.pop_back();
    for (unsigned i = 0; i < node->mNumMeshes; ++i) {
      if (node->mMeshes[i] >= scene->mNumMeshes || scene->mMeshes[node->mMeshes[i]] == nullptr) continue;
      const aiMesh& mesh = *scene->mMeshes[node->mMeshes[i]];
      // Counted before the copy is made.
      placed += mesh.mNumFaces;
      if (placed > budget) {
        reply = {};
        reply.error = std::string(kTooManyPlaced) + std::to_string(budget) + " faces";
        return reply;
      }
      AddMesh(mesh, transform, node->mName.C_Str(), model, info);
    }
    // Children pushed last first, so that they come out in their order.
    for (unsigned c = node->mNumChildren; c-- > 0;) {
      const aiNode* child = node->mChildren[c];
      if (child != nullptr) stack.push_back({child, transform * child->mTransformation});
    }
  }
  return reply;
}

// What the child runs: its importer and scene are left to the child's end, which
// gives their memory back at once.  An allocation that failed inside the
// library is the child's memory limit met.
ImportReply ReadInChild(const std::string& path) {
  // The library's debug messages are where some failed allocations show.
  aiEnableVerboseLogging(AI_TRUE);
  const aiLogStream watch{WatchLog, nullptr};
  aiAttachLogStream(&watch);
  auto* importer = new Assimp::Importer();
  ImportReply reply = ReadScene(*importer, path);
  if (g_allocation_failed && (!reply.error.empty() || FaceCount(reply.model) == 0)) throw std::bad_alloc();
  return reply;
}

}  // namespace

bool CanReadAsset(const std::string& extension) {
  return !extension.empty() && Assimp::Importer().IsExtensionSupported(extension);
}

ImportReply ReadAssetInProcess(const std::string& path) {
  Assimp::Importer importer;
  return ReadScene(importer, path);
}

std::string CheckReadable(const std::string& path) {
  // Not blocking, so that a named pipe is refused instead of waited on.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  struct stat st {};
  const bool known = ::fstat(fd, &st) == 0;
  ::close(fd);
  if (known && S_ISDIR(st.st_mode)) return "it is a folder";
  if (!known || !S_ISREG(st.st_mode)) return "it is not a regular file";
  return "";
}

std::string ReadAssetFile(const std::string& path, MeshModel& model, AssetReadInfo& info,
                          const ImportLimits& limits) {
  model = {};
  info = {};
  if (std::string error = CheckReadable(path); !error.empty()) return error;
  ImportOutcome outcome = ImportInChild(path, limits, ReadInChild);
  if (!outcome.failure.empty()) {
    info.importer_failed = true;
    return outcome.failure;
  }
  // The program's own sentence: whatever else the child said stays unseen.
  if (!outcome.reply.error.empty()) {
    const std::string& said = outcome.reply.error;
    if (said.size() > kTooManyPlaced.size() && said.compare(0, kTooManyPlaced.size(), kTooManyPlaced) == 0 &&
        std::all_of(said.begin() + static_cast<long>(kTooManyPlaced.size()), said.end(),
                    [](char c) { return (c >= '0' && c <= '9') || c == ' ' || (c >= 'a' && c <= 'z'); }))
      return said;
    return kNotAModel;
  }
  model = std::move(outcome.reply.model);
  info = outcome.reply.info;
  return {};
}

std::string ExportFormatFor(const std::string& extension) {
  if (extension.size() < 2 || extension[0] != '.') return {};
  const std::string ext = extension.substr(1);
  if (ext == "obj") return "objnomtl";
  if (ext == "stl") return "stlb";
  Assimp::Exporter exporter;
  for (size_t i = 0; i < exporter.GetExportFormatCount(); ++i) {
    const aiExportFormatDesc* d = exporter.GetExportFormatDescription(i);
    // The 3MF writer puts its zip file on disk by itself instead of into memory.
    if (d != nullptr && ext == d->fileExtension && std::strcmp(d->id, "3mf") != 0) return d->id;
  }
  return {};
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
