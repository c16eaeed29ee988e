// The import of a foreign model file in a child process of its own: the
// program's importer (orbitaliscope-import, the only part of the program that
// holds the import library) started afresh, limited in CPU time and memory,
// under the seccomp filter, watched by the parent's clock; what it sends back
// is checked before it is taken.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "convert/convert_mesh.h"
#include "convert/import_reply.h"

// Builds with AddressSanitizer, whose address space the importer's memory limit cannot bound
// (the program's side and the importer's both ask).
#if defined(__SANITIZE_ADDRESS__)
#define ORB_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORB_ASAN 1
#endif
#endif

namespace orb {

struct ImportLimits {
  bool sandbox = true;    // the seccomp filter; without it the limits still hold
  int time_limit_s = 20;  // CPU time of the child, and the wall clock the parent gives it
  int memory_limit_mib = 2048;
  // Called by the parent as it starts to wait and then every few tens of ms
  // until the child has ended; true cancels the import: the child is killed.
  std::function<bool()> watch;
};

// What the child is asked to do.
enum class ImportWork : uint8_t {
  kRead,    // the file's meshes
  kStore,   // the file converted for the store, with store
  kFormat,  // the file written in format (turned into its axes with turn, z_up)
  kEncode,  // model written in format; path only names it in the messages
};

struct ImportRequest {
  ImportWork work = ImportWork::kRead;
  std::string path;
  StoreOptions store;  // its stage is not sent: the child announces its stages
  std::string format;
  bool z_up = false;
  bool turn = false;
  MeshModel model;
};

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

// Runs the request in the importer under the limits and gives its reply.
ImportOutcome ImportInChild(const ImportRequest& request, const ImportLimits& limits,
                            const ImportStage& stage = {});

// The importer's executable: beside the program (a build tree), else in the
// program's private folder ../libexec/orbitaliscope beside the program's own folder,
// the program found by /proc/self/exe; empty when neither holds it.
std::string ImporterPath();

// In the child: tells the parent that the work begins a stage ("pairing",
// "simplifying", "writing"; other names are not sent).  Elsewhere it does nothing.
void AnnounceImportStage(const char* stage);

// Tests only: the importer of the tests runs its hook of this name (with the
// argument) once its sandbox is on, before the work; empty: none.  The program
// never sets it.
void SetImportChildHook(std::string name, std::string argument = {});

// The importer's command line for a request (after the program's name), as
// ImportInChild starts it; the model of kEncode goes on its standard input.
std::vector<std::string> ImporterArguments(const ImportRequest& request, const ImportLimits& limits);

// How the importer ends when it cannot go on; the parent tells them apart.
inline constexpr int kImporterOutOfMemory = 121;
inline constexpr int kImporterNoSandbox = 122;
inline constexpr int kImporterUsage = 123;
// The descriptor of the reply pipe in the importer.
inline constexpr int kImporterReplyFd = 3;

}  // namespace orb
