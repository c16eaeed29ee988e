// The splash screens and the demonstration that start-up shows.
#pragma once

#include <string>

namespace orb {

struct StartupState {
  // The model the demonstration shows and start-up loads.
  std::string ModelName = "pice.3d";
  bool ModelNamed = false;  // named on the command line: a file opened, for the recent files
};

inline StartupState Startup;

void ShowSplashAndDemo();

}  // namespace orb
