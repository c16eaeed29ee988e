/*
 * Turns an ImportReply into bytes and back, for the exchange between the program and its importer.
 * WriteImportReply sends the magic, a kind byte and the body of that kind through Writer, which
 * passes them to a sink in pieces; ParseImportReply reads the same fields in the same order
 * through Reader. Each count is compared with the bytes left before room is made for it. The two
 * directions must change together, and numbers are in the machine's own byte order, as both ends
 * run on one machine.
 */
#include "convert/import_reply.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "services/terminal_text.h"

namespace orb {

namespace {

// "ORB" and the form's number, then the kind: a model, an error, or a model
// made ready for the store.
constexpr uint8_t kMagic[4] = {'O', 'R', 'B', 1};
constexpr uint8_t kModel = 0;
constexpr uint8_t kError = 1;
constexpr uint8_t kStore = 2;
constexpr uint8_t kExported = 3;

// The text with each control character and each byte that begins no valid
// UTF-8 sequence as the given character; the rest as it is.
std::string SafeText(std::string_view text, char control) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t length = 0;
    // Takes the shortest slice of 1 to 4 bytes that passes, so a two-byte character is accepted on
    // the second try. When none passes, a single byte is replaced, which keeps the text at its
    // length.
    for (size_t n = 1; n <= 4 && i + n <= text.size() && length == 0; ++n) {
      if (!HasUnsafeText(text.substr(i, n))) length = n;
    }
    if (length == 0) {
      out += control;
      ++i;
    } else {
      out.append(text.substr(i, length));
      i += length;
    }
  }
  return out;
}

// Gathers the bytes in pieces of 1 MiB and hands each full piece to the sink.  The piece is
// not filled first: a small reply touches only the pages it uses.
class Writer {
 public:
  explicit Writer(const ReplySink& sink) : sink_(sink), buffer_(new uint8_t[kPiece]) {}
  void Raw(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    while (n > 0) {
      if (used_ == kPiece) Flush();
      // An item may be split between pieces: with 10 bytes free, a vertex of 12 goes as 10 and 2.
      const size_t k = std::min(n, kPiece - used_);
      std::memcpy(buffer_.get() + used_, b, k);
      used_ += k;
      b += k;
      n -= k;
    }
  }
  void U8(uint8_t v) { Raw(&v, 1); }
  void U32(uint32_t v) { Raw(&v, sizeof v); }
  void U64(uint64_t v) { Raw(&v, sizeof v); }
  void Point(FilePoint p) {
    const int16_t c[3] = {p.x, p.y, p.z};
    Raw(c, sizeof c);
  }
  void Text(const std::string& s, char control) {
    // Cut before it is cleaned: a character split by the cut has its leftover bytes replaced, and
    // as cleaning keeps the length, the text stays within the limit that Reader::Text enforces.
    const std::string t = SafeText(s.substr(0, kReplyTextLimit), control);
    U32(static_cast<uint32_t>(t.size()));
    Raw(t.data(), t.size());
  }
  // The last, partly filled piece leaves only through this call and no destructor makes it, so
  // each path of WriteImportReply must end with it.
  void Flush() {
    if (used_ > 0) sink_(buffer_.get(), used_);
    used_ = 0;
  }

 private:
  static constexpr size_t kPiece = size_t{1} << 20;
  // Held by reference, so the sink must outlive the Writer.
  const ReplySink& sink_;
  std::unique_ptr<uint8_t[]> buffer_;
  size_t used_ = 0;
};

