// What a save is about to replace: a file that does not read as a model of this
// program is replaced only when the user says so.
#pragma once

#include <string>

#include "model/file_io.h"

namespace orb {

// True when `path` names a file (through links) that a save would replace and that
// cannot be read, is larger than `largest` bytes or does not read as a model by
// `reads_as_model`; false for a name with no file behind it, the standard output,
// a folder, a device or a pipe (nothing of them is read).
bool ReplacesOtherFile(const std::string& path, bool (*reads_as_model)(const Bytes&), size_t largest);

// "NAME is not a model of this program: replace it? (y/n)"
std::string ReplaceQuestion(const std::string& name);

// The answer that replaces the file.
inline constexpr int kReplaceAnswer = 'y';

}  // namespace orb
