// The window's keys as the DOS keyboard gives them.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string_view>

// Typed text, which arrives as UTF-8, into the keyboard: one code per character.
void windowPushText(std::string_view text);

// Keys without a character: their scan code (to follow a 0), or 0 when they
// are not one of them.
std::uint8_t windowDosScan(SDL_Keycode key);
