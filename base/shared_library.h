// A shared library opened the first time a run needs it, by the name the
// dynamic loader knows it by (its SONAME, "libSDL2-2.0.so.0"), and the
// functions a part uses taken from it into a table of pointers. A run that
// never needs the window or a recorder never maps their libraries (nor the
// dozens those pull in), so it starts in the time of the C++ runtime alone.
//
// A part declares its table once, from one list of the functions it calls:
//
//   #define ROTOZOOM_SDL2_FUNCTIONS(X) X(SDL_Init) X(SDL_Quit)
//   struct Sdl2Functions { ROTOZOOM_SDL2_FUNCTIONS(ROTOZOOM_FUNCTION_POINTER) };
//
// declares its two functions beside it (`bool sdl2Load(std::string&)`,
// `const Sdl2Functions& sdl2()`) and defines them in one line from the same
// list (ROTOZOOM_DEFINE_SHARED_LIBRARY, below). The part is compiled against
// the library's headers only, so each pointer has the function's own type
// and a call through it is checked as a direct one.
#pragma once

#include <string>

// A member of a library's table: the function `name`'s pointer, same name.
#define ROTOZOOM_FUNCTION_POINTER(name) decltype(&::name) name = nullptr;

class SharedLibrary {
 public:
  // Opens `soname` (once a process: the loader counts the handles). False
  // with a one-line reason that names the library ("cannot load
  // libSDL2-2.0.so.0: ..."). A name listed in the environment variable
  // ROTOZOOM_HIDE_LIBRARIES (SONAMEs, comma-separated) counts as missing, so
  // that a test runs as on a machine without it.
  bool open(const char* soname, std::string& error);

  // The function `name`, or null with the reason (the library and the name).
  void* function(const char* name, std::string& error) const;

  // Fills `slot` with `name`'s address; false with the reason when missing.
  template <class Pointer>
  bool take(Pointer& slot, const char* name, std::string& error) const {
    slot = reinterpret_cast<Pointer>(function(name, error));
    return slot != nullptr;
  }

 private:
  void* handle_ = nullptr;
  std::string soname_;
};

// One library's table, filled once a process: the library opened by its
// SONAME and every function of the list taken, or the reason it could not be.
template <class Table>
class SharedTable {
 public:
  template <class Fill>
  SharedTable(const char* soname, Fill fill) {
    ok_ = library_.open(soname, error_) && fill(library_, table_, error_);
  }
  // The table, or null with the reason.
  const Table* get(std::string& error) const {
    if (!ok_) error = error_;
    return ok_ ? &table_ : nullptr;
  }
  const Table& operator*() const { return table_; }

 private:
  SharedLibrary library_;
  Table table_;
  std::string error_;
  bool ok_ = false;
};

#define ROTOZOOM_TAKE_FUNCTION(name) ok = ok && library.take(table.name, #name, error);

// Defines a part's two functions for its library: `bool LOAD(std::string&
// error)`, which opens `soname` once a process and fills the Table of the
// functions LIST (false with the reason), and `const Table& GET()`, the
// table once LOAD has succeeded. One line in the part's source file:
//
//   ROTOZOOM_DEFINE_SHARED_LIBRARY(Sdl2Functions, ROTOZOOM_SDL2_FUNCTIONS,
//                                  ROTOZOOM_SDL2_SONAME, sdl2Load, sdl2)
#define ROTOZOOM_DEFINE_SHARED_LIBRARY(Table, LIST, soname, LOAD, GET)               \
  static const SharedTable<Table>& LOAD##Table() {                                   \
    static const SharedTable<Table> shared(                                          \
        soname, [](const SharedLibrary& library, Table& table, std::string& error) { \
          bool ok = true;                                                            \
          LIST(ROTOZOOM_TAKE_FUNCTION)                                               \
          return ok;                                                                 \
        });                                                                          \
    return shared;                                                                   \
  }                                                                                  \
  bool LOAD(std::string& error) {                                                    \
    return LOAD##Table().get(error) != nullptr;                                      \
  }                                                                                  \
  const Table& GET() {                                                               \
    return *LOAD##Table();                                                           \
  }
