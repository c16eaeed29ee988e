#include "platform/web_platform.h"

#include <emscripten.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

#include "machine/colours.h"
#include "machine/keys.h"
#include "machine/mouse_driver.h"
#include "platform/headless_platform.h"
#include "platform/png_encoder.h"

// The page's side of these calls is the object Orb of page.js.
// clang-format off
EM_JS(int, orb_script_state, (), { return Orb.scripted ? (Orb.scriptError ? 2 : 1) : 0; });
EM_JS(int, orb_recover_asked, (), { return Orb.recover ? 1 : 0; });
EM_JS(int, orb_script_size, (), { return lengthBytesUTF8(Orb.scripted ? (Orb.script || Orb.scriptError) : "") + 1; });
EM_JS(void, orb_script_copy, (char* out, int size), {
  stringToUTF8(Orb.scripted ? (Orb.script || Orb.scriptError) : "", out, size);
});
EM_JS(void, orb_folder_ready, (), { Orb.folderReady(); });
EM_JS(void, orb_present, (const void* rgba), { Orb.present(HEAPU8.subarray(rgba, rgba + 640 * 480 * 4)); });
EM_ASYNC_JS(void, orb_wait, (int ms), { await Orb.wait(ms); });
EM_JS(int, orb_take_key, (), { return Orb.keys.length ? Orb.keys.shift() : -1; });
EM_JS(int, orb_key_waiting, (), { return Orb.keys.length > 0; });
EM_JS(int, orb_peek_key, (), { return Orb.keys.length ? Orb.keys[0] : -1; });
EM_JS(int, orb_take_mouse, (double* dx, double* dy), {
  const m = Orb.takeMouse();
  HEAPF64[dx >> 3] = m.dx;
  HEAPF64[dy >> 3] = m.dy;
  return m.buttons;
});
EM_JS(void, orb_mouse_placed, (), { Orb.mousePlaced(); });
EM_JS(int, orb_clock_ms, (), {
  const d = new Date();
  return ((d.getHours() * 60 + d.getMinutes()) * 60 + d.getSeconds()) * 1000 + d.getMilliseconds();
});
EM_JS(void, orb_sound, (int hz), { Orb.sound(hz); });
EM_JS(void, orb_queue_tone, (int hz, int ms), { Orb.queueTone(hz, ms); });
EM_JS(int, orb_take_screenshot_request, (), { const n = Orb.screenshots; Orb.screenshots = 0; return n; });
EM_JS(int, orb_drop_size, (), { return Orb.drops.length ? lengthBytesUTF8(Orb.drops[0]) + 1 : 0; });
EM_JS(void, orb_drop_take, (char* out, int size), { stringToUTF8(Orb.drops.shift(), out, size); });
EM_JS(void, orb_files_touched, (), { Orb.filesTouched(); });
EM_JS(void, orb_title, (const char* title), { document.title = UTF8ToString(title); });
EM_JS(int, orb_is_foreign, (const char* name), { return Orb.isForeign(UTF8ToString(name)) ? 1 : 0; });
EM_JS(void, orb_end, (int status, const char* message, const char* dump, const char* shot), {
  Orb.end(status, UTF8ToString(message), UTF8ToString(dump), UTF8ToString(shot));
});
// clang-format on

namespace orb {

namespace {

constexpr char kFolder[] = "/orbitaliscope";
constexpr char kImportFolder[] = "/tmp/import";  // IMPORT_FOLDER of page.js
constexpr char kDemoModel[] = "/demo/pice.3d";
constexpr char kModelName[] = "pice.3d";
constexpr int kKeyWaitMs = 50;        // ReadKey: one wait for input
constexpr int kIdleWaitMs = 10;       // KeyPressed answering no: time given back to the page
constexpr double kBreatheMs = 25;     // longest run without giving the page a turn
constexpr double kPresentMs = 15;     // the clock presents at most this often
constexpr double kClockRepeatMs = 1;  // clock readings closer than this wait a little
constexpr int kStalePolls = 16;       // polls of the driver without a key request ...
constexpr double kStalePollMs = 10;   // ... over this long: the devices move it anyway

using Picture = std::array<uint8_t, kScreenWidth * kScreenHeight>;

// The picture on the canvas; a new one is sent only when it changed.
class Canvas {
 public:
  void Present(const Screen& screen) {
    Picture& next = frames_[shown_ == 0 ? 1 : 0];
    std::array<Rgb, 16>& palette = palettes_[shown_ == 0 ? 1 : 0];
    screen.Render(next, palette);
    if (shown_ >= 0 &&
        std::memcmp(next.data(), frames_[static_cast<size_t>(shown_)].data(), next.size()) == 0 &&
        std::memcmp(palette.data(), palettes_[static_cast<size_t>(shown_)].data(), sizeof palette) == 0) {
      return;
    }
    std::array<uint32_t, 16> rgba;
    for (size_t i = 0; i < rgba.size(); ++i)
      rgba[i] = 0xFF000000u | uint32_t{palette[i].b} << 16 | uint32_t{palette[i].g} << 8 | palette[i].r;
    for (size_t i = 0; i < next.size(); ++i) pixels_[i] = rgba[next[i] & 15];
    orb_present(pixels_.data());
    shown_ = shown_ == 0 ? 1 : 0;
  }

