// A desktop's test.pcx: the folder's own, or one the machine offers in a
// folder of its own, with the user's names kept where the command ran.
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/quoted_name.h"
#include "base/standard_input.h"
#include "machine/machine.h"
#include "picture/picture.h"
#include "start/command_line.h"
#include "start/test_pcx.h"
#include "start/test_pcx_desktop_folder.h"
#include "test_pcx_desktop_own.h"
#include "test_pcx_desktop_shipped.h"
#include "test_pcx_desktop_watch.h"

namespace {

// The test.pcx the machine offers the program; empty: the folder's own.
std::vector<std::uint8_t> offered;
bool pictureOffered = false;
// The user's --picture as given ("-" for standard input), empty without one.
std::string usersPicture;

[[noreturn]] void die(int status, const std::string& message) {
  powerOnFailed(status, message);
}

// The file as it is, or false.
bool readWhole(const std::string& path, std::vector<std::uint8_t>& bytes) {
  int error = 0;
  const File file(openRegularFile(path.c_str(), error));
  if (!file) return false;
  std::uint8_t buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0)
    bytes.insert(bytes.end(), buffer, buffer + n);
  return !std::ferror(file.get()) && !bytes.empty();
}

// A picture of the user's, converted; "-" is standard input.
void convertPicture(const Options& o, ScreenPicture& picture) {
  std::string error;
  StandardInputFile input;
  const bool fromInput = o.picture == "-";
  if (fromInput && !input.read(kPictureMaxFileBytes, error)) die(1, error);  // names it
  if (!pictureFromFile(fromInput ? input.path() : o.picture, pictureSettingsFor(o), picture, error))
    die(1, "cannot show " + (fromInput ? std::string("standard input") : quotedName(o.picture)) +
               ": " + error);
}

// The test.pcx the machine offers the program in a folder of its own, or
// nothing where the program is to read the one where it runs: a picture of
// the user's (--picture); where the folder has none, the shipped picture;
// where the folder's is a picture the loader cannot read as it is, that one
// converted, saying so.
std::vector<std::uint8_t> pictureToOffer(const Options& o) {
  ScreenPicture picture;
  if (!o.picture.empty()) {
    convertPicture(o, picture);
    return pictureToPcx(picture);
  }
  std::vector<std::uint8_t> pcx;
  const TestPcxOwn own = testPcxOwn("test.pcx");
  switch (own.kind) {
    case TestPcxOwn::Kind::AsItIs:
      break;
    case TestPcxOwn::Kind::Missing:
      // Shown as it is, as the loader reads it; none found: the program says it has no picture.
      if (const std::string shipped = testPcxShipped(); !shipped.empty()) readWhole(shipped, pcx);
      break;
    case TestPcxOwn::Kind::Other: {
      std::string error;
      if (!pictureFromFile("test.pcx", pictureSettingsFor(o), picture, error))
        die(1, "cannot load \"test.pcx\": " + own.described +
                   ", and it cannot be converted: " + error);
      std::fprintf(stderr,
                   "%s: \"test.pcx\" is %s: shown converted to 320 x 200 in 256 colours, as "
                   "--picture shows a file\n",
                   machineProgramName(), own.described.c_str());
      pcx = pictureToPcx(picture);
      break;
    }
  }
  return pcx;
}

}  // namespace

void testPcxChoose(Options& o) {
  offered = pictureToOffer(o);
  usersPicture = o.picture;
  pictureOffered = !offered.empty();
  if (!pictureOffered) return;
  // Names the user gave stay relative to where the command was run.
  std::error_code ec;
  const std::string here = std::filesystem::current_path(ec).string();
  if (ec) die(1, "cannot tell the current folder: " + ec.message());
  o.record = testPcxPathFromFolder(here, o.record);
  o.saveFolder = here;
}

void testPcxInsert() {
  if (!pictureOffered) return;
  std::string error;
  if (!testPcxFolderEnter(offered, error)) die(1, error);
  // The current folder is the machine's own now. Where the file cannot be
  // watched, nothing is said of whether the program opened it.
  if (!usersPicture.empty()) testPcxWatchOpens("test.pcx");
  std::vector<std::uint8_t>().swap(offered);  // on disk now: the program reads it from there
}

void testPcxRemove() {
  testPcxFolderRemove();
}

// A program that stopped before its first frame, with no test.pcx where it
// ran, has just said that it could not load one: say how to give it a picture.
void testPcxHintIfMissing() {
  struct stat st;
  if (pictureOffered || machineSeconds() != 0 || ::lstat("test.pcx", &st) == 0 || errno != ENOENT)
    return;
  std::fprintf(stderr, "%s: %s\n", machineProgramName(),
               testPcxMissingHint(testPcxShipped(), pictureSupported()).c_str());
}

// A program that shows no picture runs as it would without one: the user who
// gave one is told, once the run is over, rather than left to wonder.
void testPcxNoteUnused() {
  if (!usersPicture.empty() && testPcxOpenedSinceWatch() == TestPcxOpened::No)
    powerOnSayPictureUnused(usersPicture);
}
