/*
 * Turns a list of colour-number frames into the bytes of one looping GIF, built in memory.
 * EncodeAnimatedGif opens giflib with Append as its output, so what giflib writes lands in the
 * result vector. ChangedRectangle picks the area that each later frame has to send. The ok flag
 * runs through the whole encoder: after a failure no more frames are written, but the colour map
 * and the giflib handle are still released.
 */
#include "platform/gif_encoder.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

namespace orb {

namespace {

// giflib takes a returned count other than n as a write error; UserData is the vector handed to
// EGifOpen.
int Append(GifFileType* gif, const GifByteType* data, int n) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + n);
  return n;
}

}  // namespace

ChangedRect ChangedRectangle(const std::vector<uint8_t>& before, const std::vector<uint8_t>& frame, int w,
                             int h) {
  int left = w, right = -1, top = h, bottom = -1;
  for (int y = 0; y < h; ++y) {
    const uint8_t* a = before.data() + static_cast<size_t>(y) * w;
    const uint8_t* b = frame.data() + static_cast<size_t>(y) * w;
    if (std::memcmp(a, b, static_cast<size_t>(w)) == 0) continue;
    top = std::min(top, y);
    bottom = y;
    // The memcmp above found a difference in this row, so both scans stop inside it without a
    // bounds check.
    int x0 = 0;
    while (a[x0] == b[x0]) ++x0;
    int x1 = w - 1;
    while (a[x1] == b[x1]) --x1;
    left = std::min(left, x0);
    right = std::max(right, x1);
  }
  if (bottom < 0) return {0, 0, 1, 1};
  // Both edges are inclusive: changes at columns 3 and 7 give left 3 and width 5.
  return {left, top, right - left + 1, bottom - top + 1};
}

std::vector<uint8_t> EncodeAnimatedGif(const GifAnimation& a, std::string& error) {
  std::vector<uint8_t> out;
  int status = 0;
  GifFileType* gif = EGifOpen(&out, Append, &status);
  if (gif == nullptr) {
    error = GifErrorString(status);
    return {};
  }
  GifColorType colours[16];
  for (size_t i = 0; i < 16; ++i) colours[i] = {a.palette[i].r, a.palette[i].g, a.palette[i].b};
  ColorMapObject* map = GifMakeMapObject(16, colours);
  bool ok = map != nullptr;
  EGifSetGifVersion(gif, true);
  ok = ok && EGifPutScreenDesc(gif, a.width, a.height, 4, 0, map) == GIF_OK;
  // Played in a loop, for ever.
  static const GifByteType kNetscape[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
  static const GifByteType kLoop[] = {1, 0, 0};
  ok = ok && EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
       EGifPutExtensionBlock(gif, sizeof kNetscape, kNetscape) == GIF_OK &&
       EGifPutExtensionBlock(gif, sizeof kLoop, kLoop) == GIF_OK && EGifPutExtensionTrailer(gif) == GIF_OK;
  std::vector<GifPixelType> row(static_cast<size_t>(a.width));
  for (size_t f = 0; ok && f < a.frames.size(); ++f) {
    const std::vector<uint8_t>& frame = a.frames[f];
    // Each frame stays under the next, which covers only what changed.
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.DelayTime = a.delay_cs;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    // The first frame fills the whole canvas; a later one is compared with the frame before it,
    // which is what the viewer still shows.
    const ChangedRect r = f == 0 ? ChangedRect{0, 0, a.width, a.height}
                                 : ChangedRectangle(a.frames[f - 1], frame, a.width, a.height);
    ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, sizeof extension, extension) == GIF_OK &&
         EGifPutImageDesc(gif, r.x, r.y, r.w, r.h, false, nullptr) == GIF_OK;
    for (int y = r.y; ok && y < r.y + r.h; ++y) {
      const uint8_t* src = frame.data() + static_cast<size_t>(y) * a.width + r.x;
      // The mask keeps the number inside the 16-entry map: 17 is written as 1.
      for (int x = 0; x < r.w; ++x) row[static_cast<size_t>(x)] = src[x] & 15;
      ok = EGifPutLine(gif, row.data(), r.w) == GIF_OK;
    }
  }
  if (!ok) error = GifErrorString(gif->Error);
  GifFreeMapObject(map);
  // Closing frees gif, so its Error is read before this; a failure here sets the message only when
  // nothing failed earlier.
  if (EGifCloseFile(gif, &status) != GIF_OK && ok) {
    ok = false;
    error = GifErrorString(status);
  }
  if (!ok) return {};
  return out;
}

}  // namespace orb
