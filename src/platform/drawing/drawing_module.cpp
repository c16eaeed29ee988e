// The drawings' loader: cairo is in a module of its own (orbitaliscope-drawing.so),
// opened at the first drawing, so that convert, thumbnail and the rest never load
// cairo, X11 or the font libraries cairo brings.
#include <dlfcn.h>

#include "platform/program_module.h"
#include "platform/vector_drawing.h"

namespace orb {

namespace {

constexpr const char* kModuleName = "orbitaliscope-drawing.so";
using DrawingEntry = void (*)(const VectorDrawing&, VectorFormat, std::vector<uint8_t>&, std::string&);

}  // namespace

std::vector<uint8_t> EncodeVectorDrawing(const VectorDrawing& drawing, VectorFormat format,
                                         std::string& error) {
  // Opened once and kept for the rest of the run.
  static DrawingEntry entry = nullptr;
  static std::string failure;
  if (entry == nullptr && failure.empty()) {
    const std::string path = ProgramPartPath(kModuleName);
    void* module = path.empty() ? nullptr : ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (path.empty()) {
      failure = std::string("the program's drawing module (") + kModuleName +
                ") is not installed beside it; install the program again";
    } else if (module == nullptr) {
      const char* why = ::dlerror();
      failure = "the drawing module " + path + " does not load (" +
                (why != nullptr ? why : "no reason given") + ")";
    } else if ((entry = reinterpret_cast<DrawingEntry>(::dlsym(module, "orb_drawing_module_encode"))) ==
               nullptr) {
      failure = "the drawing module " + path + " is of another version; install the program again";
    }
  }
  if (entry == nullptr) {
    error = failure;
    return {};
  }
  std::vector<uint8_t> out;
  entry(drawing, format, out, error);
  return out;
}

}  // namespace orb
