// Sequences wrapped for tmux's passthrough.
#include "hosts/terminal/tmux.h"

void termTmuxWrap(std::string_view sequence, std::string& out) {
  out += "\x1bPtmux;";
  for (const char c : sequence) {
    if (c == '\x1b') out += '\x1b';
    out += c;
  }
  out += "\x1b\\";
}

std::string termTmuxWrapped(std::string_view sequence) {
  std::string out;
  termTmuxWrap(sequence, out);
  return out;
}
