// The emulated PC as a program running on it sees it: I/O port writes, the
// BIOS video service, and the video memory window at segment 0xA000.
// This is the whole of the hardware that gfx/ and demo/ may touch.
#pragma once

#include <cstdint>

// Video memory at physical address 0xA0000 (segment 0xA000, offset 0), 64 KiB.
extern std::uint8_t pcVideoMemory[65536];

// OUT DX, AL: one byte to an I/O port.
void outportb(std::uint16_t port, std::uint8_t value);

// INT 10h with AX as given: AH selects the BIOS video function, AL its argument.
void int10h(std::uint16_t ax);
