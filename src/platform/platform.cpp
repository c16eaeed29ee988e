#include "platform/platform.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace orb {

namespace {
Platform* g_platform = nullptr;
}

Platform& Sys() {
  return *g_platform;
}
void SetSys(Platform* platform) {
  g_platform = platform;
}

std::optional<std::string> Platform::TakeDroppedFile() {
  PumpInput();
  if (drops_.empty()) return std::nullopt;
  std::string path = std::move(drops_.front());
  drops_.pop_front();
  DropTaken(path);
  return path;
}

long Platform::ReadStandardInput(uint8_t* buf, size_t size) {
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buf, size);
    if (n >= 0 || errno != EINTR) return n;
  }
}

}  // namespace orb
