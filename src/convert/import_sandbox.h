// The seccomp filter the import child runs under once its setup is done: it may
// read files, allocate memory and write to its reply pipe and to stderr, and
// nothing else.
#pragma once

#include <string>

namespace orb {

// Sets no-new-privileges and loads the filter.  write and writev go only to
// reply_fd and stderr; files open for reading only; no program is started, no
// socket made, no process but this one signalled (a forbidden exec, socket or
// ptrace ends the process with SIGSYS, any other call fails with EPERM).
// Empty on success, otherwise what the system refused.
std::string EnterImportSandbox(int reply_fd);

}  // namespace orb
