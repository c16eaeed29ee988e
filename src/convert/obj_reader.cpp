#include "convert/obj_reader.h"

#include <assimp/fast_atof.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <istream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <streambuf>

#define TINYOBJLOADER_IMPLEMENTATION
#include <tiny_obj_loader.h>

namespace orb {

namespace {

// Smaller files the library refuses.
constexpr size_t kLibraryMinSize = 16;
// Most corners of one mesh the library takes.
constexpr size_t kLibraryMaxCorners = 0x7fffffff;
// Objects the node tree's walk takes (a node each, and the root).
constexpr size_t kMaxObjects = (size_t{1} << 20) - 1;
// The library's names for what the file leaves unnamed.
constexpr const char* kDefaultObject = "defaultobject";

// The library's number reader (its header's), without its own exception,
// which its shared library keeps to itself; the plain numbers given to it
// never raise one.
struct NotANumber {
  template <typename... T>
  explicit NotANumber(T&&...) {}
};

bool Blank(char c) {
  return c == ' ' || c == '\t';
}
bool Digit(char c) {
  return c >= '0' && c <= '9';
}

// A number both read alike: an optional '-', at most 15 digits, at most 15
// after a point, an exponent of at most two digits.
bool PlainNumber(const char* p, const char* e) {
  if (p < e && *p == '-') ++p;
  const char* digits = p;
  while (p < e && Digit(*p)) ++p;
  if (p == digits || p - digits > 15) return false;
  if (p < e && *p == '.') {
    const char* fraction = ++p;
    while (p < e && Digit(*p)) ++p;
    if (p - fraction > 15) return false;
  }
  if (p < e && (*p == 'e' || *p == 'E')) {
    ++p;
    if (p < e && (*p == '-' || *p == '+')) ++p;
    const char* exponent = p;
    while (p < e && Digit(*p)) ++p;
    if (p == exponent || p - exponent > 2) return false;
  }
  return p == e;
}

// An index both read alike: an optional '-', no leading zero, at most nine digits.
// A vertex's reference is v, v/t, v/t/n or v//n.
bool PlainIndex(const char*& p, const char* e, long& value) {
  const bool negative = p < e && *p == '-';
  if (negative) ++p;
  if (p == e || *p < '1' || *p > '9') return false;
  value = 0;
  for (int digits = 0; p < e && Digit(*p); ++digits) {
    if (digits == 9) return false;
    value = value * 10 + (*p++ - '0');
  }
  if (negative) value = -value;
  return true;
}

// The words of a line, one after another.
class Words {
 public:
  Words(const char* p, const char* e) : p_(p), e_(e) {}
  bool Next(const char*& b, const char*& e) {
    while (p_ < e_ && Blank(*p_)) ++p_;
    if (p_ == e_) return false;
    b = p_;
    while (p_ < e_ && !Blank(*p_)) ++p_;
    e = p_;
    return true;
  }

