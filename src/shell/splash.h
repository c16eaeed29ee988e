// The splash screens and the demonstration that start-up shows.
#pragma once

#include <string>

namespace orb {

struct StartupState {
  // The model the demonstration shows and start-up loads.
  std::string ModelName = "pice.3d";
};

inline StartupState Startup;

void ShowSplashAndDemo();

}  // namespace orb
