// The copy of unsaved work as a file of the program's own: everything undo
// restores, the main file's absolute path and the time it was written, in a
// versioned layout closed by a CRC-32.  Read as untrusted: a copy that is not
// whole, not of this version or holds values the program cannot hold is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "model/file_io.h"
#include "session/undo_history.h"

namespace orb {

inline constexpr char kWorkFileMagic[8] = {'O', 'R', 'B', 'W', 'O', 'R', 'K', '\x1a'};
inline constexpr uint32_t kWorkFileVersion = 1;
// No copy is larger; a file that is refused unread.
inline constexpr size_t kWorkFileMaxBytes = 1u << 20;
// The longest path a copy holds.
inline constexpr size_t kWorkFileMaxPath = 4096;

struct WorkCopy {
  WorkState work;
  std::string main_file_path;  // where the main file is saved, absolute
  int64_t written = 0;         // seconds since 1970
};

Bytes EncodeWorkFile(const WorkCopy& copy);

// Empty when the bytes are a whole copy; else why not, and `out` is as it was.
std::string DecodeWorkFile(const Bytes& bytes, WorkCopy& out);

}  // namespace orb
