#include "platform/sdl_platform.h"

#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <SDL_syswm.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <optional>

#include "machine/keys.h"
#include "machine/mouse_driver.h"
#include "platform/picture_place.h"

namespace orb {

namespace {

constexpr Uint32 kKeyWaitMs = 20;       // ReadKey: one wait on the event queue
constexpr Uint32 kIdleWaitMs = 10;      // KeyPressed answering no: time given back to the desktop
constexpr Uint32 kClockPresentMs = 15;  // ReadClock: at most one present this often
constexpr int kInputWaitMs = 20;        // ReadStandardInput: one wait for the input between event pumps
constexpr int kStalePolls = 16;         // polls of the driver without a key request ...
constexpr Uint32 kStalePollMs = 10;     // ... over this long: the devices move it anyway
constexpr int kSampleRate = 48000;
constexpr int kToneAmplitude = 3000;

using Picture = std::array<uint8_t, kScreenWidth * kScreenHeight>;
using Palette = std::array<Rgb, 16>;

// Motion gathered up to one button change, or up to now.
struct PendingMouse {
  double dx = 0;  // screen pixels
  double dy = 0;
  std::optional<int> buttons;
};

class SdlPlatform : public Platform {
 public:
  SdlPlatform(ScriptPlayer script, InputRecorder* recorder)
      : script_(std::move(script)), recorder_(recorder) {
    script_.SetRecorder(recorder);
  }
  ~SdlPlatform() override;

  bool Open(const WindowOptions& options, std::string* error);

  int ReadKey() override;
  bool KeyPressed() override;
  ClockTime ReadClock() override;
  ClockTime ReadClockQuietly() override;
  void Sound(unsigned hz) override;
  void NoSound() override;
  int ToneCount() const override { return tones_; }
  void MouseInterrupt(MouseRegs& regs) override;
  long ReadStandardInput(uint8_t* buf, size_t size) override;
  bool WaitForKeyOrDrop() override;
  BusyAsk LookWhileBusy() override;
  void BusyEnded() override {
    if (Scripted()) script_.TakeImported();
    if (recorder_ != nullptr) recorder_->Imported();
  }

 protected:
  void PumpInput() override;
  void DropTaken(const std::string& path) override { RecordDrop(path); }
  void ShowTitle(const std::string& title) override;

 private:
  static void AudioCallback(void* self, Uint8* stream, int len);
  void OpenSound();

  bool Scripted() const { return !script_.Exhausted(); }
  void PumpEvents();
  void HandleEvent(const SDL_Event& e);
  void HandleKeyDown(const SDL_KeyboardEvent& k);
  void HandleText(const char* utf8);
  void HandleMotion(int wx, int wy);
  void HandleButton(Uint8 button, bool down);
  void HandleDrop(const SDL_DropEvent& d);
  void RecordDrop(const std::string& path);
  void QueueKey(int code);
  // Drops the undo and redo keys at the front of the queue unless the main loop asks.
  void PassOverHistoryKeys();
  void ToggleFullscreen();
  void Screenshot();
  [[noreturn]] void Quit();

  // Gives the device motion and the next button change to the driver.
  void ApplyMouse();
  // A poll of the driver; see mouse_slot_open_.
  void PollMouse();
  void RecordKey(int key);
  void RecordIdle();
  void Present();
  // Where the picture sits in the window, in window coordinates.
  void PictureRect(double& x, double& y, double& scale) const;
  void PlaceHostPointer();

  ScriptPlayer script_;
  InputRecorder* recorder_;
  MouseDriver mouse_;

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  bool fullscreen_ = false;
  int windowed_w_ = 0;  // the window's size before fullscreen
  int windowed_h_ = 0;

  std::array<Picture, 2> frames_{};
  std::array<Palette, 2> palettes_{};
  int shown_ = -1;  // index of the frame on the window, -1 before the first
  bool redraw_ = true;
  Uint32 last_clock_present_ = 0;
  std::chrono::steady_clock::time_point last_clock_read_{};

