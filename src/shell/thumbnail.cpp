#include "shell/thumbnail.h"

#include <algorithm>
#include <cmath>

#include "core/scene_store.h"
#include "machine/screen.h"
#include "model/file_io.h"
#include "platform/png_encoder.h"
#include "services/terminal_text.h"
#include "shell/open_model.h"

namespace orb {

namespace {

// A thumbnail of a model of another program is drawn from the import's model (not
// held in the store): of up to four times the store's points, and simplified by the
// fast simplifier alone from more triangles than the careful one does quickly.
constexpr int kThumbnailPoints = 4 * kMaxPoints;
constexpr size_t kThumbnailCarefulUpTo = 1 << 15;

}  // namespace

std::string ReadModelPoints(const std::string& path, std::vector<FilePoint>& points, ModelPointsFor use) {
  // No name is no file, not the standard input: convert's words for it.
  if (path.empty()) return "cannot read : unknown format (the name has no extension)";
  MainFileData data;
  const bool foreign = OpensAsForeignModel(path);
  if (foreign) {
    if (!ForeignModels.read) return "this program has no converter";
    ForeignRequest request{.path = path};
    if (use == ModelPointsFor::kPicture) {
      request.max_points = kThumbnailPoints;
      request.careful_up_to = kThumbnailCarefulUpTo;
    }
    ForeignReply reply = ForeignModels.read(request, {});
    if (!reply.error.empty()) return reply.error;
    data = ParseMainFile(reply.main_file);
  } else {
    FileSource in(path);
    // The same words as convert's.
    if (!in.open_error().empty()) return "cannot read " + path + ": " + in.open_error();
    data = ReadMainFile(in);
    if (!in.open_error().empty()) return "cannot read " + path + ": " + in.open_error();
  }
  if (!data.error.empty()) return "cannot read " + path + ": " + data.error;
  // A main file the program could not load is refused as the program refuses it.
  if (!foreign && data.points.size() > static_cast<size_t>(kMaxPoints)) {
    return "cannot read " + path + ": its " + std::to_string(data.points.size()) +
           " points do not fit in the store";
  }
  points = std::move(data.points);
  return {};
}

ThumbnailView ChooseThumbnailView(const std::vector<FilePoint>& points) {
  ThumbnailView view;
  if (points.empty()) return view;
  std::array<int, 3> lo{points[0].x, points[0].y, points[0].z};
  std::array<int, 3> hi = lo;
  for (const FilePoint& p : points) {
    const int c[3] = {p.x, p.y, p.z};
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::min(lo[a], c[a]);
      hi[a] = std::max(hi[a], c[a]);
    }
  }
  const double ex = hi[0] - lo[0], ey = hi[1] - lo[1], ez = hi[2] - lo[2];
  // 0 for an extent of 0.6 of the depth's or more, 1 for 0.3 or less.
  auto flatness = [ez](double extent) {
    return ez <= 0 ? 0.0 : std::clamp((0.6 - extent / ez) / 0.3, 0.0, 1.0);
  };
  view.turn += 30 * flatness(ex);
  view.tilt += 30 * flatness(ey);
  return view;
}

