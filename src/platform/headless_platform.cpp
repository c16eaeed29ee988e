/*
 * Runs the program without a screen or a user: keys, mouse events and idle moments come from the
 * script, and the keys, idle answers and drops taken go on to the recorder when there is one. A
 * key request that the script cannot answer ends the run through an exception.
 */
#include "platform/headless_platform.h"

#include "machine/keys.h"

namespace orb {

void HeadlessPlatform::ScriptEnded() {
  throw ProgramExit{kScriptEndStatus};
}

int HeadlessPlatform::ReadKey() {
  KeyWait();
  std::optional<int> key = script_.TakeKey(mouse_, *this);
  if (!key) ScriptEnded();
  if (recorder_ != nullptr) recorder_->Key(*key);
  return *key;
}

// Gives false only for an idle event; with neither a key nor an idle next the run ends, so a
// polling loop cannot spin for ever.
bool HeadlessPlatform::KeyPressed() {
  KeyWait();
  script_.RunPending(mouse_, *this);
  script_.PassOverHistoryKeys(mouse_, *this);
  if (script_.KeyNext()) return true;
  if (script_.TakeIdle()) {
    if (recorder_ != nullptr) recorder_->Idle();
    return false;
  }
  ScriptEnded();
}

bool HeadlessPlatform::WaitForKeyOrDrop() {
  PumpInput();
  return !HasDroppedFile();
}

BusyAsk HeadlessPlatform::LookWhileBusy() {
  BusyAsk ask = EndSignalAsk();
  if (script_.TakeKeyIf(kKeyEscape)) {
    if (recorder_ != nullptr) recorder_->Key(kKeyEscape);
    ask.cancel = true;
  }
  return ask;
}

void HeadlessPlatform::BusyEnded() {
  script_.TakeImported();
  if (recorder_ != nullptr) recorder_->Imported();
}

long HeadlessPlatform::BusyMilliseconds(std::chrono::steady_clock::time_point start) const {
  (void)start;
  return 500;
}

void HeadlessPlatform::DropTaken(const std::string& path) {
  if (recorder_ != nullptr) recorder_->Drop(path);
}

ClockTime HeadlessPlatform::ReadClock() {
  // The reading is the time before the step: 4320000 gives 12:00:00.00, and the last hundredth of
  // the day steps to 0.
  long t = clock_;
  clock_ = (clock_ + 1) % kDay;
  ClockTime c;
  c.hundredths = static_cast<uint16_t>(t % 100);
  c.seconds = static_cast<uint16_t>(t / 100 % 60);
  c.minutes = static_cast<uint16_t>(t / 6000 % 60);
  c.hours = static_cast<uint16_t>(t / 360000);
  return c;
}

void HeadlessPlatform::Sound(unsigned hz) {
  (void)hz;
  // A change of pitch while sounding is not a new tone; NoSound has to come in between.
  if (!sounding_) ++tones_;
  sounding_ = true;
}

void HeadlessPlatform::MouseInterrupt(MouseRegs& regs) {
  // Position and motion queries play the pending script events first, so that the answer includes
  // them.
  if (regs.ax == 0x03 || regs.ax == 0x0B) script_.RunPending(mouse_, *this);
  mouse_.Interrupt(regs);
}

}  // namespace orb
