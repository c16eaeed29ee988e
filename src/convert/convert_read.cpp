// The parent's side of the reads of other programs' files: each asks the
// importer in its child (ImportInChild) and checks what comes back.  Nothing
// here holds the import library.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "convert/convert_assets.h"
#include "core/object_table.h"

namespace orb {

namespace {

// What the parent checks of a store reply: no more than the room asked for,
// whole quads, counts that agree.
std::string CheckStore(const ImportReply& reply, const StoreOptions& options) {
  if (!reply.into_store) return "it is of the wrong kind";
  const StoreModel& s = reply.store;
  if (!s.error.empty() && !s.objects.empty()) return "it holds points and an error";
  if (s.objects.size() > (options.objects ? kMaxObjects : 1)) return "it holds too many objects";
  size_t points = 0;
  for (const StoreObject& o : s.objects) {
    if (o.points.size() % 4 != 0) return "an object holds a part of a quad";
    points += o.points.size();
  }
  if (points > static_cast<size_t>(std::max(options.max_points, 0)))
    return "it holds more points than asked for";
  if (s.quads_kept + s.paired + s.single != points / 4 || s.faces_before != reply.faces_read)
    return "its counts disagree";
  return {};
}

// The program's own sentence for the child's error: whatever else the child
// said stays unseen.
std::string ChildError(const std::string& said) {
  if (said.size() > kTooManyPlaced.size() && said.compare(0, kTooManyPlaced.size(), kTooManyPlaced) == 0 &&
      std::all_of(said.begin() + static_cast<long>(kTooManyPlaced.size()), said.end(),
                  [](char c) { return (c >= '0' && c <= '9') || c == ' ' || (c >= 'a' && c <= 'z'); }))
    return said;
  return kNotAModel;
}

// The child's outcome as the parent takes it: empty, or why the read is refused
// (the child failed, its reply is not of the kind asked for, or it said an error).
std::string OutcomeError(const ImportOutcome& outcome, const std::string& path, const std::string& wrong,
                         AssetReadInfo& info) {
  std::string failure = outcome.failure;
  if (failure.empty() && outcome.reply.error.empty() && !wrong.empty()) {
    failure = "the importer sent back a malformed reply on " + path + " (" + wrong +
              "): the file is damaged, or not a model of this kind";
  }
  if (!failure.empty()) {
    info.importer_failed = true;
    return failure;
  }
  return outcome.reply.error.empty() ? std::string() : ChildError(outcome.reply.error);
}

// A child's export as the parent takes it.  A crash once it began writing is the library's
// writer's: "the import library could not write FORMAT files of this model", said as it stands.
FormatRead TakeFormatOutcome(ImportOutcome& outcome, const std::string& path, const std::string& format) {
  FormatRead r;
  if (outcome.crashed && outcome.stage == "writing") {
    std::string name = format;
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
    r.error = "the import library could not write " + name + " files of this model";
    r.info.importer_failed = true;
    return r;
  }
  r.error = OutcomeError(outcome, path, outcome.reply.exported ? "" : "it is of the wrong kind", r.info);
  if (!r.error.empty()) return r;
  r.info = outcome.reply.info;
  r.meshes = outcome.reply.meshes_read;
  r.faces = outcome.reply.faces_read;
  r.write_error = std::move(outcome.reply.export_error);
  r.file = std::move(outcome.reply.file);
  return r;
}

}  // namespace

std::string CheckReadable(const std::string& path) {
  // Opened as the program opens every file, so that a named pipe is refused instead of waited on.
  if (path.empty()) return std::strerror(ENOENT);
  return FileSource(path).open_error();
}

std::string ReadAssetFile(const std::string& path, MeshModel& model, AssetReadInfo& info,
                          const ImportLimits& limits) {
  model = {};
  info = {};
  if (std::string error = CheckReadable(path); !error.empty()) return error;
  ImportRequest request;
  request.path = path;
  ImportOutcome outcome = ImportInChild(request, limits);
  if (!outcome.failure.empty()) {
    info.importer_failed = true;
    return outcome.failure;
  }
  if (!outcome.reply.error.empty()) return ChildError(outcome.reply.error);
  model = std::move(outcome.reply.model);
  info = outcome.reply.info;
  return {};
}

StoreRead ReadAssetIntoStore(const std::string& path, const StoreOptions& options, const ImportLimits& limits,
                             const std::function<void(const char*)>& stage) {
  StoreRead r;
  if (std::string error = CheckReadable(path); !error.empty()) {
    r.error = error;
    return r;
  }
  ImportRequest request;
  request.work = ImportWork::kStore;
  request.path = path;
  request.store = options;
  request.store.stage = nullptr;
  ImportOutcome outcome = ImportInChild(request, limits, stage);
  r.error = OutcomeError(outcome, path, CheckStore(outcome.reply, options), r.info);
  r.timed_out = outcome.timed_out;
  if (!r.error.empty()) return r;
  r.info = outcome.reply.info;
  r.meshes = outcome.reply.meshes_read;
  r.faces = outcome.reply.faces_read;
  r.store = std::move(outcome.reply.store);
  return r;
}

FormatRead ReadAssetIntoFormat(const std::string& path, const std::string& format,
                               const std::string& to_extension, bool turn, const ImportLimits& limits) {
  FormatRead r;
  if (std::string error = CheckReadable(path); !error.empty()) {
    r.error = error;
    return r;
  }
  ImportRequest request;
  request.work = ImportWork::kFormat;
  request.path = path;
  request.format = format;
  request.z_up = FormatIsZUp(to_extension);
  request.turn = turn;
  ImportOutcome outcome = ImportInChild(request, limits);
  return TakeFormatOutcome(outcome, path, format);
}

FormatRead EncodeAssetInChild(const MeshModel& model, const std::string& format, const std::string& name,
                              const ImportLimits& limits) {
  // The child is given the model, and reads nothing.
  ImportRequest request;
  request.work = ImportWork::kEncode;
  request.path = name;
  request.format = format;
  request.model = model;
  ImportOutcome outcome = ImportInChild(request, limits);
  return TakeFormatOutcome(outcome, name, format);
}

}  // namespace orb
