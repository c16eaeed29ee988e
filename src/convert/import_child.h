// The import of a foreign model file in a child process of its own: forked,
// limited in CPU time and memory, under the seccomp filter, watched by the
// parent's clock; what it sends back is checked before it is taken.
#pragma once

#include <functional>
#include <string>

#include "convert/import_reply.h"

namespace orb {

struct ImportLimits {
  bool sandbox = true;    // the seccomp filter; without it the limits still hold
  int time_limit_s = 20;  // CPU time of the child, and the wall clock the parent gives it
  int memory_limit_mib = 2048;
  // Called by the parent as it starts to wait and then every few tens of ms
  // until the child has ended; true cancels the import: the child is killed.
  std::function<bool()> watch;
};

// The parse the child runs: reads the file, gives the meshes or an error.
using ImportBody = std::function<ImportReply(const std::string& path)>;

struct ImportOutcome {
  // Empty when the child sent back a reply (which may hold the importer's own
  // error); otherwise a whole sentence that names the file and what it means.
  std::string failure;
  ImportReply reply;
  bool cancelled = false;  // by the watch; failure says so
  bool crashed = false;    // the child ended by a signal or a status of its own; failure says so
  bool timed_out = false;  // it ran out of its time limit; failure says so
  std::string stage;       // the last stage the child announced, empty when none
};

// Told each stage the child announces, as it comes: "pairing", "simplifying".
using ImportStage = std::function<void(const char*)>;

// Runs body(path) in a child process under the limits and gives its reply.
ImportOutcome ImportInChild(const std::string& path, const ImportLimits& limits, ImportBody body,
                            const ImportStage& stage = {});

// In the child: tells the parent that the body begins a stage ("pairing",
// "simplifying", "writing"; other names are not sent).  Elsewhere it does nothing.
void AnnounceImportStage(const char* stage);

// Tests only: a call the child makes once its sandbox is on, before the parse,
// with the pipe of its reply.  The program never sets it.
using ImportChildHook = void (*)(int reply_fd);
void SetImportChildHook(ImportChildHook hook);

}  // namespace orb