// Walks over bytes it does not own, which must outlive it. A Raw that does not fit returns false
// and moves nothing, so the position never passes the end.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : p_(data), left_(size) {}
  size_t left() const { return left_; }
  bool Raw(void* out, size_t n) {
    if (n > left_) return false;
    std::memcpy(out, p_, n);
    p_ += n;
    left_ -= n;
    return true;
  }
  bool U8(uint8_t& v) { return Raw(&v, 1); }
  bool U32(uint32_t& v) { return Raw(&v, sizeof v); }
  bool U64(uint64_t& v) { return Raw(&v, sizeof v); }
  bool Point(FilePoint& p) {
    int16_t c[3];
    if (!Raw(c, sizeof c)) return false;
    p = {c[0], c[1], c[2]};
    return true;
  }
  // A text of printable characters, at most kReplyTextLimit long.
  bool Text(std::string& s) {
    uint32_t n = 0;
    if (!U32(n) || n > kReplyTextLimit || n > left_) return false;
    s.assign(reinterpret_cast<const char*>(p_), n);
    p_ += n;
    left_ -= n;
    // The bad text is left in s; ParseImportReply empties the whole reply on any error.
    return !HasUnsafeText(s);
  }

 private:
  const uint8_t* p_;
  size_t left_;
};

constexpr size_t kVertexBytes = 3 * sizeof(float);
// The count of corners and three indices, 13 bytes: with 130 bytes left, a count of more than 10
// faces cannot be true.
constexpr size_t kSmallestFace = 1 + 3 * sizeof(uint32_t);

// What a face takes in memory: its vector and the block of its corners.
constexpr size_t kFaceMemory = sizeof(std::vector<uint32_t>) + 32;

// Takes n things of the given size from the memory left; false when they do not fit.
bool Take(size_t n, size_t each, size_t& memory) {
  // Divides because n * each could overflow; a refusal leaves the memory as it was.
  if (n > memory / each) return false;
  memory -= n * each;
  return true;
}

std::string ParseMesh(Reader& in, Mesh& m, size_t& memory) {
  if (!in.Text(m.name)) return "a mesh name is cut or holds control characters";
  uint32_t vertices = 0;
  if (!in.U32(vertices) || vertices > in.left() / kVertexBytes) return "a vertex count runs past the end";
  if (!Take(vertices, sizeof(Vec3), memory)) return kReplyTooLarge;
  m.vertices.resize(vertices);
  for (Vec3& v : m.vertices) {
    float c[3] = {};
    // The result needs no check, since the count was already held against the bytes left.
    in.Raw(c, sizeof c);
    if (!std::isfinite(c[0]) || !std::isfinite(c[1]) || !std::isfinite(c[2]))
      return "a coordinate is not finite";
    v = {c[0], c[1], c[2]};
  }
  uint32_t faces = 0;
  if (!in.U32(faces) || faces > in.left() / kSmallestFace) return "a face count runs past the end";
  // Counted apart from the bytes received, because a face of 13 bytes in the reply takes several
  // times that as a vector with its own block.
  if (!Take(faces, kFaceMemory, memory)) return kReplyTooLarge;
  m.faces.resize(faces);
  for (auto& f : m.faces) {
    uint8_t corners = 0;
    if (!in.U8(corners) || (corners != 3 && corners != 4)) return "a face has neither three nor four corners";
    uint32_t idx[4];
    // The count check assumed three corners a face, so a face of four can still run past the end.
    if (!in.Raw(idx, corners * sizeof(uint32_t))) return "a face is cut";
    for (uint8_t k = 0; k < corners; ++k) {
      // Later code can then index the vertices without a check; a mesh with no vertices can have
      // no faces.
      if (idx[k] >= vertices) return "a corner index is out of range";
    }
    f.assign(idx, idx + corners);
  }
  return {};
}

constexpr size_t kPointBytes = 3 * sizeof(int16_t);

// The counts of the read that a store's and an exported file's replies begin with.
void WriteReadCounts(const ImportReply& reply, Writer& w) {
  // ParseReadCounts fills its array in this order, so a count added or moved here must be there
  // too.
  for (uint64_t v :
       {reply.info.split, reply.info.lines, reply.info.points, reply.meshes_read, reply.faces_read})
    w.U64(v);
}

