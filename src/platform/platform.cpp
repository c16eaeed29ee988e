#include "platform/platform.h"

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

}  // namespace orb