 private:
  const char* p_;
  const char* e_;
};

// What the look over the file found: its vertices, read by the library's
// number reader, so that each is the library's to the bit.
struct Look {
  std::string path;  // the OBJ file's, for its material libraries
  std::vector<std::array<float, 3>>* positions = nullptr;
  // The materials each material library line names, in their order.
  std::vector<std::vector<std::string>> libraries;
  size_t texture_coords = 0;
  long highest = 0;  // the highest vertex named by a positive index
};

// A line of `least` to `most` numbers, read into out when it is given.
bool Numbers(Words& words, size_t least, size_t most, float* out) {
  size_t n = 0;
  const char* b = nullptr;
  const char* e = nullptr;
  while (words.Next(b, e)) {
    if (n == most || !PlainNumber(b, e)) return false;
    if (out != nullptr) Assimp::fast_atoreal_move<float, NotANumber>(b, out[n], false);
    ++n;
  }
  return n >= least;
}

bool PlainFace(Words& words, Look& look) {
  const auto vertices = static_cast<long>(look.positions->size());
  const char* b = nullptr;
  const char* e = nullptr;
  size_t refs = 0;
  while (words.Next(b, e)) {
    long v = 0, t = 0, n = 0;
    if (!PlainIndex(b, e, v)) return false;
    if (b < e) {
      if (*b++ != '/' || b == e) return false;
      if (*b != '/') {
        // A texture index where the file has no texture coordinate yet reads otherwise.
        if (!PlainIndex(b, e, t) || look.texture_coords == 0) return false;
      }
      if (b < e) {
        if (*b++ != '/' || !PlainIndex(b, e, n) || b != e) return false;
      }
      if (b != e) return false;
    }
    if (v < 0 && vertices + v < 0) return false;
    look.highest = std::max(look.highest, v);
    ++refs;
  }
  return refs > 0;
}

// One name after the keyword and a single blank, to the end of the line.
bool PlainName(const char* p, const char* e, size_t keyword) {
  if (e - p <= static_cast<long>(keyword) + 1 || !Blank(p[keyword])) return false;
  return std::none_of(p + keyword + 1, e, Blank);
}

// No other line end, control or byte of another encoding; in an OBJ file no
// backslash either, which continues a line there (not in a material library).
bool PlainBytes(const char* p, const char* e, bool backslash = false) {
  return std::none_of(p, e, [backslash](char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u < 0x20 && u != '\t') || u > 0x7e || (u == '\\' && !backslash);
  });
}

bool Keyword(const char* p, const char* e, const char* word) {
  const size_t n = std::strlen(word);
  return static_cast<size_t>(e - p) > n && std::memcmp(p, word, n) == 0 && Blank(p[n]);
}

// Whether a material library names materials and gives their colours,
// numbers and maps in lines the library reads without fault; the materials
// it names go into names.
bool LookOverMaterials(const std::string& text, std::vector<std::string>& names) {
  static constexpr const char* kColours[] = {"Ka", "Kd", "Ks", "Ke", "Tf"};
  static constexpr const char* kNumbers[] = {"Ns", "Ni", "d", "Tr"};
  static constexpr const char* kMaps[] = {"map_Kd",   "map_Ka",   "map_Ks", "map_Ns", "map_d",
                                          "map_Bump", "map_bump", "bump",   "disp",   "refl"};
  const auto any = [](const char* p, const char* e, const auto& words) {
    return std::any_of(std::begin(words), std::end(words), [&](const char* w) { return Keyword(p, e, w); });
  };
  bool named = false;  // a material named before its properties, which the library needs
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    const char* e = nl == nullptr ? end : nl;
    const char* const line = p;
    p = nl == nullptr ? end : nl + 1;
    if (e > line && e[-1] == '\r') --e;
    if (!PlainBytes(line, e, true)) return false;
    if (std::all_of(line, e, Blank) || line[0] == '#') continue;
    if (Keyword(line, e, "newmtl")) {
      if (!PlainName(line, e, 6)) return false;
      names.emplace_back(line + 7, e);
      named = true;
      continue;
    }
    if (!named) return false;
    const char* word = line;
    while (word < e && !Blank(*word)) ++word;
    Words words(word, e);
    if (any(line, e, kColours)) {
      if (!Numbers(words, 3, 3, nullptr)) return false;
    } else if (any(line, e, kNumbers)) {
      if (!Numbers(words, 1, 1, nullptr)) return false;
    } else if (Keyword(line, e, "illum")) {
      const char* b = nullptr;
      const char* w = nullptr;
      if (!words.Next(b, w) || !std::all_of(b, w, Digit) || w - b > 2 || words.Next(b, w)) return false;
    } else if (any(line, e, kMaps)) {
      // One file name, no options.
      const char* b = nullptr;
      const char* w = nullptr;
      if (!words.Next(b, w) || *b == '-' || words.Next(b, w)) return false;
    } else {
      return false;
    }
  }
  return true;
}

// A material library line as the library takes it: the file named beside the
// model, or else the model's name ending in "mtl"; neither there, nothing.
// False when the name or the file is one the library reads its own way.
bool MaterialLibrary(const char* name, const char* e, Look& look) {
  const std::string file(name, e);
  const size_t slash = look.path.find_last_of('/');
  if (file.find('/') != std::string::npos || look.path.find('\\') != std::string::npos || slash == 0)
    return false;
  const std::string beside = slash == std::string::npos ? file : look.path.substr(0, slash + 1) + file;
  std::string text;
  std::vector<std::string> names;
  if (ReadRegularFile(beside, text) ||
      (look.path.size() >= 3 && ReadRegularFile(look.path.substr(0, look.path.size() - 3) + "mtl", text))) {
    if (!LookOverMaterials(text, names)) return false;
  }
  look.libraries.push_back(std::move(names));
  return true;
}

