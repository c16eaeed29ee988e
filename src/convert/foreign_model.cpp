/*
 * Converts model files into the store's file forms or into another format, and words the reports
 * and refusals that come with them. Both conversions first ask ReadsAsOwnModel: the program's own
 * files are parsed in this process by ReadStoreFile, other files by the importer's child. An error
 * at any step leaves through Refused, which keeps the report gathered so far. ReadForeignMainFile
 * runs the store conversion for a caller that wants main file bytes, with its own bounds and a
 * watch.
 */
#include "convert/foreign_model.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <utility>

#include "convert/convert_assets.h"
#include "model/main_file.h"
#include "model/objects_file.h"

namespace orb {

std::string Count(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

namespace {

// Reads an objects file when o.objects is set, else a main file. A file without faces comes back
// with both report and error filled, so callers test error first.
ModelRead ReadStoreFile(const ConvertOptions& o) {
  ModelRead r;
  FileSource in(o.in);
  std::string error = in.open_error();
  std::vector<FilePoint> points;
  std::vector<uint16_t> starts;
  if (error.empty() && o.objects) {
    ObjectsFileData data = ReadObjectsFile(in);
    error = data.error;
    points = std::move(data.points);
    // Only the first slots go on to FromStore; for a main file starts stays empty and everything
    // lands in one group.
    for (const StoredObject& s : data.objects) starts.push_back(s.start);
  } else if (error.empty()) {
    MainFileData data = ReadMainFile(in);
    error = data.error;
    points = std::move(data.points);
  }
  if (!error.empty()) {
    r.error = "cannot read " + o.in + ": " + error;
    return r;
  }
  StoreFaces faces = FromStore(points, starts);
  r.model = std::move(faces.model);
  r.report = "read " + o.in + ": " + Count(points.size(), "point", "points") + ", " +
             Count(faces.quads, "quad", "quads") + ", " + Count(faces.triangles, "quad", "quads") +
             " whose corners repeat (triangles), " + Count(faces.left_out, "quad", "quads") +
             " with fewer than three distinct corners left out";
  // Ten points, for example, are two whole quads and two loose points.
  if (faces.loose > 0)
    r.report += ", " + Count(faces.loose, "point", "points") + " after the last whole quad";
  if (o.objects) r.report += ", " + Count(starts.size(), "object", "objects");
  if (FaceCount(r.model) == 0) r.error = "cannot convert " + o.in + ": it holds no faces";
  return r;
}

// "read IN: ..." of a model of the import library.
std::string AssetReport(const std::string& in, size_t meshes, size_t faces, const AssetReadInfo& info) {
  std::string report =
      "read " + in + ": " + Count(meshes, "mesh", "meshes") + ", " + Count(faces, "face", "faces");
  if (info.split > 0)
    report +=
        " (" + Count(info.split, "polygon", "polygons") + " of more than four corners cut into triangles)";
  if (info.lines > 0) report += ", " + Count(info.lines, "point or line", "points and lines") + " skipped";
  return report;
}

// Why a read of the import library is refused: empty when it holds faces.
std::string AssetRefusal(const std::string& in, const std::string& error, size_t faces,
                         const AssetReadInfo& info) {
  // A failure of the importer is passed on as it stands; other errors, such as the system's text
  // for a file that cannot be opened, need the file's name in front.
  if (!error.empty()) return info.importer_failed ? error : "cannot read " + in + ": " + error;
  if (faces > 0) return {};
  std::string why = "it holds no faces";
  if (info.points > 0) {
    why += ", only " + Count(info.points, "point", "points") + " (a point cloud)";
  } else if (info.lines > 0) {
    why += ", only points and lines";
  }
  return "cannot convert " + in + ": " + why;
}

std::string UnknownFormat(const std::string& in, const std::string& ext) {
  return "cannot read " + in + ": unknown format" +
         (ext.empty() ? " (the name has no extension)" : " " + ext);
}

// The file of a conversion refused, and why.
template <typename File>
File Refused(File f, std::string error) {
  // f comes in by value and goes back with its other fields untouched, so what was set before the
  // refusal, such as report or timed_out, still reaches the caller.
  f.status = kConvertRefused;
  f.error = std::move(error);
  return f;
}

StoreOptions StoreOptionsOf(const ConvertOptions& o, const std::function<void(const char*)>& stage) {
  StoreOptions so;
  so.objects = o.objects;
  so.fit = !o.no_fit;
  so.exact = o.exact;
  so.max_points = o.max_points;
  so.careful_up_to = o.careful_up_to;
  so.stage = stage;
  return so;
}

}  // namespace

// Judges by the name alone, without opening the file: a name with no extension is not foreign,
// whatever it holds.
bool IsForeignModel(const std::string& path) {
  const std::string ext = FileExtension(path);
  return ext != ".3d" && !ext.empty() && CanReadAsset(ext);
}

namespace {
// A .3d, or a main file of the program's own under any other name.
bool ReadsAsOwnModel(const ConvertOptions& o) {
  // With o.objects the look at the disk is left out, because ReadStoreFile would then parse the
  // file as an objects file, not as a main file.
  return FileExtension(o.in) == ".3d" || (!o.objects && IsMainFileOnDisk(o.in));
}
}  // namespace

StoreFile ConvertIntoStoreFile(const ConvertOptions& o, const std::function<void(const char*)>& stage) {
  StoreFile f;
  StoreModel store;
  const std::string ext = FileExtension(o.in);
  if (ReadsAsOwnModel(o)) {
    ModelRead read = ReadStoreFile(o);
    if (!read.error.empty()) return Refused(std::move(f), read.error);
    f.report.push_back(read.report);
    // This path fits and simplifies in the calling process, so o.limits has no part in it and
    // stage is called directly.
    store = IntoStore(read.model, StoreOptionsOf(o, stage));
  } else {
    // The whole conversion runs in the import's child, under its limits.
    StoreRead read;
    if (!CanReadAsset(ext)) {
      read.error = UnknownFormat(o.in, ext);
    } else {
      // The options go without a callback: stage is handed over separately, for the parent's side
      // of the import.
      read = ReadAssetIntoStore(o.in, StoreOptionsOf(o, {}), o.limits, stage);
      read.error = AssetRefusal(o.in, read.error, read.faces, read.info);
    }
    // Must come before the refusal below, since ReadForeignMainFile reads timed_out from a refused
    // file.
    f.timed_out = read.timed_out;
    if (!read.error.empty()) return Refused(std::move(f), read.error);
    f.report.push_back(AssetReport(o.in, read.meshes, read.faces, read.info));
    store = std::move(read.store);
  }
  // Here the file was read but its model did not go into the store, for instance when exact
  // forbids simplifying; the report of the read is already in f.
  if (!store.error.empty()) return Refused(std::move(f), "cannot convert " + o.in + ": " + store.error);
  if (store.simplified) {
    const size_t slash = o.in.find_last_of('/');
    // Only the part after the last slash is named: models/ship.obj gives "ship.obj: 5000 faces
    // simplified to 1000 to fit 4000 points".
    f.simplified = (slash == std::string::npos ? o.in : o.in.substr(slash + 1)) + ": " +
                   std::to_string(store.faces_before) + " faces simplified to " +
                   std::to_string(store.Faces()) + " to fit " + std::to_string(o.max_points) + " points";
    f.report.push_back("simplified to fit in " + std::to_string(o.max_points) +
                       " points: " + std::to_string(store.faces_before) + " faces before, " +
                       std::to_string(store.Faces()) + " after");
  }
  f.bytes = EncodeStoreModel(store, o.objects);
  // The faces written can be fewer than those read without any simplifying: 10 quads and 12
  // triangles, 10 of them paired, make 10 + 5 + 2 = 17 faces in 68 points.
  f.written = Count(store.Faces(), "face", "faces") + " in " + Count(store.Points(), "point", "points") +
              " (" + Count(store.quads_kept, "quad", "quads") + " as given, " + std::to_string(store.paired) +
              " from pairs of triangles, " + Count(store.single, "single triangle", "single triangles") + ")";
  if (o.objects) f.written += ", " + Count(store.objects.size(), "object", "objects");
  if (store.left_out > 0) {
    f.written +=
        "; " + Count(store.left_out, "face", "faces") + " with fewer than three distinct corners left out";
  }
  return f;
}

FormatFile ConvertIntoFormat(const ConvertOptions& o, const std::string& format,
                             const std::string& out_extension) {
  FormatFile f;
  const std::string ext = FileExtension(o.in);
  std::string write_error;
  size_t faces = 0;
  size_t meshes = 0;
  if (ReadsAsOwnModel(o)) {
    ModelRead read = ReadStoreFile(o);
    if (!read.error.empty()) return Refused(std::move(f), read.error);
    f.report = read.report;
    // Upright in other programs, in the axes of the format, unless the
    // coordinates are to stay as they are.
    if (!o.no_fit) TurnToFileAxes(read.model, FormatIsZUp(out_extension));
    // The library's writer runs in the child, under the limits, as for any model.
    FormatRead written = EncodeAssetInChild(read.model, format, o.in, o.limits);
    if (!written.error.empty()) return Refused(std::move(f), "cannot write " + o.out + ": " + written.error);
    // An export the child reports as failed comes in write_error, apart from error; both branches
    // leave it for the one check after them.
    write_error = std::move(written.write_error);
    f.bytes = std::move(written.file);
    faces = FaceCount(read.model);
    meshes = read.model.meshes.size();
  } else {
    FormatRead read;
    if (!CanReadAsset(ext)) {
      read.error = UnknownFormat(o.in, ext);
    } else {
      // The child does the turning here: it gets !o.no_fit as the wish to turn, and the axes
      // follow from out_extension.
      read = ReadAssetIntoFormat(o.in, format, out_extension, !o.no_fit, o.limits);
      read.error = AssetRefusal(o.in, read.error, read.faces, read.info);
    }
    if (!read.error.empty()) return Refused(std::move(f), read.error);
    f.report = AssetReport(o.in, read.meshes, read.faces, read.info);
    write_error = std::move(read.write_error);
    f.bytes = std::move(read.file);
    faces = read.faces;
    meshes = read.meshes;
  }
  if (!write_error.empty()) return Refused(std::move(f), "cannot write " + o.out + ": " + write_error);
  f.written = Count(faces, "face", "faces") + " in " + Count(meshes, "group", "groups");
  return f;
}

ForeignReply ReadForeignMainFile(const ForeignRequest& request, const ForeignWatch& watch,
                                 ImportLimits limits) {
  ConvertOptions o;
  o.in = request.path;
  // At least 4 points, the room of a single quad.
  o.max_points = std::clamp(request.max_points, 4, kMostForeignPoints);
  o.careful_up_to = request.careful_up_to;
  const char* stage = "reading";
  if (request.time_limit_s > 0) limits.time_limit_s = request.time_limit_s;
  // Kept aside because limits is moved into o before the reply needs the number.
  const int time_limit_s = limits.time_limit_s;
  // The lambda refers to the local stage, so each call passes the stage current at that moment;
  // the conversion ends before these locals do. Without a watch, the one already in limits stays.
  if (watch) limits.watch = [&watch, &stage] { return watch(stage); };
  o.limits = std::move(limits);
  StoreFile f = ConvertIntoStoreFile(o, [&watch, &stage](const char* next) {
    // Only the pointer is kept, so the stage names must outlive the conversion.
    stage = next;
    // Told at once; a cancel asked here is seen by the caller.
    if (watch) watch(next);
  });
  ForeignReply reply;
  if (f.status != 0) {
    reply.error = f.error;
    // Tells a timeout from other refusals, with the limit that was in force: the request's if
    // above zero, else the one in limits.
    if (f.timed_out) reply.timed_out_s = time_limit_s;
    return reply;
  }
  reply.main_file = std::move(f.bytes);
  reply.simplified = std::move(f.simplified);
  return reply;
}

}  // namespace orb
