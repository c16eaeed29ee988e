// The window backend's drops, on SDL's dummy video driver: the events a desktop
// sends for files dropped on the window reach the main loop's queue.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/sdl_platform.h"

namespace orb {
namespace {

void PushDrop(Uint32 type, const char* file = nullptr) {
  SDL_Event e{};
  e.type = type;
  e.drop.file = file != nullptr ? SDL_strdup(file) : nullptr;
  ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

class WindowDropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    WindowOptions options;
    options.mute = true;
    std::string error;
    platform = MakeWindowPlatform(options, ScriptPlayer{}, nullptr, &error);
    if (!platform) GTEST_SKIP() << "no dummy video driver: " << error;
  }
  void TearDown() override {
    platform.reset();
    unsetenv("SDL_VIDEODRIVER");
  }
  std::unique_ptr<Platform> platform;
};

TEST_F(WindowDropTest, ADropOpensTheFirstFileOfEachDrop) {
  PushDrop(SDL_DROPBEGIN);
  PushDrop(SDL_DROPFILE, "/models/first.obj");
  PushDrop(SDL_DROPFILE, "/models/second.obj");
  PushDrop(SDL_DROPCOMPLETE);
  PushDrop(SDL_DROPTEXT, "not a file");
  PushDrop(SDL_DROPFILE, "/models/alone.3d");  // a desktop that sends no begin and end
  EXPECT_EQ(platform->TakeDroppedFile(), "/models/first.obj");
  EXPECT_EQ(platform->TakeDroppedFile(), "/models/alone.3d");
  EXPECT_EQ(platform->TakeDroppedFile(), std::nullopt);
}

// With the mouse off the main loop waits for a key or a drop: a drop ends the wait.
TEST_F(WindowDropTest, ADropEndsTheWaitForAKey) {
  PushDrop(SDL_DROPFILE, "m.3d");
  EXPECT_FALSE(platform->WaitForKeyOrDrop());
  EXPECT_EQ(platform->TakeDroppedFile(), "m.3d");
}

}  // namespace
}  // namespace orb
