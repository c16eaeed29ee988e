// Commands that wait for the user while their work is half done (a load that has
// emptied the model or named another file, a maker): while one runs, the copy of
// unsaved work holds the work as it stood when it began.
#pragma once

#include <exception>
#include <functional>

namespace orb {

struct HalfDoneState {
  int Depth = 0;                  // the half-done commands running, nested
  bool EndedInside = false;       // the program ended (an exception left) inside one
  std::function<void()> OnBegin;  // set by the session: the work as it stands is taken aside
};

inline HalfDoneState HalfDone;

// Marks the scope of a command whose work is half done until it ends.
class HalfDoneWork {
 public:
  HalfDoneWork() {
    if (HalfDone.Depth++ == 0 && HalfDone.OnBegin) HalfDone.OnBegin();
  }
  ~HalfDoneWork() {
    if (std::uncaught_exceptions() > exceptions_) HalfDone.EndedInside = true;
    --HalfDone.Depth;
  }
  HalfDoneWork(const HalfDoneWork&) = delete;
  HalfDoneWork& operator=(const HalfDoneWork&) = delete;

 private:
  int exceptions_ = std::uncaught_exceptions();
};

}  // namespace orb
