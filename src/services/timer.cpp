/*
 * Times pauses as the difference of two time-of-day readings, the first held in the shared Timer.
 * WaitHundredths restarts it, so a measurement begun earlier is lost.
 */
#include "services/timer.h"

#include "platform/platform.h"

namespace orb {

namespace {
constexpr Real kSecondsPerDay = 24.0 * 3600.0;

Real SecondsSinceMidnight(Real h, Real m, Real s, Real cs) {
  return h * 3600.0 + m * 60.0 + s + cs / 100.0;
}
}  // namespace

void StartTimer() {
  ClockTime t = Sys().ReadClock();
  Timer.StartHours = t.hours;
  Timer.StartMinutes = t.minutes;
  Timer.StartSeconds = t.seconds;
  Timer.StartHundredths = t.hundredths;
}

Real ElapsedSeconds() {
  ClockTime t = Sys().ReadClock();
  Real now = SecondsSinceMidnight(t.hours, t.minutes, t.seconds, t.hundredths);
  Real start =
      SecondsSinceMidnight(Timer.StartHours, Timer.StartMinutes, Timer.StartSeconds, Timer.StartHundredths);
  Real e = now - start;
  // Midnight has passed: from 86399.5 to 0.5 gives -86399, and a day added makes 1 second. Whole
  // days are not counted.
  if (e < 0) e += kSecondsPerDay;
  return e;
}

void WaitHundredths(uint16_t n) {
  StartTimer();
  const Real target = n / 100.0;
  Real e;
  do {
    e = ElapsedSeconds();
  } while (e < target - 1e-9);
}

void Beep() {
  // A queued tone needs no wait here.
  if (Sys().QueueTone(1000, 3)) return;
  Sys().Sound(1000);
  WaitHundredths(3);
  Sys().NoSound();
}

}  // namespace orb
