// Reading and writing of the model files.  Reads take exactly the bytes asked
// for, in order, and never more; every file the program writes goes through
// WriteFileAtomically.  An empty name means the standard input or output of the
// process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orb {

using Bytes = std::vector<uint8_t>;

// Bytes read in order.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Appends exactly n bytes to out and gives true, or appends what there was and
  // gives false: at the end of the data (error() empty) or on a failed read.
  virtual bool Read(size_t n, Bytes& out) = 0;
  const std::string& error() const { return error_; }
  size_t taken() const { return taken_; }

 protected:
  std::string error_;
  size_t taken_ = 0;
};

class MemorySource : public ByteSource {
 public:
  explicit MemorySource(const Bytes& bytes) : bytes_(bytes) {}
  bool Read(size_t n, Bytes& out) override;

 private:
  const Bytes& bytes_;
};

// The path a name leads to with its symbolic links followed; the last target
// need not exist.  Empty and *error set when a link cannot be read.
std::string FollowLinks(std::string path, std::string* error);

// Why FileSource refuses what is neither a regular file nor a folder.
inline constexpr char kNotRegularFile[] = "it is not a regular file";

// A file opened for reading, or the standard input for the empty name (read
// through the platform, so that a window stays live while it waits).  Opened once,
// without waiting, and refused unless it is a regular file: a pipe, a device or a
// socket gives "it is not a regular file" at once.
class FileSource : public ByteSource {
 public:
  explicit FileSource(const std::string& name);
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  // Empty when the file is open, else why it is not.  The standard input that
  // is at its end before anything was read counts as not open.
  const std::string& open_error() const { return open_error_; }
  bool Read(size_t n, Bytes& out) override;

 private:
  int fd_ = -1;
  bool standard_input_ = false;
  std::string open_error_;
};

struct SaveResult {
  // What a failed save left: the old file as it was; the new file in its place
  // but perhaps not on the disk; or no file to speak of (a stream, a device).
  enum class Left { OldFile, NewFileUnflushed, NoFile };
  std::string error;  // the system's reason; empty when the file is saved
  Left left = Left::OldFile;
  bool ok() const { return error.empty(); }
};

// Writes the file whole or not at all: into a new file with a short name of its
// own beside the old one (beside the file a symbolic link leads to, the link
// staying a link), flushed to the disk, then renamed over the old one, whose
// permissions it takes; the folder is flushed after.  A failed write leaves the
// old file as it was and no other file.  Names that are neither files nor
// folders (devices, pipes) are written in place.  The empty name writes the
// standard output.  A file-size limit or a closed pipe fails the write instead
// of ending the program.
SaveResult WriteFileAtomically(const std::string& name, const Bytes& data);

// A file name as messages show it; the empty name stands for a standard stream.
inline std::string ShownName(const std::string& name, const char* stream) {
  return name.empty() ? std::string("(standard ") + stream + ")" : name;
}

// The message of a failed save: what failed, why, and what is on the disk.
std::vector<std::string> SaveFailureLines(const std::string& name, const SaveResult& result);

// Lines longer than `width` split at blanks into pieces of at most `width`
// characters; a word longer than a line is cut where the line ends.
std::vector<std::string> FitLines(const std::vector<std::string>& lines, size_t width);

// Little-endian 16-bit values.
inline void Put16(Bytes& b, int v) {
  b.push_back(static_cast<uint8_t>(v & 0xFF));
  b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}
inline int16_t Get16(const Bytes& b, size_t offset) {
  return static_cast<int16_t>(static_cast<uint16_t>(b[offset] | (b[offset + 1] << 8)));
}

}  // namespace orb