 private:
  std::array<Picture, 2> frames_{};
  std::array<std::array<Rgb, 16>, 2> palettes_{};
  std::vector<uint32_t> pixels_ = std::vector<uint32_t>(kScreenWidth * kScreenHeight);
  int shown_ = -1;
};

// Gives the page a turn now and then, so that it shows the screen and stays responsive.
class Pacer {
 public:
  explicit Pacer(const Screen& screen) : screen_(screen) {}
  // A turn when the program has run long enough without one.
  void Breathe() {
    if (emscripten_get_now() - last_turn_ >= kBreatheMs) Wait(0);
  }
  // Shows the screen and waits up to ms (less when input arrives).
  void Wait(int ms) {
    Present();
    orb_wait(ms);
    last_turn_ = emscripten_get_now();
  }
  void Present() {
    canvas_.Present(screen_);
    last_present_ = emscripten_get_now();
  }
  double last_present() const { return last_present_; }

 private:
  const Screen& screen_;
  Canvas canvas_;
  double last_turn_ = 0;
  double last_present_ = -1e9;
};

ClockTime ClockFromMs(int ms) {
  const int t = ms / 10;
  ClockTime c;
  c.hundredths = static_cast<uint16_t>(t % 100);
  c.seconds = static_cast<uint16_t>(t / 100 % 60);
  c.minutes = static_cast<uint16_t>(t / 6000 % 60);
  c.hours = static_cast<uint16_t>(t / 360000 % 24);
  return c;
}

// Input from the page's devices, the browser's clock and Web Audio.
class WebPlatform : public Platform {
 public:
  WebPlatform() : pacer_(screen) {}

  int ReadKey() override;
  bool KeyPressed() override;
  ClockTime ReadClock() override;
  ClockTime ReadClockQuietly() override { return ClockFromMs(orb_clock_ms()); }
  void Sound(unsigned hz) override;
  void NoSound() override;
  int ToneCount() const override { return tones_; }
  // Web Audio times a beep by itself: the picture does not wait for it.
  bool QueueTone(unsigned hz, uint16_t hundredths) override {
    ++tones_;
    orb_queue_tone(static_cast<int>(hz), hundredths * 10);
    return true;
  }
  void MouseInterrupt(MouseRegs& regs) override;
  bool WaitForKeyOrDrop() override;
  BusyAsk LookWhileBusy() override;

 protected:
  // The files dropped on the page, put into the folder.
  void PumpInput() override;
  void ShowTitle(const std::string& title) override { orb_title(title.c_str()); }

 private:
  // Gives the device motion up to the next button change to the driver.
  void ApplyMouse();
  void PollMouse();
  // Screenshots asked for with F12 and the folder's files kept in storage.
  void ServePage();
  void Screenshot();
  // Drops the undo and redo keys next in the page's queue unless the main loop asks.
  void PassOverHistoryKeys();

