// Shared libraries opened when first needed: dlopen and dlsym, with the
// reasons said in one line.
#include "base/shared_library.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

namespace {

// True when `soname` is on ROTOZOOM_HIDE_LIBRARIES' list.
bool hidden(const char* soname) {
  const char* list = std::getenv("ROTOZOOM_HIDE_LIBRARIES");
  if (!list) return false;
  const std::size_t length = std::strlen(soname);
  for (const char* p = list; *p;) {
    const char* end = std::strchr(p, ',');
    const std::size_t n = end ? static_cast<std::size_t>(end - p) : std::strlen(p);
    if (n == length && std::strncmp(p, soname, n) == 0) return true;
    if (!end) break;
    p = end + 1;
  }
  return false;
}

}  // namespace

bool SharedLibrary::open(const char* soname, std::string& error) {
  soname_ = soname;
  if (hidden(soname)) {
    error = std::string("cannot load ") + soname + ": hidden by ROTOZOOM_HIDE_LIBRARIES";
    return false;
  }
  // RTLD_NOW: a library too old for a function fails here, not at the call.
  handle_ = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (handle_) return true;
  // dlerror names the file it could not open: the library or one it needs.
  const char* said = dlerror();
  error = std::string("cannot load ") + soname;
  if (said) {
    std::string reason = said;
    if (reason.rfind(soname, 0) == 0 && reason.size() > soname_.size() + 2 &&
        reason.compare(soname_.size(), 2, ": ") == 0)
      reason.erase(0, soname_.size() + 2);
    error += ": " + reason;
  }
  return false;
}

void* SharedLibrary::function(const char* name, std::string& error) const {
  if (!handle_) return nullptr;
  // Looked up in the library and in those it needs: libavformat's handle
  // finds libavcodec's and libavutil's functions too.
  void* address = dlsym(handle_, name);
  if (!address) error = soname_ + " has no function " + name + " (too old a version?)";
  return address;
}
