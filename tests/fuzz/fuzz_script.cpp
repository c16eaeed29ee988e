// ParseScript on any text: it never fails other than by a "line N: ..." error,
// and the keys of a script it reads, written back as `keys` lines (the undo and
// redo keys as `undo` and `redo` lines), read as the same key codes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "machine/keys.h"
#include "platform/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const orb::ScriptParse parsed = orb::ParseScript(text);
  if (!parsed.error.empty()) {
    FUZZ_CHECK(parsed.error.starts_with("line "));
    return 0;
  }

  std::vector<int> keys;
  for (const orb::ScriptEvent& e : parsed.events) {
    if (e.kind != orb::ScriptEvent::Kind::Key) continue;
    // A key is one byte, or one of the undo and redo keys; EscapeKey writes no more than a byte.
    FUZZ_CHECK((e.a >= 0 && e.a <= 255) || orb::IsHistoryKey(e.a));
    keys.push_back(e.a);
  }

  constexpr size_t kKeysPerLine = 40;
  std::string written, line;
  size_t on_line = 0;
  const auto end_line = [&] {
    if (on_line > 0) written += "keys " + line + "\n";
    line.clear();
    on_line = 0;
  };
  for (const int key : keys) {
    if (orb::IsHistoryKey(key)) {
      end_line();
      written += key == orb::kKeyUndo ? "undo\n" : "redo\n";
      continue;
    }
    line += orb::EscapeKey(key);
    if (++on_line == kKeysPerLine) end_line();
  }
  end_line();
  const orb::ScriptParse again = orb::ParseScript(written);
  FUZZ_CHECK(again.error.empty());
  FUZZ_CHECK(again.events.size() == keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    FUZZ_CHECK(again.events[i].kind == orb::ScriptEvent::Kind::Key);
    FUZZ_CHECK(again.events[i].a == keys[i]);
  }
  return 0;
}