  Pacer pacer_;
  MouseDriver mouse_;
  double rest_x_ = 0;  // screen pixels not yet given as mickeys
  double rest_y_ = 0;
  // The devices move the driver at most once between two key requests, so that a
  // button change lasts a whole pass of the program's loop; a program that polls
  // the driver on and on without asking for a key gets the devices anyway.
  bool mouse_slot_open_ = true;
  int stale_polls_ = 0;
  double slot_closed_at_ = 0;
  double last_clock_read_ = -1e9;
  int tones_ = 0;
  bool sounding_ = false;
};

void WebPlatform::ServePage() {
  for (int n = orb_take_screenshot_request(); n > 0; --n) Screenshot();
  orb_files_touched();
}

void WebPlatform::Screenshot() {
  for (int n = 0; n <= 9999; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "orbitaliscope-%04d.png", n);
    std::error_code ec;
    if (std::filesystem::exists(name, ec) || ec) continue;
    if (!WriteScreenshot(name)) std::fprintf(stderr, "cannot write screenshot %s\n", name);
    return;
  }
}

void WebPlatform::PassOverHistoryKeys() {
  while (!between_commands && IsHistoryKey(orb_peek_key())) orb_take_key();
}

void WebPlatform::PumpInput() {
  for (int size = orb_drop_size(); size > 0; size = orb_drop_size()) {
    std::vector<char> name(static_cast<size_t>(size));
    orb_drop_take(name.data(), size);
    DropFile(name.data());
  }
}

bool WebPlatform::WaitForKeyOrDrop() {
  ServePage();
  ApplyMouse();
  for (;;) {
    PumpInput();
    if (orb_key_waiting() != 0) return true;
    if (HasDroppedFile()) return false;
    pacer_.Wait(kKeyWaitMs);
    ServePage();
  }
}

BusyAsk WebPlatform::LookWhileBusy() {
  ServePage();
  PumpInput();
  BusyAsk ask = EndSignalAsk();
  if (orb_peek_key() == kKeyEscape) {
    orb_take_key();
    ask.cancel = true;
  }
  pacer_.Wait(0);
  return ask;
}

int WebPlatform::ReadKey() {
  KeyWait();
  ServePage();
  ApplyMouse();
  for (;;) {
    PassOverHistoryKeys();
    const int key = orb_take_key();
    if (key >= 0) {
      mouse_slot_open_ = true;
      pacer_.Breathe();
      return key;
    }
    pacer_.Wait(kKeyWaitMs);
    ServePage();
    KeyWait();
  }
}

bool WebPlatform::KeyPressed() {
  KeyWait();
  ServePage();
  PassOverHistoryKeys();
  if (orb_key_waiting() != 0) {
    pacer_.Breathe();
    return true;
  }
  ApplyMouse();
  mouse_slot_open_ = true;
  pacer_.Wait(kIdleWaitMs);
  return false;
}

ClockTime WebPlatform::ReadClock() {
  const double now = emscripten_get_now();
  if (now - last_clock_read_ < kClockRepeatMs) {
    if (now - pacer_.last_present() >= kPresentMs) pacer_.Present();
    orb_wait(1);
    ServePage();
  } else {
    pacer_.Breathe();
  }
  last_clock_read_ = emscripten_get_now();
  return ClockFromMs(orb_clock_ms());
}

void WebPlatform::Sound(unsigned hz) {
  if (!sounding_) ++tones_;
  sounding_ = true;
  orb_sound(static_cast<int>(hz));
}

void WebPlatform::NoSound() {
  sounding_ = false;
  orb_sound(0);
}

// Screen pixels become mickeys at the driver's ratio; what is left over waits for the next motion.
void WebPlatform::ApplyMouse() {
  if (!mouse_slot_open_) return;
  mouse_slot_open_ = false;
  stale_polls_ = 0;
  slot_closed_at_ = emscripten_get_now();
  double dx = 0, dy = 0;
  const int buttons = orb_take_mouse(&dx, &dy);
  const double px = dx + rest_x_;
  const double py = dy + rest_y_;
  const int mx = static_cast<int>(std::lround(px * mouse_.ratio_x / 8.0));
  const int my = static_cast<int>(std::lround(py * mouse_.ratio_y / 8.0));
  rest_x_ = px - mx * 8.0 / mouse_.ratio_x;
  rest_y_ = py - my * 8.0 / mouse_.ratio_y;
  if (mx != 0 || my != 0) mouse_.Move(mx, my);
  if (buttons >= 0) mouse_.SetButtons(buttons);
}

void WebPlatform::PollMouse() {
  if (!mouse_slot_open_ && ++stale_polls_ >= kStalePolls &&
      emscripten_get_now() - slot_closed_at_ >= kStalePollMs) {
    mouse_slot_open_ = true;
    pacer_.Breathe();  // such a loop shows nothing otherwise
  }
  ApplyMouse();
}

void WebPlatform::MouseInterrupt(MouseRegs& regs) {
  const uint16_t function = regs.ax;
  if (function == 0x03 || function == 0x0B) PollMouse();
  mouse_.Interrupt(regs);
  if (mouse_.installed && (function == 0x00 || function == 0x04)) {
    // The driver put its pointer somewhere: motion from before does not move it.
    orb_mouse_placed();
    rest_x_ = rest_y_ = 0;
  }
}

// The headless machine, giving the page a turn now and then to show its screen.
class WebScriptPlatform : public HeadlessPlatform {
 public:
  explicit WebScriptPlatform(ScriptPlayer script) : HeadlessPlatform(std::move(script)), pacer_(screen) {}

  int ReadKey() override {
    pacer_.Breathe();
    return HeadlessPlatform::ReadKey();
  }
  bool KeyPressed() override {
    pacer_.Breathe();
    return HeadlessPlatform::KeyPressed();
  }
  ClockTime ReadClock() override {
    pacer_.Breathe();
    return HeadlessPlatform::ReadClock();
  }
  BusyAsk LookWhileBusy() override {
    pacer_.Wait(0);
    return HeadlessPlatform::LookWhileBusy();
  }

 protected:
  void ShowTitle(const std::string& title) override { orb_title(title.c_str()); }

