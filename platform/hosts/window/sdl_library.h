// SDL2, opened when the window is first asked for: the functions the window
// host calls, taken from the library into one table.
#pragma once

#include <SDL.h>

#include <string>

#include "base/shared_library.h"

// clang-format off
#define ROTOZOOM_SDL2_FUNCTIONS(X) \
  X(SDL_CreateRenderer) \
  X(SDL_CreateTexture) \
  X(SDL_CreateWindow) \
  X(SDL_DestroyRenderer) \
  X(SDL_DestroyTexture) \
  X(SDL_DestroyWindow) \
  X(SDL_GetCurrentDisplayMode) \
  X(SDL_GetCurrentVideoDriver) \
  X(SDL_GetDisplayBounds) \
  X(SDL_GetDisplayUsableBounds) \
  X(SDL_getenv) \
  X(SDL_GetError) \
  X(SDL_GetRendererInfo) \
  X(SDL_GetRendererOutputSize) \
  X(SDL_GetWindowDisplayIndex) \
  X(SDL_GetWindowDisplayMode) \
  X(SDL_GetWindowFlags) \
  X(SDL_GetWindowPosition) \
  X(SDL_GetWindowSize) \
  X(SDL_HideWindow) \
  X(SDL_InitSubSystem) \
  X(SDL_LockTexture) \
  X(SDL_MaximizeWindow) \
  X(SDL_PollEvent) \
  X(SDL_Quit) \
  X(SDL_QuitSubSystem) \
  X(SDL_RaiseWindow) \
  X(SDL_RenderClear) \
  X(SDL_RenderCopy) \
  X(SDL_RenderPresent) \
  X(SDL_SetHint) \
  X(SDL_SetRenderDrawColor) \
  X(SDL_SetRenderTarget) \
  X(SDL_SetTextureScaleMode) \
  X(SDL_SetWindowFullscreen) \
  X(SDL_SetWindowMinimumSize) \
  X(SDL_SetWindowPosition) \
  X(SDL_SetWindowSize) \
  X(SDL_SetWindowTitle) \
  X(SDL_ShowWindow) \
  X(SDL_StartTextInput) \
  X(SDL_StopTextInput) \
  X(SDL_strcasecmp) \
  X(SDL_UnlockTexture) \
  X(SDL_WaitEventTimeout)
// clang-format on

struct Sdl2Functions {
  ROTOZOOM_SDL2_FUNCTIONS(ROTOZOOM_FUNCTION_POINTER)
};

// Opens SDL2 once a process: false with a one-line reason that names it.
bool sdl2Load(std::string& error);

// The table, once sdl2Load has succeeded.
const Sdl2Functions& sdl2();
