// SDL2 opened on the window's first use, by the SONAME CMake read off the
// library it found.
#include "sdl_library.h"

namespace {

const SharedTable<Sdl2Functions>& table() {
  ROTOZOOM_SHARED_TABLE(Sdl2Functions, ROTOZOOM_SDL2_FUNCTIONS, ROTOZOOM_SDL2_SONAME);
}

}  // namespace

bool sdl2Load(std::string& error) {
  return table().get(error) != nullptr;
}

const Sdl2Functions& sdl2() {
  return *table();
}
