// The end of a frame, as every program here has it: wait for the vertical
// retrace, so that the program runs at the monitor's pace (70 frames a
// second), then see whether a key asks it to stop. The machine shows video
// memory and the DAC at the retrace, so whatever a frame draws before it is
// what the frame shows.
#pragma once

#include "platform/pc.h"

// The start of the next vertical retrace: wait for the current one, if any, to
// end, then for the next to begin (bit 3 of Input Status 1).
inline void waitForRetrace() {
  while (inportb(0x3DA) & 8) {
  }
  while (!(inportb(0x3DA) & 8)) {
  }
}

// Waits for the retrace; true once a key has asked to stop, the key taken.
inline bool frameEndsTheShow() {
  waitForRetrace();
  if (!kbhit()) return false;
  if (getch() == 0) getch();  // a key without a character sends a second code
  return true;
}
