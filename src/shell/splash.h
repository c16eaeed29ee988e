// The splash screens and the demonstration that start-up shows.
#pragma once

namespace orb {

void ShowSplashAndDemo();

}  // namespace orb
