// The emulated PC as a program running on it sees it: I/O port writes, the
// BIOS video service, the video memory window at segment 0xA000, and the
// console keyboard. This is the whole of the machine that gfx/ and demo/ touch.
#pragma once

#include <cstdint>

// Video memory at physical address 0xA0000 (segment 0xA000, offset 0), 64 KiB.
extern std::uint8_t pcVideoMemory[65536];

// OUT DX, AL: one byte to an I/O port.
void outportb(std::uint16_t port, std::uint8_t value);

// IN AL, DX: one byte from an I/O port.
std::uint8_t inportb(std::uint16_t port);

// INT 10h with AX as given: AH selects the BIOS video function, AL its argument.
void int10h(std::uint16_t ax);

// The console keyboard. getch() blocks until a code is available, takes
// exactly one and echoes nothing; kbhit() answers at once whether one is
// waiting and takes nothing.
int getch();
int kbhit();

// Power-on: the machine reads its own settings (which display, how fast, what
// to record) from the command line. Hands back only when the program is to
// run; --help, --version and bad options end the process here.
void pcStart(int argc, char** argv);
