// ParseMainFile on any bytes: it succeeds exactly when the file holds its count
// of points, and encoding what it read gives the file back.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "model/main_file.h"

namespace {

bool SamePoints(const std::vector<orb::FilePoint>& a, const std::vector<orb::FilePoint>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const orb::FilePoint& p, const orb::FilePoint& q) {
                      return p.x == q.x && p.y == q.y && p.z == q.z;
                    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const orb::Bytes bytes(data, data + size);
  const orb::MainFileData parsed = orb::ParseMainFile(bytes);
  if (size < 2) {
    FUZZ_CHECK(!parsed.error.empty());
    return 0;
  }
  const int16_t n = orb::Get16(bytes, 0);
  const size_t points = n > 0 ? static_cast<size_t>(n) : 0;
  const size_t length = 2 + 6 * points;
  FUZZ_CHECK(parsed.error.empty() == (size >= length));
  if (!parsed.error.empty()) return 0;

  FUZZ_CHECK(parsed.count == n);
  FUZZ_CHECK(parsed.points.size() == points);
  const orb::Bytes encoded = orb::EncodeMainFile(parsed.points);
  FUZZ_CHECK(encoded.size() == length);
  if (n >= 0) {
    FUZZ_CHECK(std::equal(encoded.begin(), encoded.end(), bytes.begin()));
  } else {
    // A count below zero holds no points; they are written back as a count of 0.
    FUZZ_CHECK(encoded == orb::Bytes({0, 0}));
  }
  const orb::MainFileData again = orb::ParseMainFile(encoded);
  FUZZ_CHECK(again.error.empty());
  FUZZ_CHECK(again.count == static_cast<int16_t>(points));
  FUZZ_CHECK(SamePoints(again.points, parsed.points));
  return 0;
}
