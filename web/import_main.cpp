// The page's importer: the desktop's conversion of other programs' models (the
// import library, then the program's own welding, pairing, fit and
// simplification), built as a module of its own that import_worker.js runs in
// a Web Worker.  The worker is the child process here: the page ends it at its
// time limit, and the module's maximum memory is its memory limit.
#include <emscripten.h>

#include <assimp/Importer.hpp>
#include <cstdio>
#include <new>
#include <string>

#include "convert/convert_assets.h"
#include "convert/convert_command.h"
#include "convert/foreign_model.h"
#include "convert/import_child.h"
#include "convert/import_reply.h"

// clang-format off
EM_JS(void, orb_import_stage, (const char* stage), { postMessage({stage: UTF8ToString(stage)}); });
// clang-format on

namespace orb {

// The memory the module may grow to (its link option MAXIMUM_MEMORY).
constexpr int kImportMemoryMiB = 2048;

namespace {

// The words of the desktop's child that met its memory limit.
std::string OutOfMemory(const std::string& path) {
  return "the importer needed more than " + std::to_string(kImportMemoryMiB) + " MiB on " + path +
         ": the file is damaged, or too large for the page";
}

}  // namespace

// The read in this process, its reply through the same bytes and the same
// strict reader as the desktop child's, so that both take the same model.

ImportOutcome ImportInChild(const ImportRequest& request, const ImportLimits& /*limits*/,
                            const ImportStage& /*stage*/) {
  const std::string& path = request.path;
  ImportOutcome outcome;
  ImportReply reply;
  try {
    // The page converts into the store only.
    if (request.work == ImportWork::kStore) {
      reply = RunStoreRequest(request);
    } else {
      reply.error = "not on the page";
    }
  } catch (const std::bad_alloc&) {
    outcome.failure = OutOfMemory(path);
    return outcome;
  }
  // The library catches its own running out of memory, and gives what() as its error.
  if (reply.error == std::bad_alloc().what()) {
    outcome.failure = OutOfMemory(path);
    return outcome;
  }
  const Bytes bytes = EncodeImportReply(reply);
  if (std::string error = ParseImportReply(bytes.data(), bytes.size(), outcome.reply); !error.empty()) {
    outcome.failure = "the importer sent back a malformed reply on " + path + " (" + error +
                      "): the file is damaged, or not a model of this kind";
  }
  return outcome;
}

// The worker tells its own progress; the stages of the fit are not sent.
void AnnounceImportStage(const char* /*stage*/) {}

void SetImportChildHook(std::string /*name*/, std::string /*argument*/) {}

}  // namespace orb

namespace {

std::string last_error;
std::string last_notice;
std::string extensions;

}  // namespace

// Converts NAME (in the current folder) as `convert NAME NAME.3d` does, into
// OUT.  Gives the error, empty on success; orb_import_notice then gives the
// simplification, if there was one.
extern "C" EMSCRIPTEN_KEEPALIVE const char* orb_import(const char* name, const char* out) {
  orb::ConvertOptions options;
  options.in = name;
  options.progress = false;
  try {
    const orb::StoreFile file =
        orb::ConvertIntoStoreFile(options, [](const char* stage) { orb_import_stage(stage); });
    last_error = file.error;
    last_notice = file.status == 0 ? file.simplified : "";
    if (file.status == 0) {
      FILE* f = std::fopen(out, "wb");
      if (f == nullptr || std::fwrite(file.bytes.data(), 1, file.bytes.size(), f) != file.bytes.size())
        last_error = std::string("cannot convert ") + name + ": the page has no room for the result";
      if (f != nullptr) std::fclose(f);
    }
  } catch (const std::bad_alloc&) {
    last_error = orb::OutOfMemory(name);
  }
  return last_error.c_str();
}

// "NAME: N faces simplified to M to fit P points" of the last import, or empty.
extern "C" EMSCRIPTEN_KEEPALIVE const char* orb_import_notice() {
  return last_notice.c_str();
}

// The extensions the import library reads, "*.3ds;*.obj;...".
extern "C" EMSCRIPTEN_KEEPALIVE const char* orb_import_extensions() {
  Assimp::Importer().GetExtensionList(extensions);
  return extensions.c_str();
}
