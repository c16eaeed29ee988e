// The one seam between the program and the machine it runs on: keyboard,
// clock, speaker, mouse driver and the screen memory.  A window backend and a
// headless backend implement it; the program never knows which one it has.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "machine/mouse_driver.h"
#include "machine/screen.h"

namespace orb {

// Time of day as the DOS clock gives it.
struct ClockTime {
  uint16_t hours = 0;
  uint16_t minutes = 0;
  uint16_t seconds = 0;
  uint16_t hundredths = 0;
};

// Thrown to end the program from anywhere; main() turns it into the exit status.
struct ProgramExit {
  int status = 0;
};

// What the user asked while the program was busy with a long task.
struct BusyAsk {
  bool cancel = false;  // Esc
  bool quit = false;    // the window closed, or an end signal
  int quit_status = 0;  // the exit status the quit ends the program with
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Keyboard: waits for a key, no echo.  Function keys give 0, then the scan code.
  virtual int ReadKey() = 0;
  // True when a key can be read without waiting.
  virtual bool KeyPressed() = 0;

  // Reads up to `size` bytes of the process's standard input, waiting until there
  // are some (a window stays live meanwhile and may end the program).  The count
  // read, 0 at the end of the input, -1 on an error (errno tells which).
  virtual long ReadStandardInput(uint8_t* buf, size_t size);

  // Time of day (hours, minutes, seconds, hundredths).
  virtual ClockTime ReadClock() = 0;
  // The same clock for bookkeeping between keys (the autosave's count), without
  // the upkeep of a busy wait: no events gathered, nothing presented.
  virtual ClockTime ReadClockQuietly() { return ReadClock(); }

  // PC speaker.
  virtual void Sound(unsigned hz) = 0;
  virtual void NoSound() = 0;
  // Tones sounded so far.
  virtual int ToneCount() const = 0;
  // A tone of `hundredths` that the backend times by itself, after the tones it has
  // queued, while the program goes on: true when it took it; false, and the caller
  // sounds it and waits (the DOS way).
  virtual bool QueueTone(unsigned hz, uint16_t hundredths) {
    (void)hz;
    (void)hundredths;
    return false;
  }

  // INT 33h: functions 0, 3, 4, 0Bh, 0Fh.
  virtual void MouseInterrupt(MouseRegs& regs) = 0;
  // BIOS video mode byte (0040h:0049h).
  virtual uint8_t BiosVideoMode() const { return screen.mode == ScreenMode::Graphics ? 0x12 : 0x03; }

  // The screen memory: graphics picture and text screen.
  Screen screen;

  // Writes the current screen as a PNG file; returns false on failure.
  bool WriteScreenshot(const std::string& path) const;

  // Set by the shell: writes the state dump of the program to a file.
  std::function<void(const std::string&)> dump_writer;

  // True while the main loop takes its key between two commands; only then do
  // the undo and redo keys arrive (machine/keys.h).
  bool between_commands = false;
  // Set by the shell: runs at every key request and while the backend waits.
  std::function<void()> key_wait_hook;

  // While a long task runs (an import): gathers the input delivered so far and
  // shows the screen, without waiting and without ending the program.  It takes
  // no key but an Esc (in a script: the very next event), which asks to cancel;
  // a quit request or an end signal is given back for the task to end first.
  virtual BusyAsk LookWhileBusy();
  // The long task has ended (a recording marks it, so that an Esc after it
  // stays a key in the replay).
  virtual void BusyEnded() {}
  // Milliseconds the task begun at `start` has taken, by the clock that decides
  // what it shows: the real one; the headless machine's stands at 500.
  virtual long BusyMilliseconds(std::chrono::steady_clock::time_point start) const;

  // Files dropped on the window wait here, oldest first, until the main loop
  // takes them between two commands.
  void DropFile(const std::string& path) { drops_.push_back(path); }
  // Gathers the input delivered so far, then takes the oldest dropped file.
  std::optional<std::string> TakeDroppedFile();
  // Waits until a key can be read or a file has been dropped; true for a key.
  virtual bool WaitForKeyOrDrop() { return true; }

  // The title of the window (or of the page); the backend is told only when it changes.
  void SetTitle(const std::string& title);
  const std::string& Title() const { return title_; }

 protected:
  // Backends call this at every key request and in their waits: it ends the
  // program on a caught end signal, then runs key_wait_hook.
  void KeyWait();
  // The end signal caught, as a quit of LookWhileBusy.
  static BusyAsk EndSignalAsk();
  bool HasDroppedFile() const { return !drops_.empty(); }
  // Gathers what the devices or the script have delivered, dropped files among it.
  virtual void PumpInput() {}
  // A dropped file was taken (for the recorder).
  virtual void DropTaken(const std::string& path) { (void)path; }
  // Shows a new title where the backend has one (a headless run only keeps it).
  virtual void ShowTitle(const std::string& title) { (void)title; }

 private:
  std::deque<std::string> drops_;
  std::string title_ = "ORBITALISCOPE 3D";
};

// SIGTERM, SIGHUP and SIGINT only set a flag from then on; the next KeyWait
// ends the program (ProgramExit with 128 + the signal number).  Signals that
// have a handler already (the window's quit request) keep it.
void CatchEndSignals();
// The end signal caught, 0 when none.
int CaughtEndSignal();

// The platform the program runs on; set once by main() (or by a test).
Platform& Sys();
void SetSys(Platform* platform);

}  // namespace orb
