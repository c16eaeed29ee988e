// Whole-file reads and atomic writes of the model files.  An empty name means
// the standard input or output of the process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orb {

using Bytes = std::vector<uint8_t>;

// Reads the whole file (opened for reading only).  Empty error on success.
std::string ReadWholeFile(const std::string& name, Bytes& out);

// Writes the file beside the old one and renames it over it, so that a failed
// write leaves the old file as it was.  Empty error on success.
std::string WriteFileAtomically(const std::string& name, const Bytes& data);

// A file name as messages show it; the empty name stands for a standard stream.
inline std::string ShownName(const std::string& name, const char* stream) {
  return name.empty() ? std::string("(standard ") + stream + ")" : name;
}

// Little-endian 16-bit values.
inline void Put16(Bytes& b, int v) {
  b.push_back(static_cast<uint8_t>(v & 0xFF));
  b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}
inline int16_t Get16(const Bytes& b, size_t offset) {
  return static_cast<int16_t>(static_cast<uint16_t>(b[offset] | (b[offset + 1] << 8)));
}

}  // namespace orb
