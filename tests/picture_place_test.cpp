// Where the window shows the picture.
#include "platform/picture_place.h"

#include <gtest/gtest.h>

namespace orb {
namespace {

// The window's picture: centred at the largest whole scale, a fraction below 1,
// taken from the window's size alone, so that a change of size (fullscreen and
// back) places it afresh.
TEST(PicturePlace, TheLargestWholeScaleCentredOrAFractionThatFits) {
  struct Case {
    int w, h;
    double x, y, scale;
  };
  for (const Case& c : {Case{640, 480, 0, 0, 1},
                        {700, 500, 30, 10, 1},
                        {1280, 1024, 0, 32, 2},
                        {1920, 1080, 320, 60, 2},
                        {320, 480, 0, 120, 0.5},
                        {1279, 959, 319.5, 239.5, 1}}) {
    const PicturePlace p = PlacePicture(c.w, c.h);
    EXPECT_DOUBLE_EQ(p.x, c.x) << c.w << "x" << c.h;
    EXPECT_DOUBLE_EQ(p.y, c.y) << c.w << "x" << c.h;
    EXPECT_DOUBLE_EQ(p.scale, c.scale) << c.w << "x" << c.h;
  }
  // Into fullscreen and back: the windowed place again, not the fullscreen one.
  const PicturePlace windowed = PlacePicture(700, 500);
  PlacePicture(1920, 1080);
  const PicturePlace back = PlacePicture(700, 500);
  EXPECT_DOUBLE_EQ(back.y, windowed.y);
  // On a display of two pixels a coordinate, in the renderer's pixels.
  const PixelRect r = PlaceInOutput(PlacePicture(700, 500), 700, 500, 1400, 1000);
  EXPECT_EQ(r.x, 60);
  EXPECT_EQ(r.y, 20);
  EXPECT_EQ(r.w, 1280);
  EXPECT_EQ(r.h, 960);
}

}  // namespace
}  // namespace orb
