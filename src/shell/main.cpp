// orbitaliscope [options] [MODEL]
#include <CLI/CLI.hpp>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "convert/convert_assets.h"
#include "convert/convert_command.h"
#include "convert/foreign_model.h"
#include "core/scene_store.h"
#include "platform/headless_platform.h"
#include "platform/platform.h"
#include "platform/script.h"
#include "platform/sdl_platform.h"
#include "session/recent_files.h"
#include "session/recovery.h"
#include "shell/home_folder.h"
#include "shell/main_loop.h"
#include "shell/open_model.h"
#include "shell/share.h"
#include "shell/splash.h"
#include "shell/startup.h"
#include "shell/state_dump.h"
#include "shell/thumbnail.h"
#include "ui/file_browser.h"
#include "ui/keys_table.h"

namespace {

// The exit status for a command line that cannot be carried out: a bad option, an unreadable or
// malformed script, a recording that cannot be opened, or a --recover that does not fit the other
// options.
constexpr int kUsageError = 2;
// The --dump or --screenshot asked for could not be written.
constexpr int kOutputError = 4;

// Reads the whole file in binary, so the bytes arrive unchanged. False means it could not be
// opened, and `out` is then untouched; an empty file gives true and an empty text.
bool ReadText(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  out = s.str();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // A write past a file-size limit fails, and its writer says so, instead of ending the program.
  std::signal(SIGXFSZ, SIG_IGN);
  // --recover=FILE names the copy to recover; --recover alone takes the newest.
  std::string recover_file;
  // The arguments are copied so that they can be edited before CLI11 sees them: --recover is a
  // plain switch there and cannot take a file name. With --recover=a.work, recover_file becomes
  // a.work and the parser meets just --recover.
  std::vector<std::string> args(argv, argv + argc);
  for (size_t i = 1; i < args.size(); ++i) {
    // What follows -- is positional, so a model whose name begins with --recover= is left as
    // typed.
    if (args[i] == "--") break;
    if (args[i].rfind("--recover=", 0) == 0) {
      recover_file = args[i].substr(std::strlen("--recover="));
      args[i] = "--recover";
    }
  }
  // These pointers lead into the strings of `args`, so `args` must not grow or change from here
  // until the parse is over.
  std::vector<char*> arg_pointers;
  for (std::string& a : args) arg_pointers.push_back(a.data());
  argc = static_cast<int>(arg_pointers.size());
  argv = arg_pointers.data();
  CLI::App app{"ORBITALISCOPE 3D: an interactive modeller and viewer of 3D models made of quadrilaterals"};
  app.set_version_flag("--version", "orbitaliscope 0.713");
  std::string model = "pice.3d";
  bool headless = false;
  bool fullscreen = false;
  bool mute = false;
  int scale = 0;
  std::string script_path, record_path, dump_path, screenshot_path;
  // The option is kept because its count() tells a typed MODEL from the default, even when the
  // typed name is pice.3d too.
  CLI::Option* model_option = app.add_option(
      "MODEL", model,
      "model file that start-up loads (default pice.3d): the program's own, or one of another program that "
      "convert reads, converted in memory and named after it with .3d");
  app.add_flag("--headless", headless, "run without a display; input comes from --script");
  app.add_option("--script", script_path, "play the input events of this script file");
  app.add_option("--record", record_path, "write the session's input to this file, in the script format");
  app.add_option("--dump", dump_path, "write the state dump (JSON) here when the program ends");
  app.add_option("--screenshot", screenshot_path, "write the screen (PNG) here when the program ends");
  // The range is checked only on a typed value, so the initial 0 gets through and stands for no
  // scale given.
  app.add_option("--scale", scale, "window scale factor (default: the largest that fits)")
      ->check(CLI::Range(1, 16));
  app.add_flag("--fullscreen", fullscreen, "start in fullscreen");
  app.add_flag("--mute", mute, "no sound");
  bool recover = false;
  std::string recovery_dir;
  app.add_flag(
      "--recover", recover,
      "start with the newest copy of unsaved work of a program that has ended (--recover=FILE: the copy "
      "named), without the question; saves go where the work came from (no MODEL; headless only with "
      "--recovery-dir)");
  app.add_option("--recovery-dir", recovery_dir,
                 "keep the copies of unsaved work here (default: $XDG_STATE_HOME/orbitaliscope, else "
                 "~/.local/state/orbitaliscope; a headless run keeps none without this)");
  bool home = false;
  app.add_flag("--home", home,
               "run in the user's model folder under the XDG data folder (made at the first start, with the "
               "demonstration model)");

  std::string keys_format;
  app.add_option("--keys", keys_format, "print the table of the keys (markdown or man) and exit")
      ->check(CLI::IsMember({"markdown", "man"}));

  orb::ConvertOptions convert;
  CLI::App* conv = app.add_subcommand(
      "convert",
      "convert a model, no window: .3d (the program's own) and OBJ, STL, PLY, glTF, 3DS, DAE, OFF, ...");
  // Given as a function, the footer is put together only when the help is printed, so the list of
  // formats is not built on an ordinary start.
  conv->footer([] {
    std::string list;
    for (const std::string& ext : orb::ExportExtensions()) list += (list.empty() ? "" : " ") + ext;
    return "OUT may be .3d or one of the formats the import library writes: " + list;
  });
  conv->add_option("IN", convert.in, "the model to read; its extension tells the format")->required();
  conv->add_option("OUT", convert.out, "the file to write; its extension tells the format")->required();
  conv->add_flag("--objects", convert.objects,
                 ".3d files are objects files: one object per mesh, one group per object");
  conv->add_flag(
      "--no-fit", convert.no_fit,
      "keep the coordinates as they are: not fitted to the screen on the way in (they must fit in 16 "
      "bits), not turned upright on the way out");
  conv->add_option("--max-points", convert.max_points, "simplify the model to fit in N points (default 3000)")
      ->check(CLI::Range(4, orb::kMaxPoints));
  conv->add_flag("--exact", convert.exact, "refuse a model that needs more points instead of simplifying it");
  // The leading ! makes the flag store false when it is given: --no-sandbox clears limits.sandbox.
  conv->add_flag("!--no-sandbox", convert.limits.sandbox,
                 "read other programs' files without the seccomp filter (the limits still hold)");
  conv->add_option("--time-limit", convert.limits.time_limit_s, "seconds the import may take (default 20)")
      ->check(CLI::Range(1, 86400));
  conv->add_option("--memory-limit", convert.limits.memory_limit_mib, "MiB the import may use (default 2048)")
      ->check(CLI::Range(64, 1 << 20));
  orb::ThumbnailOptions thumbnail;
  CLI::App* thumb = app.add_subcommand(
      "thumbnail", "draw a model filled and shaded from a three-quarter view into a square PNG");
  thumb->add_option("MODEL", thumbnail.model, "the model: .3d or any format convert reads")->required();
  thumb->add_option("OUT", thumbnail.out, "the PNG file to write")->required();
  thumb->add_option("--size", thumbnail.size, "width and height of the picture (default 256)")
      ->check(CLI::Range(1, orb::kThumbnailMaxSize));
  orb::TurntableOptions turntable;
  CLI::App* turn = app.add_subcommand(
      "turntable", "one whole turn of a model as an animated GIF, drawn headless as the main loop draws it");
  turn->footer(
      "The model turns about an axle parallel to y through the middle of its extent (a copy of unsaved work, "
      ".work: about the axle of its last conversion), in equal steps; the first frame shows it as it "
      "stands.");
  turn->add_option("IN", turntable.model,
                   "the model: .3d, a copy of work (.work) or any format convert reads")
      ->required();
  turn->add_option("OUT", turntable.out, "the GIF file to write")->required();
  turn->add_option("--frames", turntable.turn.frames, "frames of the turn (default 36)")
      ->check(CLI::Range(orb::kTurnMinFrames, orb::kTurnMaxFrames));
  turn->add_option_function<std::string>(
          "--size",
          [&turntable](const std::string& size) {
            // The result is not looked at here: the check below runs first on the same text, and a
            // size it refuses ends the parse before this is called.
            orb::ParseTurnSize(size, turntable.turn.width, turntable.turn.height);
          },
          "WxH of the frames (default 640x480, the screen with its menu bar; smaller: the scene cut around "
          "the "
          "model and scaled, each pixel one of the 16 colours)")
      ->check([](const std::string& size) {
        // The sizes read here are thrown away. CLI11 takes an empty text from a check as accepted
        // and any other as the message to show.
        int w = 0, h = 0;
        return orb::ParseTurnSize(size, w, h);
      });
  turn->add_flag("--filled", turntable.turn.filled, "the filled look");
  turn->add_option("--delay", turntable.turn.delay_cs, "hundredths of a second per frame (default 8)")
      ->check(CLI::Range(orb::kTurnMinDelay, orb::kTurnMaxDelay));
  turn->add_option("--axle", turntable.turn.axle,
                   "the axle's direction: x, y or z, through the model's middle")
      ->check(CLI::IsMember({'x', 'y', 'z'}));
  turn->add_flag("--force", turntable.force, "replace OUT if it exists");
  orb::DrawingOptions drawing;
  CLI::App* draw = app.add_subcommand(
      "drawing", "the view the main loop shows a model in, as vector shapes in an SVG or PDF file");
  draw->footer(
      "--plotter writes each edge once and orders the lines to keep the pen's travel short; the travel in "
      "the "
      "order the quads are drawn and in the file's order is said on stderr.");
  draw->add_option("IN", drawing.model, "the model: .3d, a copy of work (.work) or any format convert reads")
      ->required();
  draw->add_option("OUT", drawing.out, "the file to write: .svg or .pdf")->required();
  draw->add_flag("--filled", drawing.look.filled, "the filled look");
  draw->add_flag("--white", drawing.look.white, "black lines on white, for print");
  draw->add_flag("--plotter", drawing.look.plotter,
                 "black lines only, each shared edge once, none hidden, one stroke width, for a pen plotter");
  draw->add_flag("--force", drawing.force, "replace OUT if it exists");
  // The import's limits, for the program and for thumbnail, turntable and drawing as for convert.
  orb::ImportLimits program_limits;
  // One set for each command, as the options write straight into the variable they are bound to.
  // They must live until the parse has run.
  orb::ImportLimits thumbnail_limits;
  orb::ImportLimits turntable_limits;
  orb::ImportLimits drawing_limits;
  // The same three options are added to the program and to three commands, and their place on the
  // line decides which set they fill. In `thumbnail --time-limit 5 A B` the 5 goes to
  // thumbnail_limits; written before the word thumbnail it goes to program_limits, which the
  // thumbnail command does not use.
  for (auto [command, limits] : {std::pair{&app, &program_limits}, std::pair{thumb, &thumbnail_limits},
                                 std::pair{turn, &turntable_limits}, std::pair{draw, &drawing_limits}}) {
    command->add_flag("!--no-sandbox", limits->sandbox,
                      "read other programs' files without the seccomp filter (the limits still hold)");
    command->add_option("--time-limit", limits->time_limit_s, "seconds the import may take (default 20)")
        ->check(CLI::Range(1, 86400));
    command->add_option("--memory-limit", limits->memory_limit_mib, "MiB the import may use (default 2048)")
        ->check(CLI::Range(64, 1 << 20));
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 throws for --help and --version as well; exit() prints the text or the message and
    // gives the code. Its various error codes are all folded into kUsageError.
    return app.exit(e) == 0 ? 0 : kUsageError;  // --help and --version end with 0
  }
  // Comes before the commands, so the table is printed and the program ends even when a command is
  // given as well. The option's check leaves only two values, so anything but man is markdown.
  if (!keys_format.empty()) {
    std::cout << (keys_format == "man" ? orb::KeysManPage() : orb::KeysMarkdown());
    return 0;
  }
  // The hooks for other programs' models are set before any command runs and before the start
  // model is prepared, so both find them in place.
  orb::ForeignModels.readable = orb::IsForeignModel;
  orb::ForeignModels.ask_longer = orb::AskForLongerTimeLimit;
  // A command converts to true when it was on the command line. The chosen limits are copied into
  // the function, so the choice is fixed here. convert has no branch of its own: its limits travel
  // in its own options.
  orb::ForeignModels.read = [limits = *thumb  ? thumbnail_limits
                                      : *turn ? turntable_limits
                                      : *draw ? drawing_limits
                                              : program_limits](const orb::ForeignRequest& request,
                                                                const orb::ForeignWatch& watch) {
    return orb::ReadForeignMainFile(request, watch, limits);
  };
  // Each command ends the program here, so no script, recording, recovery or window is set up for
  // it. If more than one was parsed, the first in this order runs and the others are ignored.
  if (*conv) return orb::RunConvert(convert, std::cout, std::cerr);
  if (*thumb) return orb::RunThumbnail(thumbnail, std::cerr);
  if (*turn) return orb::RunTurntable(turntable, std::cerr);
  if (*draw) return orb::RunDrawing(drawing, std::cerr);
  orb::ViewWriters = {orb::WriteTurnBesideScreenshots, orb::WriteDrawingBesideScreenshots};
  orb::FileBrowser = {[] { return orb::BrowseForFile(orb::ReadRecentFiles()); }, orb::FollowOpenedFiles};

  orb::ScriptPlayer script;
  if (!script_path.empty()) {
    std::string text;
    if (!ReadText(script_path, text)) {
      std::fprintf(stderr, "orbitaliscope: cannot read the script %s\n", script_path.c_str());
      return kUsageError;
    }
    // The whole script is parsed before a recording is opened or a window made, so a mistake in it
    // ends the program with nothing started.
    orb::ScriptParse parsed = orb::ParseScript(text);
    if (!parsed.error.empty()) {
      std::fprintf(stderr, "orbitaliscope: %s: %s\n", script_path.c_str(), parsed.error.c_str());
      return kUsageError;
    }
    script = orb::ScriptPlayer(std::move(parsed.events));
  }

  // Declared before the platform, which is handed a pointer to it: locals are destroyed in reverse
  // order, so the recorder outlives its user.
  orb::InputRecorder recorder;
  if (!record_path.empty() && !recorder.Open(record_path)) {
    std::fprintf(stderr, "orbitaliscope: cannot write the recording %s\n", record_path.c_str());
    return kUsageError;
  }
  // Null when no recording was asked for; the platforms below are given this pointer either way.
  orb::InputRecorder* rec = recorder.active() ? &recorder : nullptr;

  // Recovered work brings its own file to save to, so a MODEL beside it would leave two
  // candidates. A default name does not count, as it was not typed.
  if (recover && model_option->count() > 0) {
    std::fprintf(stderr,
                 "orbitaliscope: --recover starts with the copy of unsaved work: it takes no MODEL\n");
    return kUsageError;
  }
  if (recover && headless && recovery_dir.empty()) {
    std::fprintf(stderr, "orbitaliscope: --recover needs --recovery-dir DIR in a headless run\n");
    return kUsageError;
  }
  // Runs before --home changes the current folder, so relative names still refer to the folder the
  // program was started in.
  orb::SetUpRecovery(headless, recovery_dir, recover, "--recover", recover_file);
  // The copy named must be one of the folder's.
  if (recover && !recover_file.empty() && orb::Recovery.Folder.empty()) return kUsageError;
  if (home) {
    // The outputs named on the command line stay relative to the folder the program started in.
    for (std::string* path : {&dump_path, &screenshot_path}) {
      std::error_code ec;
      // Must come before EnterModelFolder: started in /tmp, --dump out.json becomes /tmp/out.json.
      // The script and the recording were opened above and need no such change.
      const std::filesystem::path absolute = std::filesystem::absolute(*path, ec);
      // An empty path means the output was not asked for and has to stay empty, or the end of the
      // program would try to write it.
      if (!path->empty() && !ec) *path = absolute.string();
    }
    std::string warning;
    // Both texts can be set at once. A warning, such as a demonstration model that could not be
    // copied, is printed and the start goes on; an error means the folder could not be entered and
    // ends the program.
    const std::string error = orb::EnterModelFolder(orb::UserModelFolder(), orb::FindDemoModel(), warning);
    if (!warning.empty()) std::fprintf(stderr, "orbitaliscope: %s\n", warning.c_str());
    if (!error.empty()) {
      std::fprintf(stderr, "orbitaliscope: %s\n", error.c_str());
      return kOutputError;
    }
  }

  // Owned here for the rest of main, while SetSys gets only a bare pointer.
  std::unique_ptr<orb::Platform> platform;
  if (headless) {
    platform = std::make_unique<orb::HeadlessPlatform>(std::move(script), rec);
  } else {
    std::string error;
    orb::WindowOptions options;
    options.scale = scale;
    options.fullscreen = fullscreen;
    options.mute = mute;
    platform = orb::MakeWindowPlatform(options, std::move(script), rec, &error);
    if (!platform) {
      std::fprintf(stderr, "orbitaliscope: cannot open a window: %s (try --headless)\n", error.c_str());
      return 1;
    }
  }
  orb::SetSys(platform.get());
  // The writer's result is dropped, so a dump that fails through this hook does not change the
  // exit status, unlike the one for --dump at the end.
  platform->dump_writer = [](const std::string& path) { orb::WriteStateDump(path); };
  // Has to follow the --home block, since it looks for the model in the current folder. With
  // --home and no MODEL, it finds the pice.3d kept there and gives no note.
  const std::string note = orb::PrepareStartModel(model, model_option->count() > 0);
  if (!note.empty()) std::fprintf(stderr, "orbitaliscope: %s\n", note.c_str());

  int status = 0;
  try {
    orb::RunProgram();
  } catch (const orb::ProgramExit& e) {
    // Leaving by ProgramExit brings its own status, a plain return keeps 0, and both go on to the
    // closing steps below. Other exceptions are not caught here.
    status = e.status;
  }
  orb::RecoveryAtEnd();
  recorder.Flush();
  // A failed output replaces the status the program ended with, so a caller sees 4 even after an
  // ordinary exit.
  if (!dump_path.empty() && !orb::WriteStateDump(dump_path)) status = kOutputError;
  // Cleared so that an error left by an earlier call is not reported as the reason; if the writer
  // fails without setting errno, the message says only that the write failed.
  errno = 0;
  if (!screenshot_path.empty() && !platform->WriteScreenshot(screenshot_path)) {
    std::fprintf(stderr, "orbitaliscope: cannot write the screenshot %s: %s\n", screenshot_path.c_str(),
                 errno != 0 ? std::strerror(errno) : "write failed");
    status = kOutputError;
  }
  // Takes the shared pointer away before the platform is destroyed on return, so it is not left
  // pointing at a dead object.
  orb::SetSys(nullptr);
  return status;
}
