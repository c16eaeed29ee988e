// Recovery of unsaved work: while the work differs from what was last loaded or
// saved, a copy of it (session/work_file.h: everything undo restores) is kept in
// the user's state folder, written every 60 s of the program's clock and at every
// end the program sees.  The folder must be the user's own, not a link, mode 0700;
// each program holds a lock on its copy, and a start offers only the copies of
// programs that have ended.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "session/undo_history.h"

namespace orb {

inline constexpr long kAutosaveHundredths = 60L * 100;
inline constexpr int kRecoveryDays = 14;
inline constexpr size_t kRecoveryCopies = 10;

// A copy of an ended program's work, as the question after the splash lists it.
struct KeptCopy {
  std::string base;  // its files in the folder: base.work
  int64_t written = 0;
  std::string name;  // its main file's path, as the copy holds it
  int points = 0;
};

struct RecoveryState {
  std::string Folder;             // where the copies are kept; empty: none are kept
  int FolderFd = -1;              // the folder, opened once it was found trustworthy
  bool Recover = false;           // --recover, or r to the question: start with the chosen copy
  bool Ask = false;               // the question after the splash is asked when a copy is offered
  bool Running = false;           // the main loop runs; copies are written from then on
  std::string Base;               // this session's files in the folder: Base.work, its lock Base.lock
  int LockFd = -1;                // held (flock) while the program runs
  std::vector<KeptCopy> Offered;  // the copies of ended programs, the newest first
  size_t Chosen = 0;              // the one --recover or the question takes
  int SideCopies = 0;             // copies of replaced work written by this session
  bool CopyOnDisk = false;
  bool WriteFailed = false;    // said once on stderr
  WorkState Clean;             // the work as last loaded or saved, drawing by-products left out
  bool CleanOnNoDisk = false;  // the last load was a conversion: no work is as on a disk
  // The names the work was last loaded or saved under, and where that file is.
  std::string CleanName;
  MainFileState CleanMainFile;
  std::string CleanPath;
  WorkState Written;  // the work as last written to the copy, the same way
  long SeenFileEvents = -1;
  long LastClock = -1;  // hundredths since midnight at the last look
  long Elapsed = 0;     // hundredths since the last autosave
};

inline RecoveryState Recovery;

// $XDG_STATE_HOME/orbitaliscope, else ~/.local/state/orbitaliscope; empty when no
// home folder is known.
std::string DefaultRecoveryFolder();

// Before the program runs: makes the folder (or checks the one there: the user's,
// not a link, mode 0700), takes this session's lock, removes copies older than 14
// days and all but the 10 newest, and finds the newest copy of an ended program,
// which `notice` then names (unless --recover takes it).  An error message when the
// folder cannot be used; no copies are kept then.
std::string OpenRecovery(const std::string& folder, bool recover, std::string& notice,
                         const std::string& how = "--recover", const std::string& recover_file = {});

// OpenRecovery for a run: in `dir`, else (with a window) in the default folder;
// a headless run without `dir` keeps no copies and asks nothing.  Its notice or
// error on stderr; `how` is what the notice says opens the copy.
void SetUpRecovery(bool headless, const std::string& dir, bool recover, const std::string& how = "--recover",
                   const std::string& recover_file = {});

// After the splash: when copies are offered and --recover did not take one, the text
// screen lists them, the newest first (date, file, points), and asks: i and m (or the
// arrows) choose, r recovers the chosen one, d discards it, Esc or another key keeps
// them all.  Only keys pressed after the question is shown answer it.
void AskAboutKeptWork();

// When the main loop starts: takes the work as loaded, puts the chosen copy in
// its place for --recover or r, and from then on keeps the copy (catching the end
// signals and looking at the clock at every key request).  While a command's work
// is half done (services/half_done.h) the copy holds the work as it stood before;
// a load that replaces unsaved work without a question keeps that work as a copy of
// its own, offered at the next start like any other.
void StartRecovery();
// The look at every key request: the work after a load or save, and the autosave.
void RecoveryTick();
// At the end of the program: the copy written when the work is unsaved, removed
// when it is not; the lock let go.
void RecoveryAtEnd();
// After the look that tells whether the work is unsaved (the title's, after each command,
// undo and load or save): a copy of work that is as on disk again goes at once, so that a
// kill right after a save offers nothing.
void FollowSavedWork(bool unsaved);
// The copy brought up to date now (the page about to be hidden or left).
void KeepCopyNow();

// The work differs from what was last loaded or saved (the test the copies use).
bool WorkUnsaved();

}  // namespace orb
