/*
 * Turns one input file into one output file and returns the exit status. The output name's
 * extension picks the store or an export format, the matching converter yields a report and the
 * bytes, and both branches meet again at the write. Nothing is written to the output path until
 * the conversion has succeeded. Reports and the summary go to out, failures to err.
 */
#include "convert/convert_command.h"

#include <unistd.h>

#include <chrono>
#include <string>
#include <utility>

#include "convert/convert_assets.h"
#include "convert/convert_mesh.h"
#include "convert/convert_progress.h"
#include "convert/foreign_model.h"
#include "model/file_io.h"
#include "services/terminal_text.h"

namespace orb {

namespace {

struct Failure {
  int status;
  std::string message;
};

}  // namespace

int RunConvert(const ConvertOptions& options, std::ostream& out, std::ostream& err) {
  // A copy, because the limits get a watch bound to this call's progress line.
  ConvertOptions o = options;
  const size_t slash = o.in.find_last_of('/');
  // Every line names files: their names (and what the models hold) escaped
  // for the terminal.
  ConvertProgress progress(STDERR_FILENO, o.progress && ::isatty(STDERR_FILENO) == 1,
                           EscapeForTerminal(slash == std::string::npos ? o.in : o.in.substr(slash + 1)),
                           std::chrono::milliseconds(500));
  // The wait for the import's child ticks the line.
  o.limits.watch = [&progress, watch = o.limits.watch] {
    progress.Tick();
    // The caller's own watch, copied before the assignment replaced it; when empty, the answer is
    // false.
    return watch && watch();
  };
  auto fail = [&err, &progress](const Failure& f) {
    progress.Stop();
    err << "orbitaliscope convert: " << EscapeForTerminal(f.message) << "\n";
    return f.status;
  };
  const std::string out_ext = FileExtension(o.out);
  const bool into_store = out_ext == ".3d";
  std::string format;
  // An unknown extension is refused here, before the input is converted.
  if (!into_store) {
    format = ExportFormatFor(out_ext);
    if (format.empty()) {
      return fail({kConvertRefused, "cannot write " + o.out + ": unknown format" +
                                        (out_ext.empty() ? " (the name has no extension)" : " " + out_ext)});
    }
  }

  Bytes bytes;
  std::string summary;
  if (into_store) {
    StoreFile file = ConvertIntoStoreFile(o, [&progress](const char* stage) { progress.Stage(stage); });
    // Printed before the status is checked, so a failed conversion still shows its report.
    progress.Aside([&] {
      for (const std::string& line : file.report) out << EscapeForTerminal(line) << "\n";
      out << std::flush;
    });
    if (file.status != 0) return fail({file.status, file.error});
    bytes = std::move(file.bytes);
    summary = "wrote " + o.out + ": " + file.written;
  } else {
    FormatFile file = ConvertIntoFormat(o, format, out_ext);
    // With no report, a failure returns here, which spares out an empty line; otherwise the report
    // comes first, then the error.
    if (file.status != 0 && file.report.empty()) return fail({file.status, file.error});
    progress.Aside([&] { out << EscapeForTerminal(file.report) << "\n" << std::flush; });
    if (file.status != 0) return fail({file.status, file.error});
    bytes = std::move(file.bytes);
    summary = "wrote " + o.out + ": " + file.written;
  }
  progress.Stage("writing");
  if (const SaveResult saved = WriteFileAtomically(o.out, bytes); !saved.ok()) {
    return fail({kConvertNotWritten, "cannot write " + o.out + ": " + saved.error});
  }
  progress.Stop();
  out << EscapeForTerminal(summary) << "\n";
  return 0;
}

}  // namespace orb
