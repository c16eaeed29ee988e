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

// The line that says how far an import is, drawn over the foot of the screen
// (graphics or text); the screen is as it was again when it goes.
class ProgressLine {
 public:
  ProgressLine(Screen& screen, std::string name) : screen_(screen), name_(std::move(name)) {}
  ~ProgressLine() { Hide(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void Show(const char* stage, long ms) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%ld.%ld s", ms / 1000, ms / 100 % 10);
    const std::string line = std::string(stage) + " " + name_ + ", " + seconds + " - Esc cancels";
    if (screen_.mode == ScreenMode::Graphics) {
      if (!gfx_) gfx_ = std::make_unique<Graphics>(screen_.gfx);
      Graphics& g = screen_.gfx;
      g.SetViewPort(0, 0, kScreenWidth - 1, kScreenHeight - 1, true);
      g.SetTextStyle(0, 0, 1);
      g.SetFillStyle(kBlack);
      g.Bar(0, kLineY - 2, kScreenWidth - 1, kScreenHeight - 1);
      g.SetColor(kLightGreen);
      g.OutTextXY(4, kLineY, line.substr(0, kScreenWidth / 8 - 1));
      g.viewport = gfx_->viewport;
      g.color = gfx_->color;
      g.fill_color = gfx_->fill_color;
      g.text_size = gfx_->text_size;
    } else {
      TextScreen& text = screen_.text;
      auto& row = text.cells[kTextRows - 1];
      if (!row_) row_ = row;
      const size_t cols = static_cast<size_t>(std::clamp(text.cols, 1, static_cast<int>(row.size())));
      for (size_t i = 0; i < cols; ++i) {
        const unsigned char ch = i < line.size() ? static_cast<unsigned char>(line[i]) : ' ';
        row[i] = TextCell{ch, static_cast<uint8_t>(kLightGreen), 0};
      }
    }
  }

  void Hide() {
    if (gfx_) screen_.gfx = *gfx_;
    if (row_) screen_.text.cells[kTextRows - 1] = *row_;
    gfx_.reset();
    row_.reset();
  }

 private:
  Screen& screen_;
  std::string name_;
  std::unique_ptr<Graphics> gfx_;  // the picture before the line
  std::optional<std::array<TextCell, 80>> row_;
};

}  // namespace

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

ForeignReply ReadForeignModel(const ForeignRequest& request) {
  ForeignReply reply;
  if (!ForeignModels.read) {
    reply.error = "models of other programs are not read here; `orbitaliscope convert " + request.path + " " +
                  ForeignMainFileName(request.path) + "` makes a .3d of it";
    return reply;
  }
  Platform& sys = Sys();
  const auto start = std::chrono::steady_clock::now();
  BusyAsk asked;
  ProgressLine line(sys.screen, fs::path(request.path).filename().string());
  auto watch = [&](const char* stage) {
    if (const long ms = sys.BusyMilliseconds(start); ms >= kShowAfterMs) line.Show(stage, ms);
    const BusyAsk now = sys.LookWhileBusy();
    asked.cancel = asked.cancel || now.cancel;
    if (now.quit && !asked.quit) {
      asked.quit = true;
      asked.quit_status = now.quit_status;
    }
    return asked.cancel || asked.quit;
  };
  reply = ForeignModels.read(request, watch);
  line.Hide();
  sys.BusyEnded();
  // The screen's first line names the file already.
  for (const std::string& lead :
       {"cannot read " + request.path + ": ", "cannot convert " + request.path + ": "}) {
    if (reply.error.rfind(lead, 0) == 0) reply.error.erase(0, lead.size());
  }
  if (asked.quit) throw ProgramExit{asked.quit_status};
  if (asked.cancel) {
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
  if (after.empty()) {
    // Where the colour prompt says its refusals: inside the scene's viewport too.
    SayRefused(1, kNoticeY, notice.substr(0, kScreenWidth / 8 - 1));
  } else {
    SayNoticeLines({after, notice.substr(0, kScreenWidth / 8 - 1)});
  }
}

}  // namespace orb
