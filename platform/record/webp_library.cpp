// libwebp opened on the first WebP, by the SONAME CMake read off the library
// it found.
#include "webp_library.h"

namespace {

const SharedTable<WebpFunctions>& table() {
  ROTOZOOM_SHARED_TABLE(WebpFunctions, ROTOZOOM_WEBP_FUNCTIONS, ROTOZOOM_WEBP_SONAME);
}

}  // namespace

bool webpLoad(std::string& error) {
  return table().get(error) != nullptr;
}

const WebpFunctions& webp() {
  return *table();
}