  std::deque<int> keys_;
  std::deque<PendingMouse> mouse_queue_{1};  // the back one takes new motion
  int host_buttons_ = 0;
  bool host_known_ = false;  // host pointer position seen since the last placement
  double host_x_ = 0;        // host pointer on the screen, clamped to it
  double host_y_ = 0;
  double rest_x_ = 0;  // screen pixels not yet given as mickeys
  double rest_y_ = 0;
  // A replayed script carries out the mouse events between two keys or idle
  // checks at the first input request after them, so the devices may move the
  // driver only once between two recorded keys or idle checks.  A program that
  // polls the driver on and on without asking for a key gets the devices anyway.
  bool mouse_slot_open_ = true;
  int stale_polls_ = 0;
  Uint32 slot_closed_at_ = 0;

  // While busy a quit request is kept here instead of ending the program.
  bool busy_ = false;
  bool quit_asked_ = false;

  // A drop of several files opens the first of them.
  bool drop_batch_ = false;
  bool drop_batch_taken_ = false;

  SDL_AudioDeviceID audio_ = 0;
  std::atomic<unsigned> tone_hz_{0};
  int sample_rate_ = kSampleRate;
  double phase_ = 0;  // audio thread only
  int tones_ = 0;
  bool sounding_ = false;
};

SdlPlatform::~SdlPlatform() {
  if (audio_ != 0) SDL_CloseAudioDevice(audio_);
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  SDL_Quit();
}

bool SdlPlatform::Open(const WindowOptions& options, std::string* error) {
  auto fail = [error](const char* what) {
    if (error != nullptr) *error = std::string(what) + ": " + SDL_GetError();
    return false;
  };
  SDL_SetMainReady();
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return fail("cannot open the display");
  // SDL falls back on drivers that show nothing; only asked for by name do they count.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (SDL_getenv("SDL_VIDEODRIVER") == nullptr && driver != nullptr &&
      (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
    SDL_SetError("no display found (neither DISPLAY nor WAYLAND_DISPLAY leads to one)");
    return fail("cannot open the display");
  }

  // The largest whole scale that fits the desktop; a larger one asked for is cut to it.
  int fit = 1;
  SDL_Rect usable;
  const bool known = SDL_GetDisplayUsableBounds(0, &usable) == 0;
  if (known) fit = std::max(1, std::min(usable.w / kScreenWidth, usable.h / kScreenHeight));
  int scale = options.scale <= 0 ? fit : options.scale;
  if (known && scale > fit) {
    std::fprintf(stderr, "orbitaliscope: --scale %d does not fit the desktop (%d x %d); using %d\n", scale,
                 usable.w, usable.h, fit);
    scale = fit;
  }
  fullscreen_ = options.fullscreen;
  Uint32 flags = SDL_WINDOW_RESIZABLE | (fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  window_ = SDL_CreateWindow(Title().c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             kScreenWidth * scale, kScreenHeight * scale, flags);
  if (window_ == nullptr) return fail("cannot open a window");
  SDL_SetWindowMinimumSize(window_, kScreenWidth / 2, kScreenHeight / 2);

  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
  if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (renderer_ == nullptr) return fail("cannot draw in the window");
  texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kScreenWidth,
                               kScreenHeight);
  if (texture_ == nullptr) return fail("cannot draw in the window");
  SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);

  SDL_ShowCursor(SDL_DISABLE);
  SDL_StartTextInput();

  if (!options.mute) OpenSound();
  Present();
  return true;
}

void SdlPlatform::OpenSound() {
  // The sound libraries report a missing device on the terminal: keep them quiet
  // and say it once in a line of our own.
  std::fflush(stderr);
  const int saved = ::dup(STDERR_FILENO);
  const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (saved >= 0 && null_fd >= 0) ::dup2(null_fd, STDERR_FILENO);
  if (null_fd >= 0) ::close(null_fd);
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
    SDL_AudioSpec want{};
    SDL_AudioSpec have{};
    want.freq = kSampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    want.callback = &SdlPlatform::AudioCallback;
    want.userdata = this;
    audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (audio_ != 0 && (have.format != AUDIO_S16SYS || have.channels != 1)) {
      SDL_CloseAudioDevice(audio_);
      audio_ = 0;
    }
    if (audio_ != 0) sample_rate_ = have.freq;
  }
  std::fflush(stderr);
  if (saved >= 0) {
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
  }
  if (audio_ == 0) std::fprintf(stderr, "orbitaliscope: no sound device; running without sound\n");
}

