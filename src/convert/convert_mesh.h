// Polygon meshes in and out of the point store: welding, triangles paired into
// quads, the fit to the screen and the simplification to the store's room.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/scene_store.h"
#include "model/main_file.h"

namespace orb {

struct Vec3 {
  double x = 0;
  double y = 0;
  double z = 0;
};

// A polygon mesh: each face lists its corners, indices into vertices.
struct Mesh {
  std::string name;
  std::vector<Vec3> vertices;
  std::vector<std::vector<uint32_t>> faces;
};

struct MeshModel {
  std::vector<Mesh> meshes;
  // The store's own axes: y grows downwards and z away from the viewer.
  bool screen_axes = false;
  // Otherwise the file's: y up and z towards the viewer, or with this z up and
  // y away from the viewer (STL, 3MF and the like).
  bool z_up = false;
};

size_t FaceCount(const MeshModel& model);

// A polygon of more than four corners as triangles: ears clipped in the plane
// that fits it best, a fan for what cannot be clipped.
std::vector<std::array<uint32_t, 3>> Triangulate(const std::vector<Vec3>& vertices,
                                                 const std::vector<uint32_t>& polygon);

// The face's corners without repeats, in order.
std::vector<uint32_t> DistinctCorners(const std::vector<uint32_t>& face);

// Corners at one position become one vertex; each face keeps its distinct
// corners in order, but for a face of four corners with three distinct, which
// keeps its four as they are (a store quad whose corners repeat); a face left
// with fewer than three distinct corners is dropped (counted), and a larger
// polygon is cut into triangles first.
Mesh WeldMesh(const Mesh& mesh, size_t* dropped = nullptr);

// The model turned into the axes of a file: y up and z towards the viewer, or
// z up and y away from the viewer with z_up; from the store's axes, the turn
// that the fitted import gives, undone.
void TurnToFileAxes(MeshModel& model, bool z_up = false);

// A mesh as the store takes it: corners welded by position, faces of three
// corners (the fourth kNoCorner) or of four.
inline constexpr uint32_t kNoCorner = std::numeric_limits<uint32_t>::max();
struct WeldedMesh {
  std::string name;
  std::vector<Vec3> vertices;
  std::vector<std::array<uint32_t, 4>> faces;
};

// Ids 0, 1, ... of distinct values that the caller keeps, found by their hashes
// in an open-addressing table.  Each slot keeps the low half of its value's
// hash beside the id: a probe passes other values without looking at them,
// and the table grows without hashing them again.
class IdTable {
 public:
  // Room for this many ids without growing.
  void Reserve(size_t count) {
    if (2 * (count + 1) > table_.size()) Grow(count);
  }

  // The id, among the `count` ones entered, that `same(id)` takes for the value
  // of this hash; else `count`, entered as the id of the value (the caller adds
  // it).
  template <typename Same>
  uint32_t Find(uint64_t hash, size_t count, Same same) {
    if (2 * (count + 1) > table_.size()) Grow(count);
    const size_t mask = table_.size() - 1;
    const auto tag = static_cast<uint32_t>(hash);
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
      Slot& slot = table_[at];
      if (slot.id == kNoCorner) {
        slot = {static_cast<uint32_t>(count), tag};
        return slot.id;
      }
      if (slot.tag == tag && same(slot.id)) return slot.id;
    }
  }

 private:
  struct Slot {
    uint32_t id = kNoCorner;
    uint32_t tag = 0;  // the low half of the hash, which holds every bit of a slot's number
  };
  void Grow(size_t count) {
    size_t size = std::max<size_t>(1024, 2 * table_.size());
    while (2 * (count + 1) > size) size *= 2;
    std::vector<Slot> old(size);
    old.swap(table_);
    for (const Slot& s : old) {
      if (s.id == kNoCorner) continue;
      size_t at = s.tag & (size - 1);
      while (table_[at].id != kNoCorner) at = (at + 1) & (size - 1);
      table_[at] = s;
    }
  }
  std::vector<Slot> table_;
};

