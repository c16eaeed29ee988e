// The sandbox the import child runs in once its setup is done: a seccomp
// filter under which it may read files, allocate memory and write to its reply
// pipe and to stderr, and nothing else; and, where the kernel has Landlock, no
// file to read but those in the model's folders (of the name given and of the
// file it leads to), and, where Landlock scopes them, no signal and no abstract
// socket beyond the child.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace orb {

// Sets no-new-privileges, limits reading to the folders (and below) where the
// kernel has Landlock, and loads the filter.  write and writev go only to
// reply_fd and stderr; files open for reading only; fcntl only reads and sets
// flags (O_ASYNC never); no program is started, no socket made, no process but
// this one signalled (a forbidden exec, socket or ptrace ends the process with
// SIGSYS, any other call fails with EPERM).  Empty on success, otherwise what
// the system refused.
std::string EnterImportSandbox(int reply_fd, const std::vector<std::string>& folders);

// Whether the kernel has Landlock, so that reads stay within the folders.
bool HasLandlock();

// The importer's program (orbitaliscope-import): takes the request of
// ImporterArguments, puts itself under the limits and into the sandbox, runs
// the work and writes its reply on descriptor 3.  hook (tests only) is called
// once the sandbox is on, before the work, with the reply's descriptor.
int ImportChildMain(int argc, char** argv, const std::function<void(int)>& hook = {});

}  // namespace orb