// ---- Events ----

void SdlPlatform::PumpEvents() {
  SDL_Event e;
  while (SDL_PollEvent(&e) != 0) HandleEvent(e);
}

void SdlPlatform::HandleEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      if (busy_) {
        quit_asked_ = true;
        break;
      }
      Quit();
    case SDL_KEYDOWN:
      HandleKeyDown(e.key);
      break;
    case SDL_TEXTINPUT:
      HandleText(e.text.text);
      break;
    case SDL_MOUSEMOTION:
      HandleMotion(e.motion.x, e.motion.y);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      HandleMotion(e.button.x, e.button.y);
      HandleButton(e.button.button, e.type == SDL_MOUSEBUTTONDOWN);
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) host_known_ = false;  // the picture moved
      redraw_ = true;
      break;
    case SDL_DROPBEGIN:
    case SDL_DROPFILE:
    case SDL_DROPTEXT:
    case SDL_DROPCOMPLETE:
      HandleDrop(e.drop);
      break;
    case SDL_RENDER_TARGETS_RESET:
      redraw_ = true;
      break;
    case SDL_RENDER_DEVICE_RESET:
      shown_ = -1;  // the texture's contents are gone
      redraw_ = true;
      break;
    default:
      break;
  }
}

void SdlPlatform::HandleKeyDown(const SDL_KeyboardEvent& k) {
  const SDL_Keycode sym = k.keysym.sym;
  const bool enter = sym == SDLK_RETURN || sym == SDLK_KP_ENTER;
  // Shift+F11 and Shift+F12 are the program's keys (a turning picture, a drawing).
  if ((sym == SDLK_F11 || sym == SDLK_F12) && (k.keysym.mod & KMOD_SHIFT) != 0 &&
      (k.keysym.mod & (KMOD_CTRL | KMOD_ALT)) == 0) {
    if (k.repeat == 0) {
      QueueKey(kKeyFunctionPrefix);
      QueueKey(sym == SDLK_F11 ? kScanShiftF11 : kScanShiftF12);
    }
    return;
  }
  if ((enter && (k.keysym.mod & KMOD_ALT) != 0) || sym == SDLK_F11) {
    if (k.repeat == 0) ToggleFullscreen();
    return;
  }
  if (sym == SDLK_F12) {
    if (k.repeat == 0) Screenshot();
    return;
  }
  if (enter) {
    QueueKey(kKeyEnter);
  } else if (sym == SDLK_ESCAPE) {
    QueueKey(kKeyEscape);
  } else if (sym == SDLK_BACKSPACE) {
    QueueKey(kKeyBackspace);
  } else if (sym == SDLK_TAB) {
    QueueKey(kKeyTab);
  } else if (sym >= SDLK_F1 && sym <= SDLK_F10) {
    QueueKey(kKeyFunctionPrefix);
    QueueKey(kScanF1 + static_cast<int>(sym - SDLK_F1));
  } else if (sym == SDLK_UP || sym == SDLK_DOWN) {
    // As the keyboard spells them: the prefix, then the scan code.
    QueueKey(kKeyFunctionPrefix);
    QueueKey(sym == SDLK_UP ? kScanUp : kScanDown);
  } else if ((k.keysym.mod & KMOD_CTRL) != 0 && (k.keysym.mod & KMOD_ALT) == 0) {
    if (sym == SDLK_z) QueueKey((k.keysym.mod & KMOD_SHIFT) != 0 ? kKeyRedo : kKeyUndo);
    if (sym == SDLK_y) QueueKey(kKeyRedo);
    if (sym == SDLK_o) QueueKey(kKeyCtrlO);
  }
}

void SdlPlatform::PassOverHistoryKeys() {
  while (!between_commands && !keys_.empty() && IsHistoryKey(keys_.front())) {
    // Recorded all the same: a replay passes over it at the same request.
    if (recorder_ != nullptr) recorder_->HistoryKey(keys_.front());
    keys_.pop_front();
  }
}