 private:
  Pacer pacer_;
};

// The live page's last picture: the end said in a box over the screen as the program left it.
void SayEnded(Screen& screen) {
  constexpr std::string_view kEnded = "The program has ended: press a key to start again";
  constexpr int kTop = 226, kBottom = 253, kLeft = 116;
  constexpr int kRight = kScreenWidth - 1 - kLeft;
  if (screen.mode != ScreenMode::Graphics) screen.InitGraph();
  Graphics& g = screen.gfx;
  g.SetViewPort(0, 0, kScreenWidth - 1, kScreenHeight - 1, true);
  g.SetTextStyle(0, 0, 1);
  g.SetFillStyle(kBlack);
  g.Bar(kLeft, kTop, kRight, kBottom);
  g.SetColor(kYellow);
  g.Rectangle(kLeft, kTop, kRight, kBottom);
  g.OutTextXY((kScreenWidth - 8 * static_cast<int>(kEnded.size())) / 2, (kTop + kBottom + 1) / 2 - 4, kEnded);
}

bool CopyFile(const char* from, const char* to) {
  std::error_code ec;
  std::filesystem::copy_file(from, to, ec);
  return !ec;
}

}  // namespace

WebPage OpenWebPage() {
  WebPage page;
  ::umask(022);  // Emscripten starts with 0777, and new files would have no permissions at all
  if (chdir(kFolder) != 0) std::fprintf(stderr, "orbitaliscope: no folder %s\n", kFolder);
  std::error_code ec;
  if (!std::filesystem::exists(kModelName, ec) && !CopyFile(kDemoModel, kModelName))
    std::fprintf(stderr, "orbitaliscope: cannot put the demonstration model into the folder\n");
  orb_folder_ready();
  const int state = orb_script_state();
  page.scripted = state != 0;
  page.recover = orb_recover_asked() != 0;
  if (page.scripted) {
    std::vector<char> text(static_cast<size_t>(orb_script_size()));
    orb_script_copy(text.data(), static_cast<int>(text.size()));
    (state == 2 ? page.error : page.script) = text.data();
  }
  return page;
}

std::unique_ptr<Platform> MakeWebPlatform(const WebPage& page, ScriptPlayer script) {
  if (page.scripted) return std::make_unique<WebScriptPlatform>(std::move(script));
  return std::make_unique<WebPlatform>();
}

void EndWebPage(Platform* platform, int status, const std::string& message, const std::string& dump_path,
                const std::string& screenshot_path) {
  if (platform != nullptr) {
    if (orb_script_state() == 0) SayEnded(platform->screen);
    std::make_unique<Canvas>()->Present(platform->screen);
  }
  orb_end(status, message.c_str(), dump_path.c_str(), screenshot_path.c_str());
}

bool WebForeignModel(const std::string& path) {
  return orb_is_foreign(path.c_str()) != 0;
}

namespace {
// The worker's results for a model: BASE.3d, BASE.notice, BASE.error.
std::string ImportResultBase(const std::string& path) {
  return std::string(kImportFolder) + "/" + std::filesystem::path(path).filename().string();
}
}  // namespace

void WebForgetConverted(const std::string& path) {
  const std::string base = ImportResultBase(path);
  for (const char* ending : {".notice", ".3d", ".error"}) std::remove((base + ending).c_str());
}

std::string WebConvertedModel(const std::string& path, std::vector<uint8_t>& main_file,
                              std::string& simplified) {
  const std::string base = ImportResultBase(path);
  // Each result is taken once: the next drop of the model is converted again.
  const auto take = [](const std::string& name, std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(name.c_str(), "rb");
    if (f == nullptr) return false;
    bytes.clear();
    std::array<uint8_t, 65536> chunk;
    for (size_t n; (n = std::fread(chunk.data(), 1, chunk.size(), f)) > 0;)
      bytes.insert(bytes.end(), chunk.data(), chunk.data() + n);
    std::fclose(f);
    std::remove(name.c_str());
    return true;
  };
  std::vector<uint8_t> notice;
  simplified = take(base + ".notice", notice) ? std::string(notice.begin(), notice.end()) : "";
  if (take(base + ".3d", main_file)) return "";
  simplified.clear();
  std::vector<uint8_t> why;
  if (take(base + ".error", why)) return std::string(why.begin(), why.end());
  return "cannot read " + path + ": the page converts a model when it is dropped or opened; open it again";
}

bool Platform::WriteScreenshot(const std::string& path) const {
  try {
    auto picture = std::make_unique<Picture>();
    std::array<Rgb, 16> palette{};
    screen.Render(*picture, palette);
    const std::vector<uint8_t> png = EncodePalettedPng(picture->data(), kScreenWidth, kScreenHeight, palette);
    const std::string tmp = path + ".tmp";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (f == nullptr) return false;
    bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
      std::remove(tmp.c_str());
      return false;
    }
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace orb
