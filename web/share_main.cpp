// The page's turning pictures and drawings: the desktop's turntable and drawing
// commands, built as a module of its own that share_worker.js runs in a Web
// Worker on a copy of the page's work.
#include <emscripten.h>

#include <new>
#include <sstream>
#include <string>

#include "shell/share.h"

namespace {

std::string last_error;

// The command's words without its "orbitaliscope NAME: " and its line's end.
std::string Said(const std::string& text, const char* command) {
  std::string said = text;
  const std::string head = std::string("orbitaliscope ") + command + ": ";
  if (said.rfind(head, 0) == 0) said.erase(0, head.size());
  while (!said.empty() && said.back() == '\n') said.pop_back();
  return said;
}

}  // namespace

// `turntable IN OUT --force` (KIND "gif") or `drawing IN OUT --force` (KIND "svg" or "pdf"),
// IN a copy of work.  Gives the error, empty on success.
extern "C" EMSCRIPTEN_KEEPALIVE const char* orb_share(const char* kind, const char* in, const char* out) {
  std::ostringstream err;
  const std::string k = kind;
  const char* command = k == "gif" ? "turntable" : "drawing";
  int status = 0;
  try {
    if (k == "gif") {
      orb::TurntableOptions o;
      o.model = in;
      o.out = out;
      o.force = true;
      status = orb::RunTurntable(o, err);
    } else {
      orb::DrawingOptions o;
      o.model = in;
      o.out = out;
      o.force = true;
      status = orb::RunDrawing(o, err);
    }
  } catch (const std::bad_alloc&) {
    err << "the page has no room for the " << (k == "gif" ? "turning picture" : "drawing");
    status = orb::kShareNotWritten;
  }
  last_error = status == 0 ? "" : Said(err.str(), command);
  if (status != 0 && last_error.empty()) last_error = std::string(command) + " failed";
  return last_error.c_str();
}
