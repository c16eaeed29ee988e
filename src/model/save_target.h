// What a save is about to replace: a file that does not read as a model of this
// program is replaced only when the user says so, and only if it is still the file
// the question was about.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "model/file_io.h"

namespace orb {

// True when `path` names a file (through links) that a save would replace and that
// cannot be read, is larger than `largest` bytes or does not read as a model by
// `reads_as_model`, or a symbolic link that leads to no file (the save would make
// one where the link points); false for a name with no file behind it, the standard
// output, a folder, a device or a pipe (nothing of them is read).
bool ReplacesOtherFile(const std::string& path, bool (*reads_as_model)(const Bytes&), size_t largest);

// "NAME is not a model of this program: replace it? (y/n)", naming the file a link
// leads to: "l.3d (a link to other/victim.txt) is not ...", "l.3d is a link to
// gone.3d, which does not exist: make it? (y/n)".
std::string ReplaceQuestion(const std::string& name);

// The file a name leads to at one moment, to tell after a question whether it is still the same.
struct SaveTarget {
  std::string leads_to;  // the path with its links followed
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  int64_t modified_ns = 0;

  bool operator==(const SaveTarget&) const = default;
};

SaveTarget LookAtSaveTarget(const std::string& path);

// The answer that replaces the file.
inline constexpr int kReplaceAnswer = 'y';

// Said when the file changed while the question waited: nothing is written.
inline constexpr char kTargetChanged[] = "not saved: the file changed while the question waited";

}  // namespace orb
