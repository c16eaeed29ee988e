// CRC-32 with the polynomial of zlib, PNG and zip files.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orb {

// The CRC of the bytes; `crc` is the CRC of what came before them, so that a
// CRC can be taken piece by piece.
uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0);

}  // namespace orb