// One key per code point; those above 255 have no key code.
void SdlPlatform::HandleText(const char* utf8) {
  const auto* s = reinterpret_cast<const unsigned char*>(utf8);
  while (*s != 0) {
    unsigned cp = *s;
    int extra = 0;
    if (cp >= 0xF0) {
      cp &= 0x07;
      extra = 3;
    } else if (cp >= 0xE0) {
      cp &= 0x0F;
      extra = 2;
    } else if (cp >= 0xC0) {
      cp &= 0x1F;
      extra = 1;
    } else if (cp >= 0x80) {
      ++s;  // a stray continuation byte
      continue;
    }
    ++s;
    for (; extra > 0 && (*s & 0xC0) == 0x80; --extra, ++s) cp = (cp << 6) | (*s & 0x3Fu);
    if (extra == 0 && cp <= 255) QueueKey(static_cast<int>(cp));
  }
}

void SdlPlatform::QueueKey(int code) {
  if (!Scripted()) keys_.push_back(code);
}

void SdlPlatform::HandleMotion(int wx, int wy) {
  double ox, oy, scale;
  PictureRect(ox, oy, scale);
  const double x = std::clamp((wx - ox) / scale, 0.0, kScreenWidth - 1e-3);
  const double y = std::clamp((wy - oy) / scale, 0.0, kScreenHeight - 1e-3);
  // Whole pixels, so that the driver's pixel is the one under the host pointer.
  if (host_known_ && !Scripted()) {
    mouse_queue_.back().dx += std::floor(x) - std::floor(host_x_);
    mouse_queue_.back().dy += std::floor(y) - std::floor(host_y_);
  }
  host_x_ = x;
  host_y_ = y;
  host_known_ = true;
}

void SdlPlatform::HandleButton(Uint8 button, bool down) {
  int bit = button == SDL_BUTTON_LEFT ? 1 : button == SDL_BUTTON_RIGHT ? 2 : 0;
  if (bit == 0) return;
  host_buttons_ = down ? host_buttons_ | bit : host_buttons_ & ~bit;
  if (Scripted()) return;
  mouse_queue_.back().buttons = host_buttons_;
  mouse_queue_.emplace_back();
}

void SdlPlatform::ShowTitle(const std::string& title) {
  SDL_SetWindowTitle(window_, title.c_str());
#if defined(SDL_VIDEO_DRIVER_X11)
  // SDL gives X the UTF-8 name only where Xlib converts it in the program's locale,
  // which is "C": the name is set here as it stands.
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window_, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  Display* display = info.info.x11.display;
  XChangeProperty(display, info.info.x11.window, XInternAtom(display, "_NET_WM_NAME", False),
                  XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
  XFlush(display);
#endif
}

void SdlPlatform::HandleDrop(const SDL_DropEvent& d) {
  if (d.type == SDL_DROPBEGIN) {
    drop_batch_ = true;
    drop_batch_taken_ = false;
  } else if (d.type == SDL_DROPCOMPLETE) {
    drop_batch_ = false;
  } else if (d.type == SDL_DROPFILE && d.file != nullptr && !Scripted() &&
             !(drop_batch_ && drop_batch_taken_)) {
    DropFile(d.file);
    drop_batch_taken_ = true;
  }
  if (d.file != nullptr) SDL_free(d.file);
}

void SdlPlatform::RecordDrop(const std::string& path) {
  if (recorder_ != nullptr) recorder_->Drop(path);
}

void SdlPlatform::PumpInput() {
  PumpEvents();
  if (Scripted()) script_.RunPending(mouse_, *this);
}

bool SdlPlatform::WaitForKeyOrDrop() {
  PumpInput();
  if (Scripted()) return !HasDroppedFile();
  ApplyMouse();
  while (keys_.empty() && !HasDroppedFile()) {
    Present();
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, kKeyWaitMs) != 0) HandleEvent(e);
    PumpEvents();
  }
  return !keys_.empty();
}

