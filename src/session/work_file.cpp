#include "session/work_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "platform/crc32.h"

namespace orb {

namespace {

// The header: magic, version, payload length; the CRC-32 of header and payload follows the payload.
constexpr size_t kHeaderBytes = sizeof kWorkFileMagic + 4 + 4;
constexpr size_t kTrailerBytes = 4;

// std::bit_cast, which not every library of the page's compiler has.
template <typename To, typename From>
To BitCast(const From& from) {
  static_assert(sizeof(To) == sizeof(From));
  To to;
  std::memcpy(&to, &from, sizeof to);
  return to;
}

void Put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t Get32At(const Bytes& b, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t{b[at + static_cast<size_t>(i)]} << (8 * i);
  return v;
}

// Little-endian, in the order the fields are visited.
class Writer {
 public:
  explicit Writer(Bytes& out) : out_(out) {}
  template <typename T>
  void Value(const T& v) {
    using U = std::make_unsigned_t<
        std::conditional_t<std::is_same_v<T, float>, int32_t,
                           std::conditional_t<std::is_same_v<T, double>, int64_t,
                                              std::conditional_t<std::is_same_v<T, bool>, uint8_t, T>>>>;
    U u;
    if constexpr (std::is_same_v<T, bool>)
      u = v ? 1 : 0;
    else
      u = BitCast<U>(v);
    for (size_t i = 0; i < sizeof u; ++i) out_.push_back(static_cast<uint8_t>(u >> (8 * i)));
  }
  // The reader's room is the writer's: a longer text is cut to it, so that every copy reads back.
  void Text(const std::string& s, size_t room) {
    const size_t n = std::min(s.size(), room);
    Put32(out_, static_cast<uint32_t>(n));
    out_.insert(out_.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n));
  }

 private:
  Bytes& out_;
};

// Reads what the writer wrote; a short payload, a bool other than 0 or 1, a non-finite
// real or a text longer than its room sets the error, after which nothing more is read.
class Reader {
 public:
  Reader(const Bytes& in, size_t begin, size_t end) : in_(in), at_(begin), end_(end) {}
  template <typename T>
  void Value(T& v) {
    using U = std::make_unsigned_t<
        std::conditional_t<std::is_same_v<T, float>, int32_t,
                           std::conditional_t<std::is_same_v<T, double>, int64_t,
                                              std::conditional_t<std::is_same_v<T, bool>, uint8_t, T>>>>;
    if (!Take(sizeof(U))) return;
    U u = 0;
    for (size_t i = 0; i < sizeof u; ++i) u = static_cast<U>(u | U{in_[at_ + i]} << (8 * i));
    at_ += sizeof u;
    if constexpr (std::is_same_v<T, bool>) {
      if (u > 1) Fail("a switch is neither on nor off");
      v = u == 1;
    } else {
      v = BitCast<T>(u);
      if constexpr (std::is_floating_point_v<T>) {
        if (!std::isfinite(v)) Fail("a real number is not finite");
      }
    }
  }
  void Text(std::string& s, size_t room) {
    uint32_t n = 0;
    Value(n);
    if (!error.empty()) return;
    if (n > room) return Fail("a name is longer than its room");
    if (!Take(n)) return;
    s.assign(in_.begin() + static_cast<std::ptrdiff_t>(at_),
             in_.begin() + static_cast<std::ptrdiff_t>(at_ + n));
    at_ += n;
  }
  void Fail(const char* why) {
    if (error.empty()) error = why;
  }
  bool AtEnd() const { return at_ == end_; }
  std::string error;

