// SDL's video started, stopped and its failures explained.
#include "sdl_start.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/status_line.h"
#include "library_output.h"
#include "machine/machine.h"

namespace {

// 0, or the error that keeps the process from a few more descriptors (a
// display connection and the driver's files take several at once).
int descriptorsShort() {
  std::vector<int> taken;
  int error = 0;
  while (taken.size() < 4) {
    const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      error = errno;
      break;
    }
    taken.push_back(fd);
  }
  for (const int fd : taken) close(fd);
  return error == EMFILE || error == ENFILE ? error : 0;
}

// SDL says only "x11 not available" whatever kept it from the X server.
std::string xProblem() {
  if (const int error = descriptorsShort()) return std::strerror(error);
  const char* display = sdl2().SDL_getenv("DISPLAY");
  if (!display || !*display) return "DISPLAY is not set";
  return std::string("no X server would take a connection at DISPLAY=") + display;
}

}  // namespace

SdlVideo::~SdlVideo() {
  LibraryOutput quiet;
  sdl2().SDL_QuitSubSystem(SDL_INIT_VIDEO);
  sdl2().SDL_Quit();
}

std::string sdlReason(const std::string& librariesSaid) {
  std::string reason = sdl2().SDL_GetError();
  if (!librariesSaid.empty()) reason += " (" + librariesSaid + ")";
  return reason;
}

bool sdlStartVideo(std::string& error) {
  const char* asked = sdl2().SDL_getenv("SDL_VIDEODRIVER");
  const char* x = sdl2().SDL_getenv("DISPLAY");
  const char* wayland = sdl2().SDL_getenv("WAYLAND_DISPLAY");
  std::vector<const char*> drivers;
  if (!(asked && *asked)) {
    if (x && *x) drivers.push_back("x11");
    if (wayland && *wayland) drivers.push_back("wayland");
  }
  if (drivers.empty()) drivers.push_back(nullptr);  // SDL_VIDEODRIVER or SDL's own choice
  for (const char* driver : drivers) {
    if (driver) sdl2().SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
    LibraryOutput quiet;
    bool started = sdl2().SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    std::string said = quiet.take();
    // The two descriptors held for the libraries' output may be the ones the driver lacked.
    if (!started && descriptorsShort()) {
      said.clear();
      started = sdl2().SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    }
    if (started) return true;
    const char* tried = driver ? driver : asked;
    if (tried && !sdl2().SDL_strcasecmp(tried, "x11"))
      said += (said.empty() ? "" : "; ") + xProblem();
    error += (error.empty() ? "" : "; ") + sdlReason(said);
  }
  return false;
}

bool sdlAddressSpaceLimited() {
  rlimit limit;
  return getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
}

void sdlReportFailure(const char* what) {
  statusLineClear();  // on a line of its own
  std::fprintf(stderr, "%s: %s: %s\n", machineProgramName(), what, sdl2().SDL_GetError());
}