BusyAsk SdlPlatform::LookWhileBusy() {
  busy_ = true;
  PumpEvents();
  busy_ = false;
  BusyAsk ask = EndSignalAsk();
  if (quit_asked_) {
    ask.quit = true;
    ask.quit_status = 0;
  }
  bool escape = false;
  if (Scripted()) {
    escape = script_.TakeKeyIf(kKeyEscape);
  } else if (const auto at = std::find(keys_.begin(), keys_.end(), kKeyEscape); at != keys_.end()) {
    // The keys typed before it wait for the next key request.
    keys_.erase(at);
    escape = true;
  }
  if (escape) {
    RecordKey(kKeyEscape);
    ask.cancel = true;
  }
  Present();
  return ask;
}

void SdlPlatform::ToggleFullscreen() {
  fullscreen_ = !fullscreen_;
  if (fullscreen_) SDL_GetWindowSize(window_, &windowed_w_, &windowed_h_);
  SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  // Back in a window, its size as it was: SDL may otherwise go on counting with
  // the size of the screen, and the picture is placed for a window it is not in.
  if (!fullscreen_ && windowed_w_ > 0 && windowed_h_ > 0)
    SDL_SetWindowSize(window_, windowed_w_, windowed_h_);
  // The picture's place is taken afresh from the window's new size at the next
  // presentation; the host pointer's place on the picture is not known until it moves.
  host_known_ = false;
  redraw_ = true;
}

void SdlPlatform::Screenshot() {
  for (int n = 0; n <= 9999; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "orbitaliscope-%04d.png", n);
    std::error_code ec;
    if (std::filesystem::exists(name, ec) || ec) continue;
    if (WriteScreenshot(name))
      std::fprintf(stderr, "screenshot %s\n", name);
    else
      std::fprintf(stderr, "cannot write screenshot %s\n", name);
    return;
  }
  std::fprintf(stderr, "no free screenshot name\n");
}

void SdlPlatform::Quit() {
  if (recorder_ != nullptr) recorder_->Flush();
  throw ProgramExit{0};
}

// ---- Mouse ----

void SdlPlatform::ApplyMouse() {
  if (!mouse_slot_open_) return;
  mouse_slot_open_ = false;
  stale_polls_ = 0;
  slot_closed_at_ = SDL_GetTicks();
  PendingMouse m = mouse_queue_.front();
  if (mouse_queue_.size() > 1)
    mouse_queue_.pop_front();
  else
    mouse_queue_.front() = PendingMouse{};

  // Screen pixels to mickeys at the driver's ratio; what is left over waits for the next motion.
  const double px = m.dx + rest_x_;
  const double py = m.dy + rest_y_;
  const int dx = static_cast<int>(std::lround(px * mouse_.ratio_x / 8.0));
  const int dy = static_cast<int>(std::lround(py * mouse_.ratio_y / 8.0));
  rest_x_ = px - dx * 8.0 / mouse_.ratio_x;
  rest_y_ = py - dy * 8.0 / mouse_.ratio_y;
  if (dx != 0 || dy != 0) {
    mouse_.Move(dx, dy);
    if (recorder_ != nullptr) recorder_->MouseMove(dx, dy);
  }
  if (m.buttons && (*m.buttons & 3) != mouse_.buttons) {
    mouse_.SetButtons(*m.buttons);
    if (recorder_ != nullptr) recorder_->MouseButtons(mouse_.buttons);
  }
}

// The driver put its pointer somewhere: the host pointer goes there too.
void SdlPlatform::PlaceHostPointer() {
  mouse_queue_.assign(1, PendingMouse{});
  mouse_queue_.front().buttons = host_buttons_;
  rest_x_ = rest_y_ = 0;
  if (SDL_GetMouseFocus() != window_) {
    host_known_ = false;
    return;
  }
  double ox, oy, scale;
  PictureRect(ox, oy, scale);
  host_x_ = mouse_.x + 0.5;
  host_y_ = mouse_.y + 0.5;
  host_known_ = true;
  SDL_WarpMouseInWindow(window_, static_cast<int>(ox + host_x_ * scale),
                        static_cast<int>(oy + host_y_ * scale));
}

