#include "model/foreign_models.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>

#include "machine/colours.h"
#include "machine/keys.h"
#include "model/main_file.h"
#include "platform/platform.h"
#include "services/prompt_notice.h"
#include "services/terminal_text.h"

namespace orb {

namespace {

namespace fs = std::filesystem;

// The busy time after which the line shows.
constexpr long kShowAfterMs = 500;
constexpr int kLineY = 470;    // the foot of the screen, where the prompts are
constexpr int kNoticeY = 440;  // the simplified notice, kept until the next key

std::string LowerExtension(const std::string& path) {
  std::string ext = fs::path(path).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext;
}

// A box of its own over the foot of the screen (graphics or text), white on blue so
// that it reads on every screen, the splash's yellow too: how far an import is, or
// the question after its time limit.  The screen is as it was again when it goes.
class FootBox {
 public:
  explicit FootBox(Screen& screen) : screen_(screen) {}
  ~FootBox() { Hide(); }
  FootBox(const FootBox&) = delete;
  FootBox& operator=(const FootBox&) = delete;

  void Show(const std::string& line) {
    const bool graphics = screen_.mode == ScreenMode::Graphics;
    TextScreen& text = screen_.text;
    const size_t cols = graphics ? kScreenWidth / 8 - 1 : static_cast<size_t>(std::clamp(text.cols, 1, 80));
    const std::vector<std::string> rows = FitLines({line}, cols);
    const int n = static_cast<int>(rows.size());
    if (graphics) {
      if (!gfx_) gfx_ = std::make_unique<Graphics>(screen_.gfx);
      // Each time on the picture as it was, so that fewer rows leave nothing behind.
      Graphics& g = screen_.gfx;
      g = *gfx_;
      g.SetViewPort(0, 0, kScreenWidth - 1, kScreenHeight - 1, true);
      g.SetTextStyle(0, 0, 1);
      const int top = kLineY - 10 * (n - 1) - 4;
      g.SetFillStyle(kBlue);
      g.Bar(0, top, kScreenWidth - 1, kScreenHeight - 1);
      g.SetColor(kWhite);
      for (int i = 0; i < n; ++i) g.OutTextXY(4, top + 4 + 10 * i, rows[static_cast<size_t>(i)]);
      // The drawing state as it was, the box in the picture.
      static_cast<DrawingState&>(g) = *gfx_;
    } else {
      if (!text_) text_ = text.cells;
      text.cells = *text_;
      for (int r = std::max(0, n - kTextRows); r < n; ++r) {
        const std::string& shown = rows[static_cast<size_t>(r)];
        auto& row = text.cells[static_cast<size_t>(kTextRows - n + r)];
        row.fill(TextCell{' ', kWhite, kBlue});
        for (size_t i = 0; i < shown.size(); ++i) row[i].ch = static_cast<unsigned char>(shown[i]);
      }
    }
  }

  void Hide() {
    if (gfx_) screen_.gfx = *gfx_;
    if (text_) screen_.text.cells = *text_;
    gfx_.reset();
    text_.reset();
  }

