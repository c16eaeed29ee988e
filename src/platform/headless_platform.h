// The headless machine: the screen lives in memory, the clock is virtual
// (12:00:00.00 at start, one hundredth further at each reading), tones are
// counted and input comes from a script.  When the script is used up the run
// ends with exit status 3.
#pragma once

#include "machine/mouse_driver.h"
#include "platform/platform.h"
#include "platform/script.h"

namespace orb {

inline constexpr int kScriptEndStatus = 3;

class HeadlessPlatform : public Platform {
 public:
  explicit HeadlessPlatform(ScriptPlayer script = {}, InputRecorder* recorder = nullptr)
      : script_(std::move(script)), recorder_(recorder) {
    script_.SetRecorder(recorder);
  }

  int ReadKey() override;
  bool KeyPressed() override;
  ClockTime ReadClock() override;
  void Sound(unsigned hz) override;
  void NoSound() override { sounding_ = false; }
  int ToneCount() const override { return tones_; }
  void MouseInterrupt(MouseRegs& regs) override;

  bool WaitForKeyOrDrop() override;
  // The script's next event is taken when it is an Esc; no other is played
  // while the task runs.  The busy clock stands at 500 ms, so that a task shows what
  // it shows after half a second at once, the same in every replay.
  BusyAsk LookWhileBusy() override;
  long BusyMilliseconds(std::chrono::steady_clock::time_point start) const override;
  void BusyEnded() override;

  // Sets the virtual clock, in hundredths since midnight.
  void SetClock(long hundredths) { clock_ = hundredths % kDay; }
  MouseDriver& mouse() { return mouse_; }

 protected:
  void PumpInput() override { script_.RunPending(mouse_, *this); }
  void DropTaken(const std::string& path) override;

 private:
  static constexpr long kDay = 24L * 3600 * 100;
  [[noreturn]] void ScriptEnded();
  ScriptPlayer script_;
  InputRecorder* recorder_;
  MouseDriver mouse_;
  long clock_ = 12L * 3600 * 100;
  int tones_ = 0;
  bool sounding_ = false;
};

}  // namespace orb