// Welds faces into a mesh as they come, by a hash of the positions, with the
// rule of WeldMesh; vertices are numbered as they first appear.
class MeshWelder {
 public:
  // The vertices that out holds already are welded to as well.
  explicit MeshWelder(WeldedMesh& out);
  // The welded vertex at the finite position v.
  uint32_t Vertex(Vec3 v);
  // A face of welded vertices (at most four); false when it has fewer than
  // three distinct corners and is dropped.
  bool Face(const uint32_t* corners, size_t n);
  // Room for this many more faces and vertices (no more than the faces' four
  // corners each), so that they are not copied as they grow; at least doubled,
  // so that many small meshes cost no more.
  void Reserve(size_t faces, size_t vertices) {
    Room(out_.faces, faces);
    Room(out_.vertices, std::min(vertices, 4 * faces));
    table_.Reserve(out_.vertices.capacity());
  }

 private:
  // Of a large mesh, the vertex last found at each of this many hashes: a
  // corner is most often at a vertex of a face read shortly before (in an STL
  // file every triangle has corners of its own), found there without a look
  // into the table, which is far larger than the processor's caches.
  static constexpr size_t kRecent = size_t{1} << 14;
  template <typename T>
  static void Room(std::vector<T>& v, size_t more) {
    if (v.size() + more > v.capacity()) v.reserve(std::max(v.size() + more, 2 * v.capacity()));
  }
  WeldedMesh& out_;
  IdTable table_;
  std::vector<uint32_t> recent_;
};

// The centre the converted models stand around, and how far they reach.
inline constexpr FilePoint kFitCentre{320, 240, 12};
inline constexpr double kFitRadius = 150.0;
// Two triangles are paired when their planes meet at no more than this angle.
inline constexpr double kPairAngleDegrees = 20.0;

struct StoreOptions {
  bool objects = false;  // one object per mesh instead of one model
  bool fit = true;       // scale and centre; otherwise the coordinates stay as they are
  bool exact = false;    // refuse a model that needs more room instead of simplifying it
  int max_points = kMaxPoints;
  // A model of more triangles is simplified by the fast simplifier alone.
  size_t careful_up_to = SIZE_MAX;
  // Told each stage as it starts: "pairing", "simplifying".
  std::function<void(const char*)> stage;
};

struct StoreObject {
  std::string name;
  std::vector<FilePoint> points;  // four a quad
  FilePoint axle;                 // the centre of its bounding box
};

struct StoreModel {
  std::vector<StoreObject> objects;  // a single one unless StoreOptions::objects
  size_t faces_before = 0;           // faces of the model given
  size_t quads_kept = 0;             // faces of four corners (three of them may be distinct)
  size_t paired = 0;                 // quads made of two triangles
  size_t single = 0;                 // triangles whose fourth corner repeats the third
  size_t left_out = 0;               // faces with fewer than three distinct corners
  bool simplified = false;
  std::string error;  // empty when the model went in

  size_t Faces() const { return quads_kept + paired + single; }
  size_t Points() const { return 4 * Faces(); }
};

StoreModel IntoStore(const MeshModel& model, const StoreOptions& options);

// The same for meshes already welded: faces_before faces were read, left_out of
// them dropped in the weld; z_up tells the file's axes (see MeshModel).
StoreModel IntoStore(std::vector<WeldedMesh> meshes, size_t faces_before, size_t left_out, bool z_up,
                     const StoreOptions& options);

// The file forms of a store model: all points one after another, or the objects
// file with each object's first slot, its axle and axle direction.
Bytes EncodeStoreModel(const StoreModel& store, bool objects_file);

struct StoreFaces {
  MeshModel model;
  size_t quads = 0;
  size_t triangles = 0;  // quads whose corners repeat: kept as faces of their four corners
  size_t left_out = 0;   // quads with fewer than three distinct corners
  size_t loose = 0;      // points after the last whole quad
};

// The store's quads (four points from slot 1 on) as a mesh model in the store's
// axes.  starts: the objects' first slots (objects file); a quad belongs to the
// object that holds its first slot, and quads outside every object to a group
// "model".  Without objects everything is the group "model".
StoreFaces FromStore(const std::vector<FilePoint>& points, const std::vector<uint16_t>& starts = {});

}  // namespace orb