bool ParseReadCounts(Reader& in, ImportReply& reply) {
  uint64_t v[5];
  for (uint64_t& x : v) {
    if (!in.U64(x)) return false;
  }
  reply.info = {v[0], v[1], v[2]};
  reply.meshes_read = v[3];
  reply.faces_read = v[4];
  return true;
}

void WriteStore(const ImportReply& reply, Writer& w) {
  const StoreModel& s = reply.store;
  w.U8(kStore);
  WriteReadCounts(reply, w);
  // ParseStore assigns these by position, v[0] to v[4].
  for (uint64_t v : {s.faces_before, s.quads_kept, s.paired, s.single, s.left_out}) w.U64(v);
  w.U8(s.simplified ? 1 : 0);
  w.Text(s.error, ' ');
  w.U32(static_cast<uint32_t>(s.objects.size()));
  for (const StoreObject& o : s.objects) {
    w.Text(o.name, '_');
    w.Point(o.axle);
    w.U32(static_cast<uint32_t>(o.points.size()));
    for (const FilePoint& p : o.points) w.Point(p);
  }
}

std::string ParseStore(Reader& in, ImportReply& reply) {
  StoreModel& s = reply.store;
  if (!ParseReadCounts(in, reply)) return "its head is cut";
  uint64_t v[5];
  for (uint64_t& x : v) {
    if (!in.U64(x)) return "its head is cut";
  }
  s.faces_before = v[0];
  s.quads_kept = v[1];
  s.paired = v[2];
  s.single = v[3];
  s.left_out = v[4];
  uint8_t simplified = 0;
  if (!in.U8(simplified) || simplified > 1) return "its head is wrong";
  s.simplified = simplified == 1;
  if (!in.Text(s.error)) return "its error is cut or holds control characters";
  uint32_t objects = 0;
  // The smallest object is 14 bytes: an empty name's length, the axle of three 16-bit numbers and
  // the point count. With 140 bytes left, 11 objects are refused.
  if (!in.U32(objects) || objects > in.left() / (2 * sizeof(uint32_t) + kPointBytes))
    return "its object count runs past the end";
  s.objects.resize(objects);
  for (StoreObject& o : s.objects) {
    uint32_t points = 0;
    if (!in.Text(o.name)) return "an object name is cut or holds control characters";
    if (!in.Point(o.axle) || !in.U32(points) || points > in.left() / kPointBytes)
      return "a point count runs past the end";
    o.points.resize(points);
    for (FilePoint& p : o.points) in.Point(p);
  }
  // Set only when all of it was read, as the mark by which the caller knows the kind.
  reply.into_store = true;
  return {};
}

void WriteExported(const ImportReply& reply, Writer& w) {
  w.U8(kExported);
  WriteReadCounts(reply, w);
  w.Text(reply.export_error, ' ');
  w.U64(reply.file.size());
  w.Raw(reply.file.data(), reply.file.size());
}

std::string ParseExported(Reader& in, ImportReply& reply) {
  if (!ParseReadCounts(in, reply)) return "its head is cut";
  if (!in.Text(reply.export_error)) return "its error is cut or holds control characters";
  uint64_t size = 0;
  if (!in.U64(size) || size > in.left()) return "its file runs past the end";
  reply.file.resize(size);
  // An empty vector may give a null pointer, which memcpy must not be handed even for 0 bytes.
  if (size > 0) in.Raw(reply.file.data(), size);
  reply.exported = true;
  return {};
}

}  // namespace

