// ReadObjectsFile on any bytes: it succeeds exactly when the counts are in
// range, the file is long enough for them and every object starts within the
// points; it reads no further than what the counts announce; encoding what it
// read gives the file back, less the bytes it drops.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "core/scene_store.h"
#include "fuzz_check.h"
#include "model/objects_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const orb::Bytes bytes(data, data + size);
  orb::MemorySource in(bytes);
  const orb::ObjectsFileData parsed = orb::ReadObjectsFile(in);

  bool whole = size >= 4;
  int p = 0;
  size_t c = 0;
  size_t length = 0;
  if (whole) {
    p = orb::Get16(bytes, 0);
    c = static_cast<uint16_t>(orb::Get16(bytes, 2)) & 0xFFu;
    whole = p >= 1 && p <= orb::kMaxPoints + 1;
  }
  if (whole) {
    length = 4 + 10 * c + 6 * static_cast<size_t>(p - 1);
    whole = size >= length;
  }
  for (size_t o = 0; whole && o < c; ++o) {
    const int start = static_cast<uint16_t>(orb::Get16(bytes, 4 + 2 * o));
    whole = start >= 1 && start <= p;
  }
  FUZZ_CHECK(parsed.error.empty() == whole);
  // The two counts, then all they announce when the point count is 1 or more.
  size_t announced = 4;
  if (size >= 4 && orb::Get16(bytes, 0) >= 1)
    announced += 10 * (static_cast<uint16_t>(orb::Get16(bytes, 2)) & 0xFFu) +
                 6 * static_cast<size_t>(orb::Get16(bytes, 0) - 1);
  FUZZ_CHECK(in.taken() == std::min(size, announced));
  if (!whole) return 0;

  FUZZ_CHECK(parsed.point_count == p);
  FUZZ_CHECK(parsed.point_count >= 1 && parsed.point_count <= orb::kMaxPoints + 1);
  FUZZ_CHECK(parsed.objects.size() == c);
  for (const orb::StoredObject& o : parsed.objects) FUZZ_CHECK(o.start >= 1 && o.start <= parsed.point_count);
  FUZZ_CHECK(parsed.points.size() == static_cast<size_t>(p - 1));

  // Only the low bytes of the object count and of each axis are kept, so those
  // high bytes come back as 0; with a count below 256 and axes below 256 the
  // encoding is the file's first `length` bytes exactly.
  orb::Bytes expected(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
  expected[3] = 0;
  for (size_t o = 0; o < c; ++o) expected[4 + 2 * c + 8 * o + 7] = 0;
  FUZZ_CHECK(orb::EncodeObjectsFile(parsed.point_count, parsed.objects, parsed.points) == expected);
  return 0;
}
