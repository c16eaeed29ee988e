// The state dump: every field of the shared state as one JSON object.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace orb {

nlohmann::json StateDump();
// Writes StateDump() to a file; false (and a message on stderr) on failure.
bool WriteStateDump(const std::string& path);

}  // namespace orb
