// Stands in for the animated WebP writer in a build without libwebp: the
// recorder refuses a .webp recording at start, saying why.
#include "base/unavailable.h"
#include "record/webp.h"

bool webpSupported() {
  return false;
}

std::unique_ptr<WebpAnimation> webpAnimationCreate(RecordOutput&, std::string& error) {
  error = notBuiltReason("records no WebP", "libwebp", "WEBP");
  return nullptr;
}
