// What a program may include: the routine set and the machine's program side.
#include "gfx/gfx.h"
#include "platform/pc.h"

int seamProgram() {
  outportb(0x3C8, 0);
  return vgaScreen != nullptr;
}
