#include "model/save_target.h"

#include <filesystem>
#include <system_error>

namespace orb {

bool ReplacesOtherFile(const std::string& path, bool (*reads_as_model)(const Bytes&), size_t largest) {
  if (path.empty()) return false;
  std::error_code ec;
  const std::filesystem::file_status st = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::is_regular_file(st)) return false;
  FileSource in(path);
  if (!in.open_error().empty()) return true;
  Bytes bytes;
  if (!in.Read(largest + 1, bytes) && !in.error().empty()) return true;
  return bytes.size() > largest || !reads_as_model(bytes);
}

std::string ReplaceQuestion(const std::string& name) {
  return name + " is not a model of this program: replace it? (y/n)";
}

}  // namespace orb
