// What a file's first bytes say it is, for a message about a picture that
// came under the wrong name (a JPEG saved as test.pcx).
#pragma once

#include <cstddef>
#include <cstdint>

// "JPEG", "PNG", "GIF", "BMP" or "WebP" where the `size` bytes at `head`
// start as that format does; null otherwise.
const char* pictureKindOfBytes(const std::uint8_t* head, std::size_t size);
