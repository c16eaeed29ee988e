// Models of other programs, as every door of the program opens them: read by
// the converter (set by main(), where the program has one) while the screen
// stays live and Esc cancels, then loaded as the program's own main file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/scene_store.h"
#include "model/file_io.h"

namespace orb {

// The most points a request may ask for: the whole quads of a main file's count.
inline constexpr int kMostForeignPoints = 32764;

struct ForeignRequest {
  std::string path;
  int max_points = kMaxPoints;  // simplified to fit in this many points (more for a picture)
  // A model of more triangles is simplified by the fast simplifier alone.
  size_t careful_up_to = SIZE_MAX;
  int time_limit_s = 0;  // the import's time limit; 0: the converter's own
};

// An import out of time may be tried once more with this many times its limit.
inline constexpr int kLongerTimeLimitFactor = 3;

struct ForeignReply {
  Bytes main_file;         // as `convert PATH NAME.3d` writes it
  std::string error;       // empty on success: a sentence that names the file
  std::string simplified;  // "duck.dae: 2160 faces simplified to 748 to fit 3000 points", or empty
  bool cancelled = false;  // by Esc, or left after its time limit; error says so
  int timed_out_s = 0;     // the time limit it ran out of, in seconds; 0 when it did not
};

// Called every few tens of ms while a conversion runs, with its stage
// ("reading", "pairing", "simplifying"); true cancels it.
using ForeignWatch = std::function<bool(const char* stage)>;

// The converter, where the program has one: whether a name is a model of
// another program, and its conversion.  Without it such models are refused
// with a word on the screen.
struct ForeignModelReader {
  std::function<bool(const std::string& path)> readable;
  std::function<ForeignReply(const ForeignRequest& request, const ForeignWatch& watch)> read;
  // Where a model is converted before it is asked for (the page): what was made for a
  // drop that is not converted after all (declined, or a file of the program's own) goes.
  std::function<void(const std::string& path)> forget;
  // Where an import can run out of time: whether to try once more with a longer limit.
  bool (*ask_longer)(const std::string& name, int limit_s, int longer_s) = nullptr;
};

inline ForeignModelReader ForeignModels;

// The main file of a model of another program: its own name with .3d beside it
// when that folder can be written, else in the current folder, so that a save
// never writes over the model.
std::string ForeignMainFileName(const std::string& path);

// Whether the name is a model of another program (with the converter, or one of
// the common kinds when there is none).
bool IsForeignModelName(const std::string& path);
// Whether a door opens the file as a model of another program: a file that reads as
// the program's own main file is one whatever its name; any other is taken by its name.
bool OpensAsForeignModel(const std::string& path);

// Converts the model with the screen live: after half a second (by the
// platform's busy clock) a box at the foot of the screen says the stage, the
// file and the time, and what it covered is restored after.  Esc cancels.  A
// quit request or an end signal meanwhile cancels it too, and then ends the
// program (ProgramExit) once the import is undone.  An import out of time offers
// one more try with a longer limit (t), and is left as cancelled by any other key.
ForeignReply ReadForeignModel(const ForeignRequest& request);

// The offer after an import out of time, in the box at the foot of the screen: "NAME did
// not open within 20 s: t tries again with 60 s, any other key leaves it"; true on t.
bool AskForLongerTimeLimit(const std::string& name, int limit_s, int longer_s);

// A model of another program opened as the main file NAME: on stderr, and on the
// screen until the next key with the notice of its simplification, if any.  The
// line names the whole path a save writes, broken between folders.
void SayConvertedAs(const std::string& path, const std::string& name, const std::string& simplified = {},
                    bool on_stderr = true);
// The line of the last failed load on stderr (LoadReport).
void SayFailedOpen();
// Lines at the foot of the scene until the next key, broken at blanks and slashes to
// fit, the last one where the colour prompt says its refusals.
void SayNoticeLines(const std::vector<std::string>& lines);
// A model simplified on its way in: on stderr (unless said already), and on the
// screen until the next key (below the converted line when `after` is given).
void SaySimplified(const std::string& notice, bool on_stderr = true, const std::string& after = {});

}  // namespace orb
