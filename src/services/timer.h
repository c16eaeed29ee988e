// Pauses timed from the time of day, and the acknowledgement beep.
#pragma once

#include <cstdint>

#include "services/numeric.h"

namespace orb {

struct TimerState {
  uint16_t StartHours = 0;
  uint16_t StartMinutes = 0;
  uint16_t StartSeconds = 0;
  uint16_t StartHundredths = 0;
};

inline TimerState Timer;

void StartTimer();
// Seconds since the last StartTimer; a wait across midnight counts on past it.
Real ElapsedSeconds();
void WaitHundredths(uint16_t n);
// 1000 Hz for 3 hundredths.
void Beep();

}  // namespace orb
