// ReadMainFile on any bytes: it succeeds exactly when the count is 0 or more and
// the file holds that many points, it reads no further than those points, and
// encoding what it read gives the file back.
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
  orb::MemorySource in(bytes);
  const orb::MainFileData parsed = orb::ReadMainFile(in);
  if (size < 2) {
    FUZZ_CHECK(!parsed.error.empty() && !parsed.has_count);
    FUZZ_CHECK(in.taken() == size);
    return 0;
  }
  FUZZ_CHECK(parsed.has_count);
  const int16_t n = orb::Get16(bytes, 0);
  FUZZ_CHECK(parsed.count == n);
  if (n < 0) {
    FUZZ_CHECK(!parsed.error.empty() && parsed.points.empty());
    FUZZ_CHECK(in.taken() == 2);
    return 0;
  }
  const size_t length = 2 + 6 * static_cast<size_t>(n);
  FUZZ_CHECK(parsed.error.empty() == (size >= length));
  FUZZ_CHECK(in.taken() == std::min(size, length));
  if (!parsed.error.empty()) return 0;

  FUZZ_CHECK(parsed.points.size() == static_cast<size_t>(n));
  const orb::Bytes encoded = orb::EncodeMainFile(parsed.points);
  FUZZ_CHECK(encoded.size() == length);
  FUZZ_CHECK(std::equal(encoded.begin(), encoded.end(), bytes.begin()));
  const orb::MainFileData again = orb::ParseMainFile(encoded);
  FUZZ_CHECK(again.error.empty());
  FUZZ_CHECK(SamePoints(again.points, parsed.points));
  return 0;
}
