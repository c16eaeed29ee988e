#include "shell/thumbnail.h"

#include <algorithm>
#include <memory>

#include "core/renderer.h"
#include "core/scene_store.h"
#include "machine/colours.h"
#include "model/file_io.h"
#include "model/main_file.h"
#include "platform/headless_platform.h"
#include "platform/png_encoder.h"
#include "services/graphics_mode.h"
#include "services/terminal_text.h"
#include "shell/open_model.h"
#include "shell/program_state.h"

namespace orb {

namespace {

constexpr int kSceneTop = 21;  // below the menu bar

}  // namespace

std::string ReadModelPoints(const std::string& path, std::vector<FilePoint>& points) {
  // No name is no file, not the standard input: convert's words for it.
  if (path.empty()) return "cannot read : unknown format (the name has no extension)";
  MainFileData data;
  if (OpensAsForeignModel(path)) {
    if (!ForeignModels.read) return "this program has no converter";
    ForeignReply reply = ForeignModels.read({path}, {});
    if (!reply.error.empty()) return reply.error;
    data = ParseMainFile(reply.main_file);
  } else {
    FileSource in(path);
    // The same words as convert's.
    if (!in.open_error().empty()) return "cannot read " + path + ": " + in.open_error();
    data = ReadMainFile(in);
    if (!in.open_error().empty()) return "cannot read " + path + ": " + in.open_error();
  }
  if (!data.error.empty()) return "cannot read " + path + ": " + data.error;
  if (data.points.size() > static_cast<size_t>(kMaxPoints)) {
    return "cannot read " + path + ": its " + std::to_string(data.points.size()) +
           " points do not fit in the store";
  }
  points = std::move(data.points);
  return {};
}

PixelBox DrawnBox(const uint8_t* picture, int top, uint8_t ground) {
  PixelBox box{kScreenWidth, kScreenHeight, -1, -1};
  for (int y = top; y < kScreenHeight; ++y) {
    const uint8_t* row = picture + static_cast<size_t>(y) * kScreenWidth;
    for (int x = 0; x < kScreenWidth; ++x) {
      if (row[x] == ground) continue;
      box.left = std::min(box.left, x);
      box.right = std::max(box.right, x);
      box.upper = std::min(box.upper, y);
      box.lower = std::max(box.lower, y);
    }
  }
  return box;
}

void ScaleCut(const uint8_t* picture, int top, uint8_t ground, int x0, int y0, int cut_w, int cut_h,
              int out_w, int out_h, uint8_t* out) {
  auto cell = [](int i, int cut, int size) { return static_cast<int>(static_cast<long>(i) * cut / size); };
  for (int oy = 0; oy < out_h; ++oy) {
    const int sy0 = cell(oy, cut_h, out_h);
    const int sy1 = std::max(sy0 + 1, cell(oy + 1, cut_h, out_h));
    for (int ox = 0; ox < out_w; ++ox) {
      const int sx0 = cell(ox, cut_w, out_w);
      const int sx1 = std::max(sx0 + 1, cell(ox + 1, cut_w, out_w));
      std::array<int, 16> count{};
      for (int sy = y0 + sy0; sy < y0 + sy1; ++sy) {
        if (sy < top || sy >= kScreenHeight) continue;
        for (int sx = x0 + sx0; sx < x0 + sx1; ++sx) {
          if (sx < 0 || sx >= kScreenWidth) continue;
          const uint8_t c = picture[static_cast<size_t>(sy) * kScreenWidth + static_cast<size_t>(sx)] & 15;
          if (c != ground) ++count[c];
        }
      }
      const auto most = std::max_element(count.begin(), count.end());
      out[static_cast<size_t>(oy) * out_w + ox] =
          *most > 0 ? static_cast<uint8_t>(most - count.begin()) : ground;
    }
  }
}

std::vector<uint8_t> CropAndScale(const ScreenPicture& picture, int top, uint8_t ground, int size) {
  PixelBox b = DrawnBox(picture.data(), top, ground);
  if (b.right < 0) b = {0, top, kScreenWidth - 1, kScreenHeight - 1};  // nothing drawn: the whole scene
  // A square around it with a margin of a sixteenth on each side.
  const int extent = std::max(b.right - b.left + 1, b.lower - b.upper + 1);
  const int side = extent + 2 * std::max(1, extent / 16);
  const int x0 = (b.left + b.right + 1 - side) / 2;
  const int y0 = (b.upper + b.lower + 1 - side) / 2;
  std::vector<uint8_t> out(static_cast<size_t>(size) * static_cast<size_t>(size), ground);
  ScaleCut(picture.data(), top, ground, x0, y0, side, side, size, size, out.data());
  return out;
}

int RunThumbnail(const ThumbnailOptions& o, std::ostream& err) {
  auto fail = [&err](const std::string& why, int status = kThumbnailRefused) {
    // Names of files and text from models, escaped for the terminal.
    err << "orbitaliscope thumbnail: " << EscapeForTerminal(why) << "\n";
    return status;
  };
  std::vector<FilePoint> points;
  if (std::string why = ReadModelPoints(o.model, points); !why.empty()) return fail(why);

  // The scene as the main loop draws it: the start-up view, the drawing colour, no menu bar.
  auto machine = std::make_unique<HeadlessPlatform>();
  SetSys(machine.get());
  ResetProgramState();
  AllocatePointStore();
  InitGraphics();
  StorePoints(1, points);
  Scene.PointCount = static_cast<int16_t>(points.size() + 1);
  Scene.MenuVisible = true;
  Graphics& g = machine->screen.gfx;
  g.SetViewPort(0, kSceneTop, kScreenWidth - 1, kScreenHeight - 1, true);
  g.SetColor(Scene.DrawColor);
  RedrawScene();

  auto picture = std::make_unique<ScreenPicture>();
  std::array<Rgb, 16> palette{};
  machine->screen.Render(*picture, palette);
  const std::vector<uint8_t> square = CropAndScale(*picture, kSceneTop, kBlack, o.size);
  SetSys(nullptr);
  const SaveResult saved =
      WriteFileAtomically(o.out, EncodePalettedPng(square.data(), o.size, o.size, palette));
  if (!saved.ok()) return fail("cannot write " + o.out + ": " + saved.error, kThumbnailNotWritten);
  return 0;
}

}  // namespace orb
