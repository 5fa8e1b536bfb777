// A web page's test.pcx: the picture the page hands over before main,
// converted as --picture converts a file, as the one file of the module's
// disk. The page always hands one over (the shipped picture unless the
// person chose another), and names no files of its own to keep.
#include <emscripten.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/quoted_name.h"
#include "picture/picture.h"
#include "start/command_line.h"
#include "start/test_pcx.h"
#include "start/test_pcx_page_picture.h"
#include "test_pcx_page_drive.h"

namespace {

TestPcxPagePicture pagePicture;    // as the page handed it over
std::vector<std::uint8_t> chosen;  // made into test.pcx
bool pictureChosen = false;
std::string personsPicture;  // its --picture, empty for the page's own

// A picture of the person's that the program has not opened (yet).
bool pictureUnused() {
  return !personsPicture.empty() && !testPcxPageDriveOpened();
}

}  // namespace

void testPcxChoose(Options& o) {
  if (pagePicture.kind != TestPcxPagePicture::Kind::None) {
    // The page's own picture has no --picture; it is the program's test.pcx.
    const std::string name = quotedName(o.picture.empty() ? "test.pcx" : o.picture);
    std::string error;
    if (!testPcxPageToPcx(pagePicture, pictureSettingsFor(o), chosen, error))
      powerOnFailed(1, "cannot show " + name + ": " + error);
    pagePicture = TestPcxPagePicture{};
    pictureChosen = true;
    personsPicture = o.picture;
  } else if (!o.picture.empty()) {
    powerOnFailed(1, "cannot show " + quotedName(o.picture) + ": the page handed over no picture");
  }
}

void testPcxInsert() {
  if (pictureChosen) testPcxPageDriveInsert(std::move(chosen));
}

// The module's memory goes with the page's run.
void testPcxRemove() {}

void testPcxHintIfMissing() {}

// As on a desktop, for the panel that shows what the program said.
void testPcxNoteUnused() {
  if (pictureUnused()) powerOnSayPictureUnused(personsPicture);
}

// What the page calls before main, once, to hand over the picture: room for
// its bytes, which the page then fills. Null, with the reason kept for the
// program's message, when the picture is beyond the limits.
extern "C" {

EMSCRIPTEN_KEEPALIVE std::uint8_t* browserPictureDecoded(int width, int height) {
  std::string error;
  if (testPcxPageMakeRoom(pagePicture, width, height, error)) return pagePicture.bytes.data();
  pagePicture.kind = TestPcxPagePicture::Kind::Failed;
  pagePicture.failure = error;
  return nullptr;
}

// The largest file the page takes, which it checks as the file comes in (a
// download is stopped there).
EMSCRIPTEN_KEEPALIVE double browserPictureMaxBytes() {
  return static_cast<double>(kPictureMaxFileBytes);
}

// A file of `size` bytes: whether it is within the limit, the reason kept when not.
EMSCRIPTEN_KEEPALIVE int browserPictureSize(double size) {
  pagePicture = TestPcxPagePicture{};
  if (pictureFileSizeAllowed(size, pagePicture.failure)) return 1;
  pagePicture.kind = TestPcxPagePicture::Kind::Failed;
  return 0;
}

EMSCRIPTEN_KEEPALIVE std::uint8_t* browserPicturePcx(double size) {
  if (!browserPictureSize(size)) return nullptr;
  pagePicture.kind = TestPcxPagePicture::Kind::Pcx;
  pagePicture.bytes.resize(static_cast<std::size_t>(size));
  return pagePicture.bytes.data();
}

EMSCRIPTEN_KEEPALIVE void browserPictureFailed(const char* reason) {
  pagePicture = TestPcxPagePicture{};
  pagePicture.kind = TestPcxPagePicture::Kind::Failed;
  pagePicture.failure = reason;
}
}

// What the page asks after the program's first frame, by which a program
// that shows the picture has opened it: 1 where the person's went unused.
extern "C" EMSCRIPTEN_KEEPALIVE int browserPictureUnused() {
  return pictureUnused() ? 1 : 0;
}
