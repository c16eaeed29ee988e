// The return to graphics that every text-screen command makes.
#pragma once

namespace orb {

// Graphics mode on: screen cleared, whole screen the viewport, default colours and text style.
void InitGraphics();

}  // namespace orb