// Whether every line is one of the kinds both read alike; the vertices are
// read on the way.
bool LookOver(const std::string& text, Look& look) {
  if (text.size() < kLibraryMinSize) return false;
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    const char* e = nl == nullptr ? end : nl;
    const char* const next = nl == nullptr ? end : nl + 1;
    if (e > p && e[-1] == '\r') --e;
    const char* const line = p;
    p = next;
    // The data lines' words are checked as numbers and indices, which no
    // other byte passes; the other lines byte by byte.
    if (e - line >= 2 && Blank(line[1]) && (line[0] == 'v' || line[0] == 'f')) {
      Words words(line + 2, e);
      if (line[0] == 'f') {
        if (!PlainFace(words, look)) return false;
      } else {
        std::array<float, 3> v{};
        if (!Numbers(words, 3, 3, v.data())) return false;
        look.positions->push_back(v);
      }
      continue;
    }
    if (!PlainBytes(line, e)) return false;
    const char* first = line;
    while (first < e && Blank(*first)) ++first;
    if (first == e || (*first == '#' && first == line)) continue;
    if (first != line) return false;
    if (Keyword(line, e, "vt")) {
      Words words(line + 3, e);
      if (!Numbers(words, 2, 3, nullptr)) return false;
      ++look.texture_coords;
    } else if (Keyword(line, e, "vn")) {
      Words words(line + 3, e);
      if (!Numbers(words, 3, 3, nullptr)) return false;
    } else if (Keyword(line, e, "s")) {
      continue;
    } else if (line[0] == 'g' || line[0] == 'o') {
      if (!PlainName(line, e, 1)) return false;
    } else if (line[0] == 'u') {
      if (!Keyword(line, e, "usemtl") || !PlainName(line, e, 6)) return false;
    } else if (Keyword(line, e, "mtllib")) {
      if (!PlainName(line, e, 6) || !MaterialLibrary(line + 7, e, look)) return false;
    } else {
      return false;
    }
  }
  return look.highest <= static_cast<long>(look.positions->size());
}

// The library's parser's way with objects, groups and materials, followed
// event by event: a group is a new object; an object named before is taken
// up again, but faces go on into the mesh last made; a material other than
// the current mesh's starts a new mesh once that mesh has faces.
struct Builder {
  struct Object {
    std::string name;
    std::vector<uint32_t> meshes;
  };
  struct Mesh {
    std::string name;
    std::optional<std::string> material;
    std::vector<uint32_t> corners;
    std::vector<uint32_t> ends;
  };
  std::vector<Object> objects;
  std::vector<Mesh> meshes;
  long object = -1;
  long mesh = -1;
  std::optional<std::string> material;
  std::string group;
  long vertices = 0;  // the vertices read so far
  bool failed = false;

  void NewMesh(const std::string& name) {
    meshes.push_back({name, std::nullopt, {}, {}});
    mesh = static_cast<long>(meshes.size()) - 1;
    if (object >= 0) objects[static_cast<size_t>(object)].meshes.push_back(static_cast<uint32_t>(mesh));
  }
  void NewObject(const std::string& name) {
    objects.push_back({name, {}});
    object = static_cast<long>(objects.size()) - 1;
    NewMesh(name);
    if (material) meshes[static_cast<size_t>(mesh)].material = material;
  }
  void UseMaterial(const std::string& name) {
    if (material == name) return;
    material = name;
    known.insert(name);
    const bool fresh = mesh < 0 || (meshes[static_cast<size_t>(mesh)].material &&
                                    meshes[static_cast<size_t>(mesh)].material != name &&
                                    !meshes[static_cast<size_t>(mesh)].ends.empty());
    if (fresh) NewMesh(name);
    meshes[static_cast<size_t>(mesh)].material = name;
  }
  // The materials known: the library's default one, those of the material
  // libraries and those named by the file alone.
  std::set<std::string> known{"DefaultMaterial"};
  // A material library read: each material it names becomes the current one,
  // and one it names first also the current mesh's.
  std::vector<std::vector<std::string>> libraries;
  size_t library = 0;
  void MaterialLibrary() {
    if (library == libraries.size()) {
      failed = true;
      return;
    }
    for (const std::string& name : libraries[library]) {
      if (known.insert(name).second && mesh >= 0) meshes[static_cast<size_t>(mesh)].material = name;
      material = name;
    }
    ++library;
  }
  void Group(const std::string& name) {
    if (name == group) return;
    NewObject(name);
    group = name;
  }
  void ObjectNamed(const std::string& name) {
    for (size_t k = 0; k < objects.size(); ++k) {
      if (objects[k].name == name) {
        object = static_cast<long>(k);
        return;
      }
    }
    NewObject(name);
  }
  void Face(const tinyobj::index_t* indices, int n) {
    if (object < 0) NewObject(kDefaultObject);
    if (mesh < 0) NewMesh(kDefaultObject);
    Mesh& m = meshes[static_cast<size_t>(mesh)];
    for (int k = 0; k < n; ++k) {
      const long v = indices[k].vertex_index;
      const long at = v > 0 ? v - 1 : vertices + v;
      if (v == 0 || at < 0) {
        failed = true;
        return;
      }
      m.corners.push_back(static_cast<uint32_t>(at));
    }
    m.ends.push_back(static_cast<uint32_t>(m.corners.size()));
    if (m.corners.size() > kLibraryMaxCorners) failed = true;
  }
};

