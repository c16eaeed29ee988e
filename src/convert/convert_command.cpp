#include "convert/convert_command.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <string>
#include <vector>

#include "convert/convert_assets.h"
#include "convert/convert_mesh.h"
#include "convert/convert_progress.h"
#include "model/file_io.h"
#include "model/main_file.h"
#include "model/objects_file.h"

namespace orb {

namespace {

// The extension of the file name, in lower case, with its dot; empty when none.
std::string Extension(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot + 1 == path.size())
    return {};
  std::string ext = path.substr(dot);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext;
}

std::string Count(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

struct Failure {
  int status;
  std::string message;
};

// Reads IN as a mesh model; a report line on success.
bool ReadInput(const ConvertOptions& o, MeshModel& model, std::string& report, Failure& failure) {
  const std::string ext = Extension(o.in);
  if (ext == ".3d") {
    FileSource in(o.in);
    std::string error = in.open_error();
    std::vector<FilePoint> points;
    std::vector<uint16_t> starts;
    if (error.empty() && o.objects) {
      ObjectsFileData data = ReadObjectsFile(in);
      error = data.error;
      points = std::move(data.points);
      for (const StoredObject& s : data.objects) starts.push_back(s.start);
    } else if (error.empty()) {
      MainFileData data = ReadMainFile(in);
      error = data.error;
      points = std::move(data.points);
    }
    if (!error.empty()) {
      failure = {kConvertRefused, "cannot read " + o.in + ": " + error};
      return false;
    }
    StoreFaces faces = FromStore(points, starts);
    model = std::move(faces.model);
    report = "read " + o.in + ": " + Count(points.size(), "point", "points") + ", " +
             Count(faces.quads, "quad", "quads") + ", " + Count(faces.triangles, "quad", "quads") +
             " whose corners repeat (triangles), " + Count(faces.left_out, "quad", "quads") +
             " with fewer than three distinct corners left out";
    if (faces.loose > 0)
      report += ", " + Count(faces.loose, "point", "points") + " after the last whole quad";
    if (o.objects) report += ", " + Count(starts.size(), "object", "objects");
    if (FaceCount(model) == 0) {
      failure = {kConvertRefused, "cannot convert " + o.in + ": it holds no faces"};
      return false;
    }
    return true;
  }
  if (!CanReadAsset(ext)) {
    failure = {kConvertRefused, "cannot read " + o.in + ": unknown format" +
                                    (ext.empty() ? " (the name has no extension)" : " " + ext)};
    return false;
  }
  AssetReadInfo info;
  if (std::string error = ReadAssetFile(o.in, model, info, o.limits); !error.empty()) {
    failure = {kConvertRefused, info.importer_failed ? error : "cannot read " + o.in + ": " + error};
    return false;
  }
  if (FaceCount(model) == 0) {
    std::string why = "it holds no faces";
    if (info.points > 0) {
      why += ", only " + Count(info.points, "point", "points") + " (a point cloud)";
    } else if (info.lines > 0) {
      why += ", only points and lines";
    }
    failure = {kConvertRefused, "cannot convert " + o.in + ": " + why};
    return false;
  }
  report = "read " + o.in + ": " + Count(model.meshes.size(), "mesh", "meshes") + ", " +
           Count(FaceCount(model), "face", "faces");
  if (info.split > 0)
    report +=
        " (" + Count(info.split, "polygon", "polygons") + " of more than four corners cut into triangles)";
  if (info.lines > 0) report += ", " + Count(info.lines, "point or line", "points and lines") + " skipped";
  return true;
}

}  // namespace

int RunConvert(const ConvertOptions& o, std::ostream& out, std::ostream& err) {
  const size_t slash = o.in.find_last_of('/');
  ConvertProgress progress(STDERR_FILENO, o.progress && ::isatty(STDERR_FILENO) == 1,
                           slash == std::string::npos ? o.in : o.in.substr(slash + 1),
                           std::chrono::milliseconds(500));
  auto fail = [&err, &progress](const Failure& f) {
    progress.Stop();
    err << "orbitaliscope convert: " << f.message << "\n";
    return f.status;
  };
  const std::string out_ext = Extension(o.out);
  const bool into_store = out_ext == ".3d";
  std::string format;
  if (!into_store) {
    format = ExportFormatFor(out_ext);
    if (format.empty()) {
      return fail({kConvertRefused, "cannot write " + o.out + ": unknown format" +
                                        (out_ext.empty() ? " (the name has no extension)" : " " + out_ext)});
    }
  }

  MeshModel model;
  std::string report;
  Failure failure{};
  if (!ReadInput(o, model, report, failure)) return fail(failure);
  progress.Aside([&] { out << report << "\n" << std::flush; });

  Bytes bytes;
  std::string summary;
  if (into_store) {
    StoreOptions so;
    so.objects = o.objects;
    so.fit = !o.no_fit;
    so.exact = o.exact;
    so.max_points = o.max_points;
    so.stage = [&progress](const char* stage) { progress.Stage(stage); };
    StoreModel store = IntoStore(model, so);
    if (!store.error.empty()) return fail({kConvertRefused, "cannot convert " + o.in + ": " + store.error});
    if (store.simplified) {
      progress.Aside([&] {
        out << "simplified to fit in " << o.max_points << " points: " << store.faces_before
            << " faces before, " << store.Faces() << " after\n"
            << std::flush;
      });
    }
    bytes = EncodeStoreModel(store, o.objects);
    summary = "wrote " + o.out + ": " + Count(store.Faces(), "face", "faces") + " in " +
              Count(store.Points(), "point", "points") + " (" + Count(store.quads_kept, "quad", "quads") +
              " as given, " + std::to_string(store.paired) + " from pairs of triangles, " +
              Count(store.single, "single triangle", "single triangles") + ")";
    if (o.objects) summary += ", " + Count(store.objects.size(), "object", "objects");
    if (store.left_out > 0) {
      summary +=
          "; " + Count(store.left_out, "face", "faces") + " with fewer than three distinct corners left out";
    }
  } else {
    progress.Stage("writing");
    // Upright in other programs, unless the coordinates are to stay as they are.
    if (!o.no_fit) TurnToFileAxes(model);
    if (std::string error = EncodeAsset(model, format, bytes); !error.empty()) {
      return fail({kConvertRefused, "cannot write " + o.out + ": " + error});
    }
    size_t faces = FaceCount(model);
    summary = "wrote " + o.out + ": " + Count(faces, "face", "faces") + " in " +
              Count(model.meshes.size(), "group", "groups");
  }
  progress.Stage("writing");
  if (const SaveResult saved = WriteFileAtomically(o.out, bytes); !saved.ok()) {
    return fail({kConvertNotWritten, "cannot write " + o.out + ": " + saved.error});
  }
  progress.Stop();
  out << summary << "\n";
  return 0;
}

}  // namespace orb
