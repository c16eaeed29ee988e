/*
 * Finds a companion file of the running program, looking beside the executable first and then in
 * the private folder.
 */
#include "platform/program_module.h"

#include <sys/stat.h>
#include <unistd.h>

namespace orb {

std::string ProgramPartPath(const char* name) {
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return {};
  // readlink adds no terminating zero, so the length has to come from n.
  std::string folder(self, static_cast<size_t>(n));
  folder.erase(folder.find_last_of('/') + 1);
  for (const std::string& candidate : {folder + name, folder + "../libexec/orbitaliscope/" + name}) {
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return candidate;
  }
  return {};
}

}  // namespace orb