 private:
  bool Take(size_t n) {
    if (!error.empty()) return false;
    if (end_ - at_ < n) {
      Fail("the copy ends early");
      return false;
    }
    return true;
  }
  const Bytes& in_;
  size_t at_;
  size_t end_;
};

template <typename IO, typename A>
void Array(IO& io, A& a) {
  for (auto& v : a) io.Value(v);
}

#if defined(__x86_64__) && defined(__GLIBCXX__)
// A field added to the work must be added to Fields below too.
static_assert(sizeof(WorkState) == 55992, "WorkState changed: the copy's Fields must follow it");
#endif

// Every field of the copy, in the order of the file.  The readings of the keyboard and the
// mouse are not part of the work.
template <typename IO, typename C>
void Fields(IO& io, C& c) {
  io.Value(c.written);
  auto& s = c.work.scene;
  Array(io, s.PointX);
  Array(io, s.PointY);
  Array(io, s.PointZ);
  Array(io, s.PointRadius);
  Array(io, s.PointAngle);
  for (auto* v : {&s.PointCount, &s.Perspective, &s.HorizonY, &s.VerticalX, &s.MoveStep}) io.Value(*v);
  io.Value(s.RotationStep);
  for (auto* v : {&s.AxleX, &s.AxleY, &s.AxleZ, &s.ActiveAxle, &s.MouseRotSpeed, &s.DrawColor, &s.MoveDX,
                  &s.MoveDY, &s.MoveDZ})
    io.Value(*v);
  for (auto* v : {&s.ObjectMode, &s.TexturesOn, &s.MenuVisible, &s.UseCurrentAxle, &s.MoveAxleWithModel,
                  &s.MouseOn, &s.UseConfigFile, &s.PointsMoved})
    io.Value(*v);
  Array(io, s.QuadX);
  Array(io, s.QuadY);
  // Any name the program holds: a path too, as the command line or a drop may give it.
  io.Text(s.MainFileName, kWorkFileMaxPath);
  io.Value(s.DataDirDrive);
  io.Text(s.DataDirPath, kPathCapacity);

  auto& t = c.work.objects;
  Array(io, t.ObjectStart);
  io.Value(t.ObjectCount);
  io.Value(t.CurrentObject);
  Array(io, t.AxisXOn);
  Array(io, t.AxisYOn);
  Array(io, t.AxisZOn);
  Array(io, t.AxisPosX);
  Array(io, t.AxisPosY);
  Array(io, t.AxisPosZ);
  Array(io, t.MaxPlusRotation);
  Array(io, t.MaxMinusRotation);
  Array(io, t.CurrentRotation);
  Array(io, t.CurrentAxis);

  auto& a = c.work.axle;
  for (auto* v : {&a.RotationPlane, &a.PivotA, &a.PivotB}) io.Value(*v);

  auto& m = c.work.main_file;
  io.Value(m.AppendStart);
  io.Text(m.Path, kWorkFileMaxPath);
  io.Text(m.PathName, kWorkFileMaxPath);
  io.Text(m.DemoModel, kWorkFileMaxPath);
  io.Text(m.DemoName, kWorkFileMaxPath);

  auto& p = c.work.profile;
  for (auto* v : {&p.ProfileCount, &p.ProfileSegment, &p.ProfileScale}) io.Value(*v);
  Array(io, p.ProfileX);
  Array(io, p.ProfileY);
  Array(io, p.ProfileHeight);
  Array(io, p.ProfileBase);
  io.Text(p.MakerFileName, kPathCapacity);

  io.Value(c.work.CommandListSelection);

  io.Text(c.main_file_path, kWorkFileMaxPath);
}

// The values the rest of the program counts on: the model within the store, the objects
// within the model, the axle plane one of the four.
const char* OutOfRange(const WorkCopy& c) {
  const SceneState& s = c.work.scene;
  if (s.PointCount < 1 || s.PointCount > kMaxPoints + 1) return "the point count is out of range";
  const ObjectTable& t = c.work.objects;
  for (int k = 1; k <= kMaxObjects + 1; ++k) {
    const int start = t.ObjectStart[static_cast<size_t>(k)];
    if (k <= t.ObjectCount ? start < 1 || start > s.PointCount : start > kMaxPoints + 1)
      return "an object starts outside the model";
  }
  if (t.CurrentObject > t.ObjectCount) return "the current object is not one of the objects";
  if (c.work.axle.RotationPlane < 0 || c.work.axle.RotationPlane > 3) return "the axle plane is out of range";
  if (c.work.main_file.AppendStart < 0 || c.work.main_file.AppendStart > kMaxPoints + 1)
    return "the append slot is out of range";
  if (!c.main_file_path.empty() && c.main_file_path[0] != '/') return "the main file's path is not absolute";
  return nullptr;
}

}  // namespace

Bytes EncodeWorkFile(const WorkCopy& copy) {
  Bytes out(kWorkFileMagic, kWorkFileMagic + sizeof kWorkFileMagic);
  Put32(out, kWorkFileVersion);
  Put32(out, 0);  // the payload length, below
  Writer w(out);
  Fields(w, copy);
  const size_t payload = out.size() - kHeaderBytes;
  for (int i = 0; i < 4; ++i)
    out[sizeof kWorkFileMagic + 4 + static_cast<size_t>(i)] = static_cast<uint8_t>(payload >> (8 * i));
  Put32(out, Crc32(out.data(), out.size()));
  return out;
}

std::string DecodeWorkFile(const Bytes& bytes, WorkCopy& out) {
  if (bytes.size() > kWorkFileMaxBytes) return "the copy is too large";
  if (bytes.size() < kHeaderBytes + kTrailerBytes ||
      std::memcmp(bytes.data(), kWorkFileMagic, sizeof kWorkFileMagic) != 0)
    return "not a copy of unsaved work";
  const uint32_t version = Get32At(bytes, sizeof kWorkFileMagic);
  if (version != kWorkFileVersion)
    return "a copy of version " + std::to_string(version) + ", not " + std::to_string(kWorkFileVersion);
  const uint32_t payload = Get32At(bytes, sizeof kWorkFileMagic + 4);
  if (payload != bytes.size() - kHeaderBytes - kTrailerBytes) return "the copy is not whole";
  const size_t end = kHeaderBytes + payload;
  if (Crc32(bytes.data(), end) != Get32At(bytes, end))
    return "the copy is damaged (its checksum does not match)";
  WorkCopy read;
  Reader r(bytes, kHeaderBytes, end);
  Fields(r, read);
  if (r.error.empty() && !r.AtEnd()) r.Fail("the copy holds more than its fields");
  if (!r.error.empty()) return r.error;
  if (const char* why = OutOfRange(read)) return why;
  out = std::move(read);
  return {};
}

}  // namespace orb
