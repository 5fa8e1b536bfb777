// Stands in for the GIF recorder in a build without giflib: a .gif target
// is refused at start, saying why.
#include "base/unavailable.h"
#include "gif.h"

std::unique_ptr<Recorder> openGifRecorder(const std::string&, RecordKind, std::string& error) {
  error = notBuiltReason("records no GIF", "giflib", "GIF");
  return nullptr;
}