void SdlPlatform::PollMouse() {
  if (!mouse_slot_open_ && ++stale_polls_ >= kStalePolls &&
      SDL_GetTicks() - slot_closed_at_ >= kStalePollMs) {
    mouse_slot_open_ = true;
    Present();  // such a loop shows nothing otherwise
  }
  ApplyMouse();
}

void SdlPlatform::RecordKey(int key) {
  mouse_slot_open_ = true;
  if (recorder_ != nullptr) recorder_->Key(key);
}

void SdlPlatform::RecordIdle() {
  mouse_slot_open_ = true;
  if (recorder_ != nullptr) recorder_->Idle();
}

void SdlPlatform::MouseInterrupt(MouseRegs& regs) {
  const uint16_t function = regs.ax;
  if (function == 0x03 || function == 0x0B) {
    PumpEvents();
    if (Scripted())
      script_.RunPending(mouse_, *this);
    else
      PollMouse();
  }
  mouse_.Interrupt(regs);
  if (mouse_.installed && (function == 0x00 || function == 0x04)) {
    PumpEvents();
    PlaceHostPointer();
  }
}

// ---- Keyboard ----

int SdlPlatform::ReadKey() {
  KeyWait();
  PumpEvents();
  if (Scripted()) {
    if (std::optional<int> key = script_.TakeKey(mouse_, *this)) {
      RecordKey(*key);
      return *key;
    }
  }
  ApplyMouse();
  PassOverHistoryKeys();
  while (keys_.empty()) {
    Present();
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, kKeyWaitMs) != 0) HandleEvent(e);
    PumpEvents();
    PassOverHistoryKeys();
    KeyWait();
  }
  const int key = keys_.front();
  keys_.pop_front();
  RecordKey(key);
  return key;
}

bool SdlPlatform::KeyPressed() {
  KeyWait();
  PumpEvents();
  bool idle = false;
  if (Scripted()) {
    script_.RunPending(mouse_, *this);
    script_.PassOverHistoryKeys(mouse_, *this);
    if (script_.KeyNext()) {
      Present();
      return true;
    }
    idle = script_.TakeIdle();
  }
  if (!idle) {
    ApplyMouse();
    PassOverHistoryKeys();
    if (!keys_.empty()) {
      Present();
      return true;
    }
  }
  RecordIdle();
  Present();
  SDL_Event e;
  if (SDL_WaitEventTimeout(&e, kIdleWaitMs) != 0) {
    HandleEvent(e);
    PumpEvents();
  }
  return false;
}

// ---- Standard input ----

// Waits for the input in short steps and keeps the window going between them.
long SdlPlatform::ReadStandardInput(uint8_t* buf, size_t size) {
  for (;;) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    const int ready = ::poll(&input, 1, kInputWaitMs);
    if (ready > 0) {
      const ssize_t n = ::read(STDIN_FILENO, buf, size);
      if (n >= 0 || (errno != EINTR && errno != EAGAIN)) return n;
    } else if (ready < 0 && errno != EINTR) {
      return -1;
    }
    PumpEvents();
    Present();
    KeyWait();
  }
}

// ---- Clock ----

ClockTime SdlPlatform::ReadClock() {
  using std::chrono::steady_clock;
  if (steady_clock::now() - last_clock_read_ < std::chrono::milliseconds(1)) SDL_Delay(1);
  PumpEvents();
  const Uint32 ticks = SDL_GetTicks();
  if (ticks - last_clock_present_ >= kClockPresentMs) {
    last_clock_present_ = ticks;
    Present();
  }
  last_clock_read_ = steady_clock::now();
  return ReadClockQuietly();
}

ClockTime SdlPlatform::ReadClockQuietly() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  ClockTime c;
  c.hours = static_cast<uint16_t>(local.tm_hour);
  c.minutes = static_cast<uint16_t>(local.tm_min);
  c.seconds = static_cast<uint16_t>(std::min(local.tm_sec, 59));
  c.hundredths = static_cast<uint16_t>(ms / 10);
  return c;
}

// ---- Speaker ----

