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

ModelRead ReadStoreFile(const ConvertOptions& o) {
  ModelRead r;
  // A named pipe would block the open below; other refusals are its own.
  if (CheckReadable(o.in) == "it is not a regular file") {
    r.error = "cannot read " + o.in + ": it is not a regular file";
    return r;
  }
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
    r.error = "cannot read " + o.in + ": " + error;
    return r;
  }
  StoreFaces faces = FromStore(points, starts);
  r.model = std::move(faces.model);
  r.report = "read " + o.in + ": " + Count(points.size(), "point", "points") + ", " +
             Count(faces.quads, "quad", "quads") + ", " + Count(faces.triangles, "quad", "quads") +
             " whose corners repeat (triangles), " + Count(faces.left_out, "quad", "quads") +
             " with fewer than three distinct corners left out";
  if (faces.loose > 0)
    r.report += ", " + Count(faces.loose, "point", "points") + " after the last whole quad";
  if (o.objects) r.report += ", " + Count(starts.size(), "object", "objects");
  if (FaceCount(r.model) == 0) r.error = "cannot convert " + o.in + ": it holds no faces";
  return r;
}

ModelRead ReadAsset(const ConvertOptions& o, const std::string& ext) {
  ModelRead r;
  if (!CanReadAsset(ext)) {
    r.error = "cannot read " + o.in + ": unknown format" +
              (ext.empty() ? " (the name has no extension)" : " " + ext);
    return r;
  }
  AssetReadInfo info;
  if (std::string error = ReadAssetFile(o.in, r.model, info, o.limits); !error.empty()) {
    r.error = info.importer_failed ? error : "cannot read " + o.in + ": " + error;
    return r;
  }
  if (FaceCount(r.model) == 0) {
    std::string why = "it holds no faces";
    if (info.points > 0) {
      why += ", only " + Count(info.points, "point", "points") + " (a point cloud)";
    } else if (info.lines > 0) {
      why += ", only points and lines";
    }
    r.error = "cannot convert " + o.in + ": " + why;
    return r;
  }
  r.report = "read " + o.in + ": " + Count(r.model.meshes.size(), "mesh", "meshes") + ", " +
             Count(FaceCount(r.model), "face", "faces");
  if (info.split > 0)
    r.report +=
        " (" + Count(info.split, "polygon", "polygons") + " of more than four corners cut into triangles)";
  if (info.lines > 0) r.report += ", " + Count(info.lines, "point or line", "points and lines") + " skipped";
  return r;
}

}  // namespace

std::string FileExtension(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot + 1 == path.size())
    return {};
  std::string ext = path.substr(dot);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext;
}

bool IsForeignModel(const std::string& path) {
  const std::string ext = FileExtension(path);
  return ext != ".3d" && !ext.empty() && CanReadAsset(ext);
}

ModelRead ReadModelFile(const ConvertOptions& o) {
  const std::string ext = FileExtension(o.in);
  return ext == ".3d" ? ReadStoreFile(o) : ReadAsset(o, ext);
}

StoreFile ConvertIntoStoreFile(const ConvertOptions& o, const std::function<void(const char*)>& stage) {
  StoreFile f;
  ModelRead read = ReadModelFile(o);
  if (!read.error.empty()) {
    f.status = kConvertRefused;
    f.error = read.error;
    return f;
  }
  f.report.push_back(read.report);
  StoreOptions so;
  so.objects = o.objects;
  so.fit = !o.no_fit;
  so.exact = o.exact;
  so.max_points = o.max_points;
  so.stage = stage;
  const StoreModel store = IntoStore(read.model, so);
  if (!store.error.empty()) {
    f.status = kConvertRefused;
    f.error = "cannot convert " + o.in + ": " + store.error;
    return f;
  }
  if (store.simplified) {
    const size_t slash = o.in.find_last_of('/');
    f.simplified = (slash == std::string::npos ? o.in : o.in.substr(slash + 1)) + ": " +
                   std::to_string(store.faces_before) + " faces simplified to " +
                   std::to_string(store.Faces()) + " to fit " + std::to_string(o.max_points) + " points";
    f.report.push_back("simplified to fit in " + std::to_string(o.max_points) +
                       " points: " + std::to_string(store.faces_before) + " faces before, " +
                       std::to_string(store.Faces()) + " after");
  }
  f.bytes = EncodeStoreModel(store, o.objects);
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

ForeignReply ReadForeignMainFile(const ForeignRequest& request, const ForeignWatch& watch,
                                 ImportLimits limits) {
  ConvertOptions o;
  o.in = request.path;
  o.max_points = std::clamp(request.max_points, 4, kMaxPoints);
  const char* stage = "reading";
  if (watch) limits.watch = [&watch, &stage] { return watch(stage); };
  o.limits = std::move(limits);
  StoreFile f = ConvertIntoStoreFile(o, [&watch, &stage](const char* next) {
    stage = next;
    // Told at once; a cancel asked here is seen by the caller.
    if (watch) watch(next);
  });
  ForeignReply reply;
  if (f.status != 0) {
    reply.error = f.error;
    return reply;
  }
  reply.main_file = std::move(f.bytes);
  reply.simplified = std::move(f.simplified);
  return reply;
}

}  // namespace orb
