// The picture in kitty's graphics protocol: one image, sent again each frame
// under the same id, so that the terminal replaces it where it stands.
#pragma once

#include <cstdint>
#include <string>

#include "machine/vga.h"

// How the pixels travel: 24-bit RGB as it is, the same deflated (o=z), or an
// indexed PNG (f=100). The two compressed ones need zlib.
enum class TermKittyFormat { Rgb, RgbDeflated, Png };

// The image id the host uses, and the largest chunk of base64 a command carries.
inline constexpr std::uint32_t kTermKittyImage = 1;
inline constexpr std::size_t kTermKittyChunk = 4096;

// Appends the commands that show the `width` x `height` `indices` in the
// DAC's colours at the cursor, as image `id` (placement 1), replacing what it
// showed before: quiet (the terminal answers nothing, errors neither), the
// cursor left where it is. False when the format needs zlib and the build has none.
bool termEncodeKitty(const std::uint8_t* indices, int width, int height,
                     const VgaDacEntry (&dac)[256], TermKittyFormat format, std::uint32_t id,
                     std::string& out);

// Deletes image `id`, its placements and its data.
std::string termKittyDelete(std::uint32_t id);

// After a transfer cut short (the writer stopped mid-frame): ends the command
// it was in and the transfer, quietly, so that what follows is not taken for
// more of the picture.
inline constexpr char kTermKittyAbort[] = "\x1b\\\x1b_Gm=0,q=2;\x1b\\";