namespace {

struct Vec3 {
  double x = 0, y = 0, z = 0;
};
Vec3 Of(const FilePoint& p) {
  return {static_cast<double>(p.x), static_cast<double>(p.y), static_cast<double>(p.z)};
}
Vec3 operator-(Vec3 a, Vec3 b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
double Dot(Vec3 a, Vec3 b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec3 Cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Towards the light, in the view's axes (x right, y down, z away from the viewer):
// from the upper left, over the viewer's shoulder.
const Vec3 kLight = [] {
  const Vec3 l{-1, -1.5, -2};
  const double n = std::sqrt(Dot(l, l));
  return Vec3{l.x / n, l.y / n, l.z / n};
}();

// A corner on the picture: x and y in sixteenths of a pixel, and 1 / depth.
struct Corner {
  int64_t x = 0, y = 0;
  double near = 0;
};
constexpr int kSubpixel = 16;

// The picture being drawn, with the nearness (1 / depth) of what each pixel shows.
class Canvas {
 public:
  explicit Canvas(int size)
      : size_(size), pixels_(static_cast<size_t>(size) * size, kBlack), near_(pixels_.size(), 0.0f) {}

  // The triangle's pixels whose centres lie inside it, or on an edge at its top
  // or left, so that triangles sharing an edge meet without gap or overlap.
  void Triangle(Corner a, Corner b, Corner c, uint8_t colour) {
    int64_t area = Edge(a, b, c);
    if (area == 0) return;
    if (area < 0) {
      std::swap(b, c);
      area = -area;
    }
    const auto pixel_lo = [&](int64_t v) {
      return static_cast<int>(std::clamp<int64_t>((v - kSubpixel / 2) / kSubpixel, 0, size_ - 1));
    };
    const auto pixel_hi = [&](int64_t v) {
      return static_cast<int>(std::clamp<int64_t>((v - kSubpixel / 2) / kSubpixel + 1, 0, size_ - 1));
    };
    const int x0 = pixel_lo(std::min({a.x, b.x, c.x})), x1 = pixel_hi(std::max({a.x, b.x, c.x}));
    const int y0 = pixel_lo(std::min({a.y, b.y, c.y})), y1 = pixel_hi(std::max({a.y, b.y, c.y}));
    // Each edge function grows by dx per pixel to the right and dy per pixel down.
    struct Step {
      int64_t at, dx, dy, bias;
    };
    const auto step = [&](Corner p, Corner q) {
      const int64_t dx = -(q.y - p.y), dy = q.x - p.x;
      const Corner start{int64_t{x0} * kSubpixel + kSubpixel / 2, int64_t{y0} * kSubpixel + kSubpixel / 2};
      // On the edge itself only where the inside lies to the right, or below a level edge.
      const bool top_left = dx > 0 || (dx == 0 && dy > 0);
      return Step{Edge(p, q, start), dx * kSubpixel, dy * kSubpixel, top_left ? 0 : -1};
    };
    Step e[3] = {step(b, c), step(c, a), step(a, b)};
    const double na = a.near / static_cast<double>(area), nb = b.near / static_cast<double>(area),
                 nc = c.near / static_cast<double>(area);
    for (int y = y0; y <= y1; ++y) {
      int64_t w0 = e[0].at, w1 = e[1].at, w2 = e[2].at;
      for (int x = x0; x <= x1; ++x) {
        if (w0 + e[0].bias >= 0 && w1 + e[1].bias >= 0 && w2 + e[2].bias >= 0) {
          const auto near = static_cast<float>(static_cast<double>(w0) * na + static_cast<double>(w1) * nb +
                                               static_cast<double>(w2) * nc);
          Plot(x, y, near, colour);
        }
        w0 += e[0].dx;
        w1 += e[1].dx;
        w2 += e[2].dx;
      }
      for (Step& s : e) s.at += s.dy;
    }
  }

  // A line through the pixel centres nearest to it, one pixel per step of its longer axis.
  void Line(Corner a, Corner b, uint8_t colour) {
    const double ax = static_cast<double>(a.x) / kSubpixel - 0.5,
                 ay = static_cast<double>(a.y) / kSubpixel - 0.5;
    const double bx = static_cast<double>(b.x) / kSubpixel - 0.5,
                 by = static_cast<double>(b.y) / kSubpixel - 0.5;
    const int steps = static_cast<int>(std::ceil(std::max(std::abs(bx - ax), std::abs(by - ay))));
    for (int i = 0; i <= steps; ++i) {
      const double t = steps == 0 ? 0.0 : static_cast<double>(i) / steps;
      Plot(static_cast<int>(std::lround(ax + t * (bx - ax))),
           static_cast<int>(std::lround(ay + t * (by - ay))),
           static_cast<float>(a.near + t * (b.near - a.near)), colour);
    }
  }

  std::vector<uint8_t> Take() { return std::move(pixels_); }

 private:
  static int64_t Edge(Corner p, Corner q, Corner r) {
    return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
  }

  void Plot(int x, int y, float near, uint8_t colour) {
    if (x < 0 || y < 0 || x >= size_ || y >= size_) return;
    const size_t i = static_cast<size_t>(y) * size_ + x;
    if (near <= near_[i]) return;
    near_[i] = near;
    pixels_[i] = colour;
  }

  int size_;
  std::vector<uint8_t> pixels_;
  std::vector<float> near_;  // 0 where nothing is drawn
};

}  // namespace

std::vector<uint8_t> DrawThumbnail(const std::vector<FilePoint>& points, int size) {
  Canvas canvas(size);
  if (points.empty()) return canvas.Take();

  // Around the middle of the model's box, turned, then tilted.
  Vec3 lo = Of(points[0]), hi = lo;
  for (const FilePoint& p : points) {
    lo = {std::min<double>(lo.x, p.x), std::min<double>(lo.y, p.y), std::min<double>(lo.z, p.z)};
    hi = {std::max<double>(hi.x, p.x), std::max<double>(hi.y, p.y), std::max<double>(hi.z, p.z)};
  }
  const Vec3 middle{(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
  const ThumbnailView view = ChooseThumbnailView(points);
  constexpr double kDegree = 3.14159265358979323846 / 180;
  const double ct = std::cos(view.turn * kDegree), st = std::sin(view.turn * kDegree);
  const double cl = std::cos(view.tilt * kDegree), sl = std::sin(view.tilt * kDegree);
  const auto turned = [&](Vec3 p) {
    const double x = ct * p.x + st * p.z, z = -st * p.x + ct * p.z;
    return Vec3{x, cl * p.y - sl * z, sl * p.y + cl * z};
  };
  std::vector<Vec3> seen(points.size());
  double radius = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    seen[i] = turned(Of(points[i]) - middle);
    radius = std::max(radius, std::sqrt(Dot(seen[i], seen[i])));
  }

  // A perspective from three times the model's radius, fitted to the picture.
  const double eye = 3 * std::max(radius, 1.0);
  std::vector<double> sx(points.size()), sy(points.size());
  double left = 0, right = 0, top = 0, bottom = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    const double depth = eye + seen[i].z;
    sx[i] = seen[i].x / depth;
    sy[i] = seen[i].y / depth;
    left = i == 0 ? sx[i] : std::min(left, sx[i]);
    right = i == 0 ? sx[i] : std::max(right, sx[i]);
    top = i == 0 ? sy[i] : std::min(top, sy[i]);
    bottom = i == 0 ? sy[i] : std::max(bottom, sy[i]);
  }
  const double extent = std::max(right - left, bottom - top);
  const double scale = extent > 0 ? size * 16.0 / 18.0 / extent : 0.0;
  std::vector<Corner> corners(points.size());
  for (size_t i = 0; i < points.size(); ++i) {
    const double px = size / 2.0 + (sx[i] - (left + right) / 2) * scale;
    const double py = size / 2.0 + (sy[i] - (top + bottom) / 2) * scale;
    corners[i] = {std::llround(px * kSubpixel), std::llround(py * kSubpixel), 1 / (eye + seen[i].z)};
  }

  const size_t n = points.size();
  for (size_t first = 0; first < n; first += 4) {
    size_t q[4];
    for (size_t c = 0; c < 4; ++c) q[c] = std::min(first + c, n - 1);
    // The normal of the quad (of its diagonals, exact from the whole coordinates),
    // turned with the model, then towards the viewer.
    const Vec3 across = Cross(Of(points[q[2]]) - Of(points[q[0]]), Of(points[q[3]]) - Of(points[q[1]]));
    if (across.x == 0 && across.y == 0 && across.z == 0) {
      for (size_t c = 0; c < 4; ++c) canvas.Line(corners[q[c]], corners[q[(c + 1) % 4]], kLightCyan);
      continue;
    }
    const Vec3 normal = turned(across);
    const double length = std::sqrt(Dot(normal, normal));
    const Vec3 to_eye = Vec3{0, 0, -eye} - seen[q[0]];
    const double facing = Dot(normal, to_eye) < 0 ? -1 / length : 1 / length;
    const double lit = std::clamp(Dot(normal, kLight) * facing, -1.0, 1.0);
    // Steps of 25 degrees between the normal and the light, the lightest within 25.
    const double angle = std::acos(lit) / kDegree;
    const int shade = std::clamp(4 - static_cast<int>(angle / 25), 0, 4);
    const uint8_t colour = kThumbnailShades[static_cast<size_t>(shade)];
    canvas.Triangle(corners[q[0]], corners[q[1]], corners[q[2]], colour);
    canvas.Triangle(corners[q[0]], corners[q[2]], corners[q[3]], colour);
  }
  return canvas.Take();
}

PixelBox DrawnBox(const uint8_t* picture, int top, uint8_t ground) {
  PixelBox box{kScreenWidth, kScreenHeight, -1, -1};
  for (int y = top; y < kScreenHeight; ++y) {
    const uint8_t* row = picture + static_cast<size_t>(y) * kScreenWidth;
    for (int x = 0; x < kScreenWidth; ++x) {
      if (row[x] == ground) continue;
      box.left = std::min(box.left, x);
      box.right = std::max(box.right, x);
      box.upper = std::min(box.upper, y);
      box.lower = std::max(box.lower, y);
    }
  }
  return box;
}

void ScaleCut(const uint8_t* picture, int top, uint8_t ground, int x0, int y0, int cut_w, int cut_h,
              int out_w, int out_h, uint8_t* out) {
  auto cell = [](int i, int cut, int size) { return static_cast<int>(static_cast<long>(i) * cut / size); };
  for (int oy = 0; oy < out_h; ++oy) {
    const int sy0 = cell(oy, cut_h, out_h);
    const int sy1 = std::max(sy0 + 1, cell(oy + 1, cut_h, out_h));
    for (int ox = 0; ox < out_w; ++ox) {
      const int sx0 = cell(ox, cut_w, out_w);
      const int sx1 = std::max(sx0 + 1, cell(ox + 1, cut_w, out_w));
      std::array<int, 16> count{};
      for (int sy = y0 + sy0; sy < y0 + sy1; ++sy) {
        if (sy < top || sy >= kScreenHeight) continue;
        for (int sx = x0 + sx0; sx < x0 + sx1; ++sx) {
          if (sx < 0 || sx >= kScreenWidth) continue;
          const uint8_t c = picture[static_cast<size_t>(sy) * kScreenWidth + static_cast<size_t>(sx)] & 15;
          if (c != ground) ++count[c];
        }
      }
      const auto most = std::max_element(count.begin(), count.end());
      out[static_cast<size_t>(oy) * out_w + ox] =
          *most > 0 ? static_cast<uint8_t>(most - count.begin()) : ground;
    }
  }
}

int RunThumbnail(const ThumbnailOptions& o, std::ostream& err) {
  auto fail = [&err](const std::string& why, int status = kThumbnailRefused) {
    // Names of files and text from models, escaped for the terminal.
    err << "orbitaliscope thumbnail: " << EscapeForTerminal(why) << "\n";
    return status;
  };
  std::vector<FilePoint> points;
  if (std::string why = ReadModelPoints(o.model, points, ModelPointsFor::kPicture); !why.empty()) {
    return fail(why);
  }

  const std::vector<uint8_t> picture = DrawThumbnail(points, o.size);
  const SaveResult saved =
      WriteFileAtomically(o.out, EncodePalettedPng(picture.data(), o.size, o.size, kStandardPalette));
  if (!saved.ok()) return fail("cannot write " + o.out + ": " + saved.error, kThumbnailNotWritten);
  return 0;
}

}  // namespace orb
