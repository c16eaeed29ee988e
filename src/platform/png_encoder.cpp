/*
 * Builds a complete paletted PNG in memory. EncodePalettedPng lays the picture out as rows with a
 * filter byte in front, has Deflate compress them, and wraps the result in chunks that each carry
 * their own length and CRC. Deflate looks for repeats and sends literals and matches through
 * Symbol and Match to a BitWriter, which packs the bits into bytes.
 */
#include "platform/png_encoder.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "platform/crc32.h"

namespace orb {

namespace {

// The checksum that closes a zlib stream. Reducing at each step keeps both sums below 65521, so
// they fit in 16 bits each; the single byte 97 gives a = 98 and b = 98, hence 0x00620062.
uint32_t Adler32(const std::vector<uint8_t>& data) {
  uint32_t a = 1, b = 0;
  for (uint8_t v : data) {
    a = (a + v) % 65521;
    b = (b + a) % 65521;
  }
  return b << 16 | a;
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// The length counts the data alone, while the CRC covers type and data but not the length. An
// empty chunk such as IEND is still given a length of 0 and a CRC of its type.
void Chunk(std::vector<uint8_t>& out, std::string_view type, const std::vector<uint8_t>& data) {
  Put32(out, static_cast<uint32_t>(data.size()));
  const size_t start = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  Put32(out, Crc32(out.data() + start, out.size() - start));
}

// Deflate bits, least significant first.
class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
  void Bits(uint32_t value, int count) {
    for (int i = 0; i < count; ++i) Bit((value >> i) & 1);
  }
  // A Huffman code goes out most significant bit first.
  void Code(uint32_t code, int length) {
    for (int i = length - 1; i >= 0; --i) Bit((code >> i) & 1);
  }
  // Pads an unfinished byte with zero bits; on a byte boundary it adds nothing, so a second call
  // does no harm.
  void Flush() {
    if (used_ > 0) out_.push_back(byte_);
    byte_ = 0;
    used_ = 0;
  }

 private:
  void Bit(uint32_t b) {
    byte_ = static_cast<uint8_t>(byte_ | (b << used_));
    if (++used_ == 8) Flush();
  }
  std::vector<uint8_t>& out_;
  uint8_t byte_ = 0;
  int used_ = 0;
};

// The fixed Huffman code of a literal/length symbol.
void Symbol(BitWriter& bits, int s) {
  const auto u = static_cast<uint32_t>(s);
  if (s < 144)
    bits.Code(0x30 + u, 8);
  else if (s < 256)
    bits.Code(0x190 + u - 144, 9);
  else if (s < 280)
    bits.Code(u - 256, 7);
  else
    bits.Code(0xC0 + u - 280, 8);
}

// The shortest length of each length symbol from 257 up; the table below gives the number of extra
// bits that select a length above it.
constexpr std::array<int, 29> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                             31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<int, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                              2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<int, 30> kDistBase = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                           33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                           1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr int kMinMatch = 3;
constexpr int kMaxMatch = 258;

// Needs a length of 3 to 258 and a distance of 1 to 32768. Length 100 falls under base 99, so it
// goes out as symbol 279 and the value 1 in four extra bits. Distance 641, the row above in a
// picture 640 wide, falls under base 513: code 18, then 128 in eight extra bits.
void Match(BitWriter& bits, int length, int distance) {
  int l = static_cast<int>(kLengthBase.size()) - 1;
  while (kLengthBase[static_cast<size_t>(l)] > length) --l;
  Symbol(bits, 257 + l);
  bits.Bits(static_cast<uint32_t>(length - kLengthBase[static_cast<size_t>(l)]),
            kLengthExtra[static_cast<size_t>(l)]);
  int d = static_cast<int>(kDistBase.size()) - 1;
  while (kDistBase[static_cast<size_t>(d)] > distance) --d;
  bits.Code(static_cast<uint32_t>(d), 5);
  bits.Bits(static_cast<uint32_t>(distance - kDistBase[static_cast<size_t>(d)]), d < 4 ? 0 : d / 2 - 1);
}

// One fixed-Huffman block whose matches repeat the byte before or the row above:
// enough for pictures of flat colour.
std::vector<uint8_t> Deflate(const std::vector<uint8_t>& data, int row_bytes) {
  std::vector<uint8_t> out;
  BitWriter bits(out);
  bits.Bits(1, 1);  // the last block
  bits.Bits(1, 2);  // fixed codes
  const size_t n = data.size();
  // The match may run past its own start, because a decoder copies byte by byte: five equal bytes
  // become one literal and a match of length 4 at distance 1.
  auto run = [&](size_t at, size_t distance) {
    size_t len = 0;
    while (at + len < n && len < kMaxMatch && data[at + len] == data[at + len - distance]) ++len;
    return len;
  };
  for (size_t i = 0; i < n;) {
    size_t best = 0, distance = 0;
    for (size_t d : {size_t{1}, static_cast<size_t>(row_bytes)}) {
      // A distance greater than i would reach back before the first byte.
      if (d == 0 || d > i) continue;
      const size_t len = run(i, d);
      // A tie keeps distance 1, which is tried first and needs no extra bits.
      if (len > best) {
        best = len;
        distance = d;
      }
    }
    // Deflate has no symbol for a match shorter than three bytes, so those go out as literals.
    if (best >= kMinMatch) {
      Match(bits, static_cast<int>(best), static_cast<int>(distance));
      i += best;
    } else {
      Symbol(bits, data[i]);
      ++i;
    }
  }
  // Symbol 256 ends the block; without it a decoder would read on into the checksum.
  Symbol(bits, 256);
  bits.Flush();
  return out;
}

}  // namespace

std::vector<uint8_t> EncodePalettedPng(const uint8_t* pixels, int w, int h,
                                       const std::array<Rgb, 16>& palette) {
  const auto width = static_cast<size_t>(w);
  std::vector<uint8_t> raw;
  raw.reserve((width + 1) * static_cast<size_t>(h));
  for (int y = 0; y < h; ++y) {
    raw.push_back(0);  // filter: none
    const uint8_t* row = pixels + static_cast<size_t>(y) * width;
    for (size_t x = 0; x < width; ++x) raw.push_back(static_cast<uint8_t>(row[x] & 15));
  }

  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  Put32(header, static_cast<uint32_t>(w));
  Put32(header, static_cast<uint32_t>(h));
  header.insert(header.end(), {8, 3, 0, 0, 0});  // 8 bits, paletted, deflate, no filter choice, no interlace
  Chunk(png, "IHDR", header);
  std::vector<uint8_t> colours;
  for (const Rgb& c : palette) colours.insert(colours.end(), {c.r, c.g, c.b});
  Chunk(png, "PLTE", colours);
  // The zlib header: deflate with a 32K window. Its two bytes read as one number, 30721, must
  // divide by 31, and do so 991 times.
  std::vector<uint8_t> z = {0x78, 0x01};
  // A row is w + 1 bytes with its filter byte, so this distance points at the same column one row
  // up.
  const std::vector<uint8_t> deflated = Deflate(raw, w + 1);
  z.insert(z.end(), deflated.begin(), deflated.end());
  // Taken over the raw rows, not over the compressed bytes.
  Put32(z, Adler32(raw));
  Chunk(png, "IDAT", z);
  Chunk(png, "IEND", {});
  return png;
}

}  // namespace orb