// Told of each material library line, in order; it reads nothing (the look
// over the file did), and says so, so that a library named again is told again.
class MaterialLines : public tinyobj::MaterialReader {
 public:
  explicit MaterialLines(Builder& builder) : builder_(builder) {}
  bool operator()(const std::string&, std::vector<tinyobj::material_t>*, std::map<std::string, int>*,
                  std::string*, std::string*) override {
    builder_.MaterialLibrary();
    return false;
  }

 private:
  Builder& builder_;
};

// The text as a stream for the reader, without a copy.
class TextBuffer : public std::streambuf {
 public:
  explicit TextBuffer(const std::string& text) {
    char* p = const_cast<char*>(text.data());
    setg(p, p, p + text.size());
  }
};

}  // namespace

bool ReadPlainObj(const std::string& text, const std::string& path, ObjScene& scene) {
  scene = {};
  Look look;
  look.path = path;
  look.positions = &scene.positions;
  if (!LookOver(text, look)) return false;

  Builder b;
  b.libraries = std::move(look.libraries);
  MaterialLines libraries(b);
  tinyobj::callback_t on;
  on.vertex_cb = [](void* self, tinyobj::real_t, tinyobj::real_t, tinyobj::real_t, tinyobj::real_t) {
    ++static_cast<Builder*>(self)->vertices;
  };
  on.index_cb = [](void* self, tinyobj::index_t* indices, int n) {
    static_cast<Builder*>(self)->Face(indices, n);
  };
  on.usemtl_cb = [](void* self, const char* name, int) { static_cast<Builder*>(self)->UseMaterial(name); };
  on.group_cb = [](void* self, const char** names, int n) {
    // A group line names one group here (the look saw to it).
    auto* builder = static_cast<Builder*>(self);
    if (n == 1) {
      builder->Group(names[0]);
    } else {
      builder->failed = true;
    }
  };
  on.object_cb = [](void* self, const char* name) { static_cast<Builder*>(self)->ObjectNamed(name); };
  TextBuffer buffer(text);
  std::istream in(&buffer);
  std::string warn, err;
  if (!tinyobj::LoadObjWithCallback(in, on, &b, &libraries, &warn, &err) || b.failed ||
      b.library != b.libraries.size() || b.vertices != static_cast<long>(scene.positions.size()) ||
      b.objects.size() > kMaxObjects)
    return false;

  if (b.objects.empty()) {
    scene.cloud = !scene.positions.empty();
    return true;
  }
  for (Builder::Object& o : b.objects) {
    for (uint32_t id : o.meshes) {
      Builder::Mesh& m = b.meshes[id];
      if (m.ends.empty()) continue;
      scene.meshes.push_back({std::move(m.name), o.name, std::move(m.corners), std::move(m.ends)});
    }
  }
  return true;
}

bool ReadObjFile(const std::string& path, ObjScene& scene) {
  std::string text;
  return ReadRegularFile(path, text) && ReadPlainObj(text, path, scene);
}

bool ReadRegularFile(const std::string& path, std::string& text) {
  text.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok) {
    text.resize(static_cast<size_t>(st.st_size));
    size_t at = 0;
    while (at < text.size()) {
      const ssize_t n = ::read(fd, text.data() + at, text.size() - at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      at += static_cast<size_t>(n);
    }
    text.resize(at);
  }
  ::close(fd);
  return ok;
}

}  // namespace orb
