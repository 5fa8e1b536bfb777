// Power-on in a browser page. The page hands its address options to the
// program as a command line (?monitor=4:3 arrives as --monitor=4:3), read by
// the same parser as on a desktop; the browser host shows the machine.
// Before main, the page hands over the picture (page_picture.h), which
// becomes test.pcx on the module's disk (page_drive.h), the way --picture
// offers a converted file as test.pcx on a desktop. Recording to files is
// not part of the web build.
#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/hosts/browser/browser.h"
#include "platform/machine/machine.h"
#include "platform/machine/quoted_name.h"
#include "platform/machine/script.h"
#include "platform/pc.h"
#include "platform/record/recorder.h"
#include "platform/start/options.h"
#include "platform/start/page_drive.h"
#include "platform/start/page_picture.h"

namespace {

std::unique_ptr<Host> host;
PagePicture pagePicture;

// Runs after main returns: the host lets go of the page's events.
void powerOff() {
  machineAttach(nullptr);
  host.reset();
}

[[noreturn]] void die(int status, const std::string& message) {
  std::fprintf(stderr, "rotozoom: %s\n", message.c_str());
  std::exit(status);
}

}  // namespace

// The parser asks whether a recording could be written; in a page it never can.
bool recordTargetValid(const std::string&, std::string& why) {
  why = "--record is not available in the browser";
  return false;
}

void pcStart(int argc, char** argv) {
  const ParsedOptions parsed = parseOptions(argc, argv);
  if (!parsed.error.empty()) die(2, parsed.error);
  const Options& o = parsed.options;
  if (o.help || o.version) {
    std::fputs((o.help ? usageText() : versionText()).c_str(), stdout);
    std::exit(0);
  }
  if (pagePicture.kind != PagePicture::Kind::None) {
    // The page's own picture has no --picture; it is the program's test.pcx.
    const std::string name = quotedName(o.picture.empty() ? "test.pcx" : o.picture);
    std::vector<std::uint8_t> pcx;
    std::string error;
    if (!pagePictureToPcx(pagePicture, {o.monitor, o.fit}, pcx, error))
      die(1, "cannot show " + name + ": " + error);
    pagePicture = PagePicture{};
    pageDriveInsert(std::move(pcx));
  } else if (!o.picture.empty()) {
    die(1, "cannot show " + quotedName(o.picture) + ": the page handed over no picture");
  }
  host = makeBrowserHost(hostSettingsFor(o));
  machineAttach(host.get());
  machineSetFps(o.fps);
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
