// The renderer's interchangeable paths, for the renderer itself, its tests and
// its benchmark. Every path draws exactly the frame of rotatePlain, byte for
// byte; gfxRotateFullScreenImage picks the fastest one the CPU can run.
#pragma once

#include <cstdint>

// The loop written term by term: four multiplications and a window test per pixel.
void rotatePlain(const std::uint8_t* image, std::uint8_t* screen, std::int16_t angle,
                 std::int16_t scale);

// Table-driven and free of bounds tests, in standard C++ for any CPU.
void rotatePortable(const std::uint8_t* image, std::uint8_t* screen, std::int16_t angle,
                    std::int16_t scale);

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define ROTATE_HAS_AVX2_PATH 1
// The portable path's tables with AVX2 inside each row. Call it only when
// rotateAvx2Supported() says so.
void rotateAvx2(const std::uint8_t* image, std::uint8_t* screen, std::int16_t angle,
                std::int16_t scale);
bool rotateAvx2Supported();
#endif

// What the fast paths share for one frame. With u = (x * c) >> 10 and
// v = (x * s) >> 10 for x = column - 160, and ys, yc the row terms, the zoom is
// multiplied into each rounded term on its own, (u - ys) * zoom ==
// u * zoom - ys * zoom exactly in 32 bits, and the centre is added as a
// multiple of 1024, which the shift passes through unchanged. Per pixel:
//   source column = (colX[column] - rowX[row]) >> 10 = xT + 160,
//   source row    = (colY[column] + rowY[row]) >> 10 = yT + 100.
// Both terms are monotonic along a row, so the columns whose source lies in the
// accepted window form one run, runBegin..runEnd - 1 (empty when equal), and
// nothing outside it is written.
struct RotateFrame {
  alignas(32) std::int32_t colX[320];
  alignas(32) std::int32_t colY[320];
  std::int32_t rowX[200], rowY[200];
  std::int16_t runBegin[200], runEnd[200];
};

inline constexpr std::int32_t kCentreX = 160 * 1024, kCentreY = 100 * 1024;

void rotateSetUpFrame(RotateFrame& frame, std::int16_t angle, std::int16_t scale);