void SdlPlatform::AudioCallback(void* self, Uint8* stream, int len) {
  auto* p = static_cast<SdlPlatform*>(self);
  auto* out = reinterpret_cast<Sint16*>(stream);
  const int n = len / static_cast<int>(sizeof(Sint16));
  const unsigned hz = p->tone_hz_.load(std::memory_order_relaxed);
  if (hz == 0) {
    std::fill(out, out + n, Sint16{0});
    return;
  }
  const double step = static_cast<double>(hz) / p->sample_rate_;
  for (int i = 0; i < n; ++i) {
    out[i] = static_cast<Sint16>(p->phase_ < 0.5 ? kToneAmplitude : -kToneAmplitude);
    p->phase_ += step;
    p->phase_ -= std::floor(p->phase_);
  }
}

void SdlPlatform::Sound(unsigned hz) {
  if (!sounding_) ++tones_;
  sounding_ = true;
  tone_hz_.store(hz, std::memory_order_relaxed);
  if (audio_ != 0) SDL_PauseAudioDevice(audio_, hz == 0 ? 1 : 0);
}

void SdlPlatform::NoSound() {
  sounding_ = false;
  tone_hz_.store(0, std::memory_order_relaxed);
  if (audio_ != 0) SDL_PauseAudioDevice(audio_, 1);
}

// ---- Presenting ----

void SdlPlatform::PictureRect(double& x, double& y, double& scale) const {
  int ww = kScreenWidth, wh = kScreenHeight;
  SDL_GetWindowSize(window_, &ww, &wh);
  const PicturePlace place = PlacePicture(ww, wh);
  x = place.x;
  y = place.y;
  scale = place.scale;
}

void SdlPlatform::Present() {
  const int next = shown_ == 0 ? 1 : 0;
  Picture& picture = frames_[next];
  Palette& palette = palettes_[next];
  screen.Render(picture, palette);
  const bool same = shown_ >= 0 && std::memcmp(picture.data(), frames_[shown_].data(), picture.size()) == 0 &&
                    std::memcmp(palette.data(), palettes_[shown_].data(), sizeof palette) == 0;
  if (!same) {
    std::array<Uint32, 16> argb;
    for (size_t i = 0; i < argb.size(); ++i)
      argb[i] = 0xFF000000u | Uint32{palette[i].r} << 16 | Uint32{palette[i].g} << 8 | palette[i].b;
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0) return;
    for (int row = 0; row < kScreenHeight; ++row) {
      auto* dst =
          reinterpret_cast<Uint32*>(static_cast<Uint8*>(pixels) + static_cast<std::ptrdiff_t>(row) * pitch);
      const uint8_t* src = picture.data() + static_cast<size_t>(row) * kScreenWidth;
      for (int col = 0; col < kScreenWidth; ++col) dst[col] = argb[src[col] & 15];
    }
    SDL_UnlockTexture(texture_);
    shown_ = next;
  } else if (!redraw_) {
    return;
  }
  redraw_ = false;

  // The renderer may count in pixels other than the window's.
  int ww = 1, wh = 1, ow = 1, oh = 1;
  SDL_GetWindowSize(window_, &ww, &wh);
  if (SDL_GetRendererOutputSize(renderer_, &ow, &oh) != 0) {
    ow = ww;
    oh = wh;
  }
  const PixelRect at = PlaceInOutput(PlacePicture(ww, wh), ww, wh, ow, oh);
  const SDL_Rect dst{at.x, at.y, at.w, at.h};
  // The whole output, as it is now: after a change of fullscreen the renderer may
  // keep the viewport of the size before.
  SDL_RenderSetViewport(renderer_, nullptr);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
  SDL_RenderPresent(renderer_);
}

}  // namespace

}  // namespace orb

// The module's entry (WindowModuleEntry), found by its name.
extern "C" __attribute__((visibility("default"))) orb::Platform* orb_make_window_platform(
    const orb::WindowOptions& options, orb::ScriptPlayer script, orb::InputRecorder* recorder,
    std::string* error) {
  auto platform = std::make_unique<orb::SdlPlatform>(std::move(script), recorder);
  if (!platform->Open(options, error)) return nullptr;
  return platform.release();
}
