// The program in a web page: page.js opens it, ?script=URL plays a script as
// --headless --script does, and the end exposes the dump and the screenshot.
#include <emscripten.h>

#include <memory>
#include <string>

#include "platform/platform.h"
#include "platform/script.h"
#include "platform/web_platform.h"
#include "session/recovery.h"
#include "session/undo_history.h"
#include "session/work_file.h"
#include "shell/main_loop.h"
#include "shell/open_model.h"
#include "shell/splash.h"
#include "shell/startup.h"
#include "shell/state_dump.h"
#include "ui/keys_table.h"

namespace {

constexpr int kUsageError = 2;
// In the page's memory, outside the folder the user sees.
constexpr char kDumpPath[] = "/tmp/orbitaliscope-dump.json";
constexpr char kScreenshotPath[] = "/tmp/orbitaliscope-screen.png";
// The work as it stands, for the page's turning pictures and drawings (page.js).
constexpr char kShareWorkPath[] = "/tmp/orbitaliscope-share.work";

// clang-format off
EM_JS(void, orb_page_share, (const char* kind), { Orb.share(UTF8ToString(kind)); });
// clang-format on

}  // namespace

// A row of the keys for the page's Keys panel (page.js).
// clang-format off
EM_JS(void, orb_key_row, (const char* group, const char* keys, const char* what), {
  Orb.keyRow(UTF8ToString(group), UTF8ToString(keys), UTF8ToString(what));
});
// clang-format on

// The page is about to be hidden or left: the copy of unsaved work brought up to date, for the
// page to store before it goes.
extern "C" EMSCRIPTEN_KEEPALIVE void orb_keep_copy_now() {
  try {
    orb::KeepCopyNow();
  } catch (...) {  // what the page cannot keep now the next look keeps
  }
}

// Writes a copy of the work as it stands where page.js takes it for a turning picture or a
// drawing, which the share module makes; 0 when it could not be written.
extern "C" EMSCRIPTEN_KEEPALIVE int orb_write_share_work() {
  orb::WorkCopy copy;
  copy.work = orb::CurrentWork();
  return orb::WriteFileAtomically(kShareWorkPath, orb::EncodeWorkFile(copy)).error.empty() ? 1 : 0;
}

int main() {
  orb::ForEachKeyRow(orb_key_row);
  const orb::WebPage page = orb::OpenWebPage();
  orb::ScriptPlayer script;
  if (page.scripted) {
    if (!page.error.empty()) {
      orb::EndWebPage(nullptr, kUsageError, page.error, "", "");
      return kUsageError;
    }
    orb::ScriptParse parsed = orb::ParseScript(page.script);
    if (!parsed.error.empty()) {
      orb::EndWebPage(nullptr, kUsageError, "the script: " + parsed.error, "", "");
      return kUsageError;
    }
    script = orb::ScriptPlayer(std::move(parsed.events));
  }

  // The page keeps copies of unsaved work in its own storage; a scripted page, like a headless run, none.
  if (!page.scripted)
    orb::SetUpRecovery(false, orb::kWebStateFolder, page.recover, "the page's address with ?recover");
  std::unique_ptr<orb::Platform> platform = orb::MakeWebPlatform(page, std::move(script));
  orb::SetSys(platform.get());
  platform->dump_writer = [](const std::string& path) { orb::WriteStateDump(path); };
  orb::Startup.ModelName = "pice.3d";
  orb::ForeignModels.readable = orb::WebForeignModel;
  // The page's worker has converted the model before it is opened: its result is taken here.
  orb::ForeignModels.read = [](const orb::ForeignRequest& request, const orb::ForeignWatch&) {
    orb::ForeignReply reply;
    reply.error = orb::WebConvertedModel(request.path, reply.main_file, reply.simplified);
    return reply;
  };
  orb::ForeignModels.forget = orb::WebForgetConverted;
  // Shift+F11 and Shift+F12: the page makes the file in its share module and offers it.
  orb::ViewWriters = {[] { orb_page_share("gif"); }, [] { orb_page_share("svg"); }};

  int status = 0;
  try {
    orb::RunProgram();
  } catch (const orb::ProgramExit& e) {
    status = e.status;
  }
  orb::RecoveryAtEnd();
  const bool dumped = orb::WriteStateDump(kDumpPath);
  const bool shot = platform->WriteScreenshot(kScreenshotPath);
  orb::EndWebPage(platform.get(), status, "", dumped ? kDumpPath : "", shot ? kScreenshotPath : "");
  orb::SetSys(nullptr);
  return status;
}
