// SDL's start for the window host: its video subsystem held for the host's
// life, started on the displays the environment names, and its reasons said
// in full.
#pragma once

#include <memory>
#include <string>

#include "sdl_library.h"

struct SdlDeleter {
  void operator()(SDL_Window* w) const { sdl2().SDL_DestroyWindow(w); }
  void operator()(SDL_Renderer* r) const { sdl2().SDL_DestroyRenderer(r); }
  void operator()(SDL_Texture* t) const { sdl2().SDL_DestroyTexture(t); }
};
using WindowPtr = std::unique_ptr<SDL_Window, SdlDeleter>;
using RendererPtr = std::unique_ptr<SDL_Renderer, SdlDeleter>;
using TexturePtr = std::unique_ptr<SDL_Texture, SdlDeleter>;

// SDL's video subsystem, from SDL_InitSubSystem to the host's end.
struct SdlVideo {
  SdlVideo() = default;
  SdlVideo(const SdlVideo&) = delete;
  SdlVideo& operator=(const SdlVideo&) = delete;
  ~SdlVideo();
};

// SDL's reason, and what the libraries said beside it.
std::string sdlReason(const std::string& librariesSaid);

// Starts SDL's video on the displays the environment names: X, then Wayland
// (SDL's own order), or where SDL_VIDEODRIVER says. False with the reasons.
bool sdlStartVideo(std::string& error);

// GL drivers reserve address space by the hundred megabytes, and the software
// one crashes when it cannot: under a limit on it SDL is to draw with its own
// renderer into a plain window surface, which needs a few.
bool sdlAddressSpaceLimited();

// "PROGRAM: what: SDL's reason" on standard error.
void sdlReportFailure(const char* what);
