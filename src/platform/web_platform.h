// The page machine: the screen on a canvas of a web page, keys and mouse from
// the browser, its clock, and the speaker through Web Audio.  The current
// folder lives in the browser's own storage and survives a reload.  With a
// script (?script=URL) the page is the headless machine that shows its screen.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/script.h"

namespace orb {

struct WebPage {
  bool scripted = false;  // ?script=URL was given
  bool recover = false;   // ?recover: start with the newest copy of unsaved work
  std::string script;     // its text
  std::string error;      // why it could not be fetched
};

// The copies of unsaved work: a folder inside the page's stored one.
inline constexpr char kWebStateFolder[] = "/orbitaliscope/.state";

// Makes the page's folder the current one (the demonstration model put in when
// missing) and tells what the page was opened with.
WebPage OpenWebPage();

std::unique_ptr<Platform> MakeWebPlatform(const WebPage& page, ScriptPlayer script);

// The program ended with status: the page shows its last screen (a live page's with
// the end said over it, and a key starts it again) and the message (if any) and exposes the dump and the
// screenshot written to these files (none for an empty path) as window.orbDump and window.orbScreenshot.
void EndWebPage(Platform* platform, int status, const std::string& message, const std::string& dump_path,
                const std::string& screenshot_path);

// Models of other programs on the page: page.js converts them in its importer
// (a worker) before it drops them.  Whether a name is one (by the importer's
// extensions), and the main file the importer made of it with its simplification
// ("NAME: N faces simplified to M to fit P points", or empty), or why not.
bool WebForeignModel(const std::string& path);
// The worker's results for the model, not taken: gone, so that a later drop of the name is converted anew.
void WebForgetConverted(const std::string& path);
std::string WebConvertedModel(const std::string& path, std::vector<uint8_t>& main_file,
                              std::string& simplified);

}  // namespace orb
