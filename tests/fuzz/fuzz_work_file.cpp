// DecodeWorkFile on any bytes: a copy it takes encodes back to exactly the same
// bytes and holds values the program can hold; one it refuses leaves the work it
// was given as it was.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "session/work_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const orb::Bytes bytes(data, data + size);
  orb::WorkCopy copy;
  copy.written = -7;
  copy.main_file_path = "/untouched";
  const std::string error = orb::DecodeWorkFile(bytes, copy);
  if (!error.empty()) {
    FUZZ_CHECK(copy.written == -7 && copy.main_file_path == "/untouched");
    FUZZ_CHECK(copy.work == orb::WorkState{});
    return 0;
  }
  FUZZ_CHECK(size <= orb::kWorkFileMaxBytes);
  FUZZ_CHECK(orb::EncodeWorkFile(copy) == bytes);
  const orb::SceneState& s = copy.work.scene;
  FUZZ_CHECK(s.PointCount >= 1 && s.PointCount <= orb::kMaxPoints + 1);
  for (int k = 1; k <= copy.work.objects.ObjectCount; ++k) {
    const int start = copy.work.objects.ObjectStart[static_cast<size_t>(k)];
    FUZZ_CHECK(start >= 1 && start <= s.PointCount);
  }
  FUZZ_CHECK(s.MainFileName.size() <= orb::kMainFileNameCapacity);
  return 0;
}
