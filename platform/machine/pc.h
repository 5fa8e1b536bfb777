// The emulated PC as a program running on it sees it: I/O ports, the BIOS
// video service, the video memory window at segment 0xA000, and the console
// keyboard. This is the whole of the machine that gfx/ and demo/ touch, and
// everything a new program needs besides gfx/gfx.h.
//
// A program on the machine
//   #include "gfx/gfx.h"
//   #include "platform/pc.h"
//   std::uint8_t palette[768];          // every program defines the routine set's palette
//   int main(int argc, char** argv) {
//     pcStart(argc, argv);              // first: the machine powers on
//     gfxSetMode(0x13);                 // the window opens, or the terminal is taken
//     ...                               // ports, vgaScreen, kbhit/getch, inportb(0x3DA)
//     gfxSetMode(3);                    // the text console again: window closed, terminal back
//     return 0;                         // power-off: the recording is completed
//   }
// Link Rotozoom::rotozoom (CMake): it brings these two headers and no other,
// and power-on (start/), where pcStart lives, at link time.
//
// When the screen is presented, recorded and paced
// The machine has no clock of its own that interrupts the program. A frame
// ends whenever the program
//   - tests for a key (kbhit), or
//   - waits for the vertical retrace (reads port 0x3DA while the beam is
//     drawing; see below),
// and only there is the screen presented (the host reads video memory and the DAC),
// a frame recorded (--record), input turned into key codes, and the program
// held back to the machine's speed (--fps, 70 frames a second by default).
// A program paced by the retrace that also tests for a key each frame ends
// one frame, not two. getch() presents the screen while it waits. A program that
// does neither has nothing presented until it does.
//
// Ports
//   write 0x3C2  Miscellaneous Output (bits 7, 6: sync polarities; 0xE3 is the
//                480-line code that makes mode 0x13's pixels square)
//   write 0x3C7  DAC read index: the entry the next reads of 0x3C9 return
//   write 0x3C8  DAC write index: the entry the next writes of 0x3C9 fill
//   write 0x3C9  DAC data: red, green, blue in turn, six bits each (the DAC
//                keeps the low six), then on to the next entry
//   read  0x3C7  DAC state: 0 after a write index was set, 3 after a read index
//   read  0x3C8  the DAC write index
//   read  0x3C9  DAC data from the read index: red, green, blue, then the next entry
//   read  0x3CC  Miscellaneous Output
//   read  0x3DA  Input Status 1: bit 3 (and bit 0) during the vertical retrace.
//                A read while the beam draws ends the frame and starts the
//                retrace; the next read finds it over. So
//                  while (inportb(0x3DA) & 8) {}
//                  while (!(inportb(0x3DA) & 8)) {}
//                waits exactly one frame, as on a real adapter.
// Every other port takes writes silently and reads 0xFF.
//
// The BIOS video service (int10h, function 0): mode 0x13 clears the picture,
// loads the default 256-colour palette and the 400-line sync code; mode 3
// loads the text palette and the text sync code. Other functions and modes
// are ignored.
#pragma once

#include <cstdint>

// Video memory at physical address 0xA0000 (segment 0xA000, offset 0), 64 KiB.
extern std::uint8_t pcVideoMemory[65536];

// OUT DX, AL: one byte to an I/O port.
void outportb(std::uint16_t port, std::uint8_t value);

// IN AL, DX: one byte from an I/O port.
std::uint8_t inportb(std::uint16_t port);

// INT 10h with AX as given: AH selects the BIOS video function, AL its argument.
// A mode set takes effect at once: when it returns, the window is open (0x13)
// or the terminal given back (3), so the program may print after it.
void int10h(std::uint16_t ax);

// The console keyboard. getch() blocks until a code is available, takes
// exactly one and echoes nothing; kbhit() answers at once whether one is
// waiting and takes nothing. Keys without a character (arrows, function keys,
// Home, End, ...) give two codes: 0, then the key's scan code.
int getch();
int kbhit();

// Power-on: the machine reads its own settings (which display, how fast, what
// to record, a scripted keyboard) from the command line. Hands back only when
// the program is to run; --help, --version and bad options end the process here.
void pcStart(int argc, char** argv);