void WriteImportReply(const ImportReply& reply, const ReplySink& sink) {
  Writer w(sink);
  w.Raw(kMagic, sizeof kMagic);
  // An error wins over anything else in the reply, then the store, then the exported file; the
  // plain model is what remains.
  if (!reply.error.empty()) {
    w.U8(kError);
    w.Text(reply.error, ' ');
    w.Flush();
    return;
  }
  if (reply.into_store) {
    WriteStore(reply, w);
    w.Flush();
    return;
  }
  if (reply.exported) {
    WriteExported(reply, w);
    w.Flush();
    return;
  }
  w.U8(kModel);
  // One byte for two flags; when both are set, screen_axes wins and z_up is not sent.
  w.U8(reply.model.screen_axes ? 1 : reply.model.z_up ? 2 : 0);
  w.U64(reply.info.split);
  w.U64(reply.info.lines);
  w.U64(reply.info.points);
  w.U32(static_cast<uint32_t>(reply.model.meshes.size()));
  for (const Mesh& m : reply.model.meshes) {
    w.Text(m.name, '_');
    w.U32(static_cast<uint32_t>(m.vertices.size()));
    for (const Vec3& v : m.vertices) {
      const float c[3] = {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
      w.Raw(c, sizeof c);
    }
    w.U32(static_cast<uint32_t>(m.faces.size()));
    for (const auto& f : m.faces) {
      if (f.size() > 4) {  // refused by the reader
        // Only the count goes out, and ParseMesh stops there before it looks for corners. The cap
        // matters: 259 cut to one byte would be 3 and pass for a triangle.
        w.U8(static_cast<uint8_t>(std::min<size_t>(f.size(), 255)));
        continue;
      }
      uint8_t face[1 + 4 * sizeof(uint32_t)];
      face[0] = static_cast<uint8_t>(f.size());
      // The buffer holds four corners at most, which the test above ensures. Faces of fewer than
      // three are sent as they are and refused by ParseMesh.
      std::memcpy(face + 1, f.data(), f.size() * sizeof(uint32_t));
      w.Raw(face, 1 + f.size() * sizeof(uint32_t));
    }
  }
  w.Flush();
}

Bytes EncodeImportReply(const ImportReply& reply) {
  Bytes out;
  WriteImportReply(reply, [&out](const uint8_t* p, size_t n) { out.insert(out.end(), p, p + n); });
  return out;
}

std::string ParseImportReply(const uint8_t* data, size_t size, ImportReply& reply, size_t memory_limit) {
  reply = {};
  Reader in(data, size);
  uint8_t magic[sizeof kMagic];
  if (!in.Raw(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof magic) != 0)
    return "it does not start as a reply";
  uint8_t kind = 0;
  if (!in.U8(kind)) return "it is cut after its start";
  std::string error;
  if (kind == kError) {
    if (!in.Text(reply.error) || reply.error.empty()) error = "its error is cut or holds control characters";
  } else if (kind == kModel) {
    uint8_t axes = 0;
    uint64_t counts[3];
    uint32_t meshes = 0;
    if (!in.U8(axes) || axes > 2 || !in.U64(counts[0]) || !in.U64(counts[1]) || !in.U64(counts[2]) ||
        !in.U32(meshes)) {
      error = "its head is cut or wrong";
    } else if (meshes > in.left() / 12) {
      // The smallest mesh is 12 bytes: the length of an empty name, no vertices and no faces, 4
      // bytes each.
      error = "its mesh count runs past the end";
    } else if (size_t memory = memory_limit; !Take(meshes, sizeof(Mesh), memory)) {
      error = kReplyTooLarge;
    } else {
      reply.model.screen_axes = axes == 1;
      reply.model.z_up = axes == 2;
      reply.info = {counts[0], counts[1], counts[2]};
      reply.model.meshes.resize(meshes);
      for (Mesh& m : reply.model.meshes) {
        error = ParseMesh(in, m, memory);
        if (!error.empty()) break;
      }
    }
  } else if (kind == kStore) {
    error = ParseStore(in, reply);
  } else if (kind == kExported) {
    error = ParseExported(in, reply);
  } else {
    error = "it is of an unknown kind";
  }
  // A reply must be used up exactly; leftover bytes mean that the two sides disagree on its
  // layout.
  if (error.empty() && in.left() != 0) error = "bytes follow its end";
  // Drops what was filled before the error, so a caller never sees part of a model.
  if (!error.empty()) reply = {};
  return error;
}

}  // namespace orb