 private:
  Screen& screen_;
  std::unique_ptr<Graphics> gfx_;  // the picture before the box
  std::optional<decltype(TextScreen::cells)> text_;
};

}  // namespace

bool AskForLongerTimeLimit(const std::string& name, int limit_s, int longer_s) {
  Platform& sys = Sys();
  FootBox box(sys.screen);
  char offer[96];
  std::snprintf(offer, sizeof offer,
                " did not open within %d s: t tries again with %d s, any other key leaves it", limit_s,
                longer_s);
  box.Show(name + offer);
  const int key = sys.ReadKey();
  if (key == kKeyFunctionPrefix) sys.ReadKey();  // the second code of a function key
  return key == 't' || key == 'T';
}

void SayNoticeLines(const std::vector<std::string>& lines) {
  constexpr size_t kMostRows = 8;
  std::vector<std::string> rows = FitLines(lines, kScreenWidth / 8 - 1);
  if (rows.size() > kMostRows) rows.erase(rows.begin(), rows.end() - static_cast<std::ptrdiff_t>(kMostRows));
  SayLines(1, kNoticeY - 10 * (static_cast<int>(rows.size()) - 1), rows);
}

std::string ForeignMainFileName(const std::string& path) {
  const fs::path model(path);
  const std::string name = model.stem().string() + ".3d";
  const fs::path folder = model.parent_path();
  if (folder.empty()) return name;
  std::error_code ec;
  const fs::path here = fs::current_path(ec);
  if (!ec && fs::equivalent(folder, here, ec) && !ec) return name;
  if (::access(folder.c_str(), W_OK) != 0) return name;
  return (folder / name).string();
}

bool IsForeignModelName(const std::string& path) {
  if (LowerExtension(path) == ".3d") return false;
  if (ForeignModels.readable) return ForeignModels.readable(path);
  static constexpr std::array<std::string_view, 11> kCommon = {
      ".obj", ".stl", ".ply", ".off", ".gltf", ".glb", ".dae", ".3ds", ".fbx", ".x3d", ".blend"};
  const std::string ext = LowerExtension(path);
  return std::find(kCommon.begin(), kCommon.end(), ext) != kCommon.end();
}

bool OpensAsForeignModel(const std::string& path) {
  return !path.empty() && IsForeignModelName(path) && !IsMainFileOnDisk(path);
}

namespace {

// The conversion with the screen live: the box says how far it is, Esc cancels, a quit asked
// meanwhile cancels it too (both kept in `asked`).
ForeignReply ReadWithProgress(Platform& sys, const ForeignRequest& request, const std::string& name,
                              BusyAsk& asked) {
  const auto start = std::chrono::steady_clock::now();
  FootBox box(sys.screen);
  auto watch = [&](const char* stage) {
    if (const long ms = sys.BusyMilliseconds(start); ms >= kShowAfterMs) {
      char seconds[48];
      std::snprintf(seconds, sizeof seconds, ", %ld.%ld s - Esc cancels", ms / 1000, ms / 100 % 10);
      box.Show(stage + (" " + name) + seconds);
    }
    const BusyAsk now = sys.LookWhileBusy();
    asked.cancel = asked.cancel || now.cancel;
    if (now.quit && !asked.quit) {
      asked.quit = true;
      asked.quit_status = now.quit_status;
    }
    return asked.cancel || asked.quit;
  };
  ForeignReply reply = ForeignModels.read(request, watch);
  box.Hide();
  sys.BusyEnded();
  return reply;
}

}  // namespace

ForeignReply ReadForeignModel(const ForeignRequest& request) {
  ForeignReply reply;
  if (!ForeignModels.read) {
    reply.error = "models of other programs are not read here; `orbitaliscope convert " + request.path + " " +
                  ForeignMainFileName(request.path) + "` makes a .3d of it";
    return reply;
  }
  Platform& sys = Sys();
  const std::string name = fs::path(request.path).filename().string();
  BusyAsk asked;
  reply = ReadWithProgress(sys, request, name, asked);
  // Out of time: once more with a longer limit when the user says so; else it is left, as by Esc.
  bool left = false;
  if (reply.timed_out_s > 0 && ForeignModels.ask_longer && !asked.cancel && !asked.quit) {
    ForeignRequest longer = request;
    longer.time_limit_s = kLongerTimeLimitFactor * reply.timed_out_s;
    if (ForeignModels.ask_longer(name, reply.timed_out_s, longer.time_limit_s))
      reply = ReadWithProgress(sys, longer, name, asked);
    else
      left = true;
  }
  // The screen's first line names the file already.
  for (const std::string& lead :
       {"cannot read " + request.path + ": ", "cannot convert " + request.path + ": "}) {
    if (reply.error.rfind(lead, 0) == 0) reply.error.erase(0, lead.size());
  }
  if (asked.quit) throw ProgramExit{asked.quit_status};
  if (asked.cancel || left) {
    // Asked after the import itself, in the fit: what it made is not taken.
    reply.main_file.clear();
    reply.simplified.clear();
    reply.cancelled = true;
    if (reply.error.empty()) reply.error = "the import of " + request.path + " was cancelled";
  }
  return reply;
}

namespace {

// The converted line: the model, the name it is opened as and the whole path a save writes.
std::string ConvertedLine(const std::string& path, const std::string& name) {
  const std::string writes = AbsoluteMainFilePath();
  return EscapeForTerminal(path) + " is converted and opened as " + EscapeForTerminal(name) +
         "; \"Save main file\" writes " + EscapeForTerminal(writes);
}

}  // namespace

void SayConvertedAs(const std::string& path, const std::string& name, const std::string& simplified,
                    bool on_stderr) {
  const std::string line = ConvertedLine(path, name);
  if (on_stderr) std::fprintf(stderr, "orbitaliscope: %s\n", line.c_str());
  if (simplified.empty()) {
    SayNoticeLines({line});
  } else {
    SaySimplified(simplified, on_stderr, line);
  }
}

void SayFailedOpen() {
  if (LoadReport.Failure.empty()) return;
  std::fprintf(stderr, "orbitaliscope: %s\n", EscapeForTerminal(LoadReport.Failure).c_str());
}

void SaySimplified(const std::string& notice, bool on_stderr, const std::string& after) {
  if (notice.empty()) return;
  if (on_stderr) std::fprintf(stderr, "orbitaliscope: %s\n", EscapeForTerminal(notice).c_str());
  // Its last row where the colour prompt says its refusals: inside the scene's viewport too.
  if (after.empty())
    SayNoticeLines({notice});
  else
    SayNoticeLines({after, notice});
}

}  // namespace orb
