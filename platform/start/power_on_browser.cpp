// Power-on in a browser page. The page hands its address options to the
// program as a command line (?monitor=4:3 arrives as --monitor=4:3), read as
// on a desktop (command_line.h); the browser host shows the machine. Before
// main, the page hands over the picture (page_picture.h), which becomes
// test.pcx on the module's disk (page_drive.h), the way --picture offers a
// converted file as test.pcx on a desktop. Recording to files is not part of
// the web build.
#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "base/quoted_name.h"
#include "hosts/browser/browser.h"
#include "machine/machine.h"
#include "machine/script.h"
#include "page_drive.h"
#include "platform/pc.h"
#include "start/command_line.h"
#include "start/page_picture.h"

namespace {

std::unique_ptr<Host> host;
PagePicture pagePicture;

// Runs after main returns: the host lets go of the page's events.
void powerOff() {
  machineAttach(nullptr);
  host.reset();
}

}  // namespace

void pcStart(int argc, char** argv) {
  // A page writes no files and is its own display: --record, --display,
  // --scale and --terminal are refused as the command line is read.
  const Options o = readCommandLine(argc, argv, OptionsFor::Page);
  if (pagePicture.kind != PagePicture::Kind::None) {
    // The page's own picture has no --picture; it is the program's test.pcx.
    const std::string name = quotedName(o.picture.empty() ? "test.pcx" : o.picture);
    std::vector<std::uint8_t> pcx;
    std::string error;
    if (!pagePictureToPcx(pagePicture, {o.monitor, o.fit}, pcx, error))
      powerOnFailed(1, "cannot show " + name + ": " + error);
    pagePicture = PagePicture{};
    pageDriveInsert(std::move(pcx));
  } else if (!o.picture.empty()) {
    powerOnFailed(1, "cannot show " + quotedName(o.picture) + ": the page handed over no picture");
  }
  host = makeBrowserHost(hostSettingsFor(o));
  machineAttach(host.get());
  machineSetFps(o.fps);
  machineSetFpsFromDisplay(o.fpsFromDisplay);
  machineSetScript(o.frames);
  std::atexit(powerOff);
}

// What the page calls before main, once, to hand over the picture: room for
// its bytes, which the page then fills. Null, with the reason kept for the
// program's message, when the picture is beyond the limits.
extern "C" {

EMSCRIPTEN_KEEPALIVE std::uint8_t* browserPictureDecoded(int width, int height) {
  std::string error;
  if (pagePictureMakeRoom(pagePicture, width, height, error)) return pagePicture.bytes.data();
  pagePicture.kind = PagePicture::Kind::Failed;
  pagePicture.failure = error;
  return nullptr;
}

EMSCRIPTEN_KEEPALIVE std::uint8_t* browserPicturePcx(double size) {
  pagePicture = PagePicture{};
  if (size > static_cast<double>(kPictureMaxFileBytes)) {
    pagePicture.kind = PagePicture::Kind::Failed;
    pagePicture.failure =
        "larger than the limit of " + std::to_string(kPictureMaxFileBytes >> 20) + " MiB";
    return nullptr;
  }
  pagePicture.kind = PagePicture::Kind::Pcx;
  pagePicture.bytes.resize(static_cast<std::size_t>(size));
  return pagePicture.bytes.data();
}

EMSCRIPTEN_KEEPALIVE void browserPictureFailed(const char* reason) {
  pagePicture = PagePicture{};
  pagePicture.kind = PagePicture::Kind::Failed;
  pagePicture.failure = reason;
}
}
