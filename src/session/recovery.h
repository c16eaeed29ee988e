// Recovery of unsaved work: while the model differs from what was last loaded or
// saved, a copy of it is kept as an objects file in the user's state folder,
// written every 60 s of the program's clock and at every end the program sees.
#pragma once

#include <string>

#include "model/file_io.h"

namespace orb {

inline constexpr long kAutosaveHundredths = 60L * 100;
inline constexpr int kRecoveryDays = 14;
inline constexpr size_t kRecoveryCopies = 10;

struct RecoveryState {
  std::string Folder;    // where the copies are kept; empty: none are kept
  bool Recover = false;  // --recover: start with the newest copy
  bool Running = false;  // the main loop runs; copies are written from then on
  std::string CopyPath;  // this session's copy
  std::string NamePath;  // beside it: the main file's name
  bool CopyOnDisk = false;
  bool WriteFailed = false;  // said once on stderr
  Bytes Clean;               // the model as last loaded or saved
  Bytes Written;             // the model as last written to the copy
  long SeenFileEvents = -1;
  long LastClock = -1;  // hundredths since midnight at the last look
  long Elapsed = 0;     // hundredths since the last autosave
};

inline RecoveryState Recovery;

// $XDG_STATE_HOME/orbitaliscope, else ~/.local/state/orbitaliscope; empty when no
// home folder is known.
std::string DefaultRecoveryFolder();

// Before the program runs: makes the folder, removes copies older than 14 days and
// all but the 10 newest, and says on `err` when unsaved work is kept (unless
// --recover takes it).  An error message when the folder cannot be used; no copies
// are kept then.
std::string OpenRecovery(const std::string& folder, bool recover, std::string& notice,
                         const std::string& how = "--recover");

// OpenRecovery for a run: in `dir`, else (with a window) in the default folder;
// a headless run without `dir` keeps no copies.  Its notice or error on stderr;
// `how` is what the notice says opens the copy.
void SetUpRecovery(bool headless, const std::string& dir, bool recover, const std::string& how = "--recover");

// When the main loop starts: takes the model as loaded, puts the newest copy in
// its place for --recover, and from then on keeps the copy (catching the end
// signals and looking at the clock at every key request).
void StartRecovery();
// The look at every key request: the model after a load or save, and the autosave.
void RecoveryTick();
// At the end of the program: the copy written when the work is unsaved, removed
// when it is not.
void RecoveryAtEnd();

// True while the model differs from what was last loaded or saved: the test the
// copies follow.  The model after a load or save is taken here too, so the answer
// holds where no copies are kept.
bool WorkUnsaved();

}  // namespace orb
