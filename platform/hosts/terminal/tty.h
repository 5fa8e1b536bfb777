// The terminal as the process must give it back: its settings from before
// the picture took it, raw mode and the alternate screen, and the signals
// that stop, continue and resize it. What restores it is reachable from exit
// and from signal handlers, so that every way out puts the terminal back.
#pragma once

#include <atomic>
#include <csignal>
#include <cstddef>
#include <string>

// The alternate screen, cleared, without a cursor; and back: plain colours,
// the cursor, the main screen with what it showed before.
inline constexpr char kTermEnterScreen[] = "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J";
inline constexpr char kTermLeaveScreen[] = "\x1b[0m\x1b[?25h\x1b[?1049l";

// Set by the signal handlers, read and cleared by the host between frames.
extern volatile std::sig_atomic_t termResized;  // SIGWINCH
extern volatile std::sig_atomic_t
    termStopRequested;                            // Ctrl-Z or SIGTSTP while the terminal is ours
extern volatile std::sig_atomic_t termContinued;  // SIGCONT

// The keys and the terminal's answers come from standard input. Where that
// is not a terminal (a picture piped in: `rotozoom --picture - < photo.jpg`),
// the controlling terminal takes its place, as programs that read their data
// from a pipe take their keys. False, with the reason, when there is none.
bool termKeysFromTerminal(std::string& error);

// Once per process, before anything is changed: the terminal's settings are
// read and kept, their restoration registered with exit and the fatal
// signals, and the stop, continue and resize signals caught. A stop ignored
// when the program started stays ignored, and Ctrl-Z is then a key (26).
// False, with the reason, when the settings cannot be read.
bool termKeepSettings(std::string& error);

// Raw mode, from the kept settings: bytes as they come, no echo, no line
// editing, no flow control, no CR/NL changes. Of the keyboard's signals only
// the suspend character (Ctrl-Z) is left, as every terminal program has it;
// Ctrl-C and Ctrl-\ are read as keys. In the background this stops (SIGTTOU)
// until the shell hands the terminal over, and nothing is written before.
// From now on termRestore gives the terminal back.
void termTakeSettings();

// The alternate screen, cleared, without a cursor.
void termEnterScreen();

// What takes the terminal's pictures off it (graphics.h), and what ends one
// cut short, kept where termRestore writes them before the rest of the
// giving back.
void termKeepPictureEndings(const std::string& leave, const std::string& abort);

// The writer has begun a frame and not finished it.
extern std::atomic<bool> termFrameUnfinished;

// Ends a frame the writer left unfinished (a picture cut short would take
// what follows for more of itself). Async-signal-safe.
void termFinishCutFrame();

// The terminal as it was: its pictures taken off, the main screen and the
// kept settings, what was typed for the program flushed. Async-signal-safe,
// and does nothing when the terminal is not taken.
void termRestore();

// Stops the process as SIGTSTP's default would, and returns once it is
// continued (at once in an orphaned process group, which the system does not
// stop). Async-signal-safe.
void termStopNow();

// Writes all of `data` to `fd`, giving up when the terminal is gone.
// Async-signal-safe: write(2) only.
void termWriteFully(int fd, const char* data, std::size_t size);

// Holds SIGTSTP back while it lives: no stop half way through giving the
// terminal back (termStopNow lets it through again).
class TermStopsHeld {
 public:
  TermStopsHeld();
  ~TermStopsHeld();
  TermStopsHeld(const TermStopsHeld&) = delete;
  TermStopsHeld& operator=(const TermStopsHeld&) = delete;

 private:
  sigset_t tstp_;
};
