// ParseImportReply on any bytes: what it takes has faces of three or four
// corners within their mesh and finite coordinates, its texts are printable,
// and encoding it gives the bytes back; what it refuses leaves nothing.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "convert/import_reply.h"
#include "fuzz_check.h"
#include "services/terminal_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  orb::ImportReply reply;
  const std::string error = orb::ParseImportReply(data, size, reply);
  if (!error.empty()) {
    FUZZ_CHECK(reply.error.empty() && reply.model.meshes.empty());
    return 0;
  }
  auto printable = [](const std::string& s) {
    return !orb::HasUnsafeText(s) && s.size() <= orb::kReplyTextLimit;
  };
  FUZZ_CHECK(printable(reply.error));
  FUZZ_CHECK(reply.error.empty() || reply.model.meshes.empty());
  for (const orb::Mesh& m : reply.model.meshes) {
    FUZZ_CHECK(printable(m.name));
    for (const orb::Vec3& v : m.vertices)
      FUZZ_CHECK(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
    for (const auto& f : m.faces) {
      FUZZ_CHECK(f.size() == 3 || f.size() == 4);
      for (uint32_t c : f) FUZZ_CHECK(c < m.vertices.size());
    }
  }
  FUZZ_CHECK(printable(reply.store.error));
  FUZZ_CHECK(!reply.into_store || reply.model.meshes.empty());
  for (const orb::StoreObject& o : reply.store.objects) FUZZ_CHECK(printable(o.name));
  const orb::Bytes again = orb::EncodeImportReply(reply);
  FUZZ_CHECK(again.size() == size);
  FUZZ_CHECK(std::equal(again.begin(), again.end(), data));
  return 0;
}
