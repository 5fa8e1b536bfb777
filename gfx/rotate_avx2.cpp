// The AVX2 path: the portable path's tables, eight source offsets per
// instruction, sixteen pixels per store. Each byte is fetched with a load folded
// into a byte insert: on the machines measured that beats a 32-bit gather of
// eight lanes by about a third. Built with the target attribute, so the rest of
// the program still runs on CPUs without AVX2.
#include "rotate_paths.h"

#ifdef ROTATE_HAS_AVX2_PATH

#include <immintrin.h>

#include <cstring>

#define ROTATE_AVX2 __attribute__((target("avx2")))

namespace {

// Source offsets, source row * 320 + source column, of eight columns.
ROTATE_AVX2 inline __m256i sourceOffsets(const RotateFrame& frame, int column, __m256i rowX,
                                         __m256i rowY) {
  const __m256i colX = _mm256_load_si256(reinterpret_cast<const __m256i*>(frame.colX + column));
  const __m256i colY = _mm256_load_si256(reinterpret_cast<const __m256i*>(frame.colY + column));
  const __m256i sourceColumn = _mm256_srai_epi32(_mm256_sub_epi32(colX, rowX), 10);
  // The source row lands in the upper 16 bits: bits 10..25 of the sum moved up by 6.
  const __m256i sourceRowUp = _mm256_slli_epi32(_mm256_add_epi32(colY, rowY), 6);
  const __m256i both = _mm256_blend_epi16(sourceColumn, sourceRowUp, 0xAA);
  return _mm256_madd_epi16(both, _mm256_set1_epi32(320 << 16 | 1));
}

// The source offsets of one row's run, sixteen columns at a time from the
// aligned column at or before `begin` on (320 is a multiple of 16). Inside the
// run they lie in 321..63999 and fit 16 bits.
ROTATE_AVX2 inline void rowOffsets(const RotateFrame& frame, int row, int begin, int end,
                                   std::uint16_t* offsets) {
  const __m256i rowX = _mm256_set1_epi32(frame.rowX[row]);
  const __m256i rowY = _mm256_set1_epi32(frame.rowY[row]);
  for (int column = begin & ~15; column < end; column += 16) {
    const __m256i packed = _mm256_packus_epi32(sourceOffsets(frame, column, rowX, rowY),
                                               sourceOffsets(frame, column + 8, rowX, rowY));
    // The pack works within 128-bit halves; put the four quarters back in order.
    _mm256_store_si256(reinterpret_cast<__m256i*>(offsets + column),
                       _mm256_permute4x64_epi64(packed, 0xD8));
  }
}

// Sixteen source bytes into one vector, one load-and-insert each; the offsets
// come four to a 64-bit load.
ROTATE_AVX2 inline void copy16(const std::uint8_t* image, const std::uint16_t* offsets,
                               std::uint8_t* out) {
  std::uint64_t o0, o1, o2, o3;
  std::memcpy(&o0, offsets, 8);
  std::memcpy(&o1, offsets + 4, 8);
  std::memcpy(&o2, offsets + 8, 8);
  std::memcpy(&o3, offsets + 12, 8);
  auto at = [&](std::uint64_t o, int k) { return image[(o >> (16 * k)) & 0xFFFF]; };
  __m128i v = _mm_cvtsi32_si128(at(o0, 0));
  v = _mm_insert_epi8(v, at(o0, 1), 1);
  v = _mm_insert_epi8(v, at(o0, 2), 2);
  v = _mm_insert_epi8(v, at(o0, 3), 3);
  v = _mm_insert_epi8(v, at(o1, 0), 4);
  v = _mm_insert_epi8(v, at(o1, 1), 5);
  v = _mm_insert_epi8(v, at(o1, 2), 6);
  v = _mm_insert_epi8(v, at(o1, 3), 7);
  v = _mm_insert_epi8(v, at(o2, 0), 8);
  v = _mm_insert_epi8(v, at(o2, 1), 9);
  v = _mm_insert_epi8(v, at(o2, 2), 10);
  v = _mm_insert_epi8(v, at(o2, 3), 11);
  v = _mm_insert_epi8(v, at(o3, 0), 12);
  v = _mm_insert_epi8(v, at(o3, 1), 13);
  v = _mm_insert_epi8(v, at(o3, 2), 14);
  v = _mm_insert_epi8(v, at(o3, 3), 15);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
}

}  // namespace

ROTATE_AVX2 void rotateAvx2(const std::uint8_t* image, std::uint8_t* screen, std::int16_t angle,
                            std::int16_t scale) {
  RotateFrame frame;
  rotateSetUpFrame(frame, angle, scale);
  alignas(32) std::uint16_t offsets[320];

  for (int row = 0; row < 200; ++row) {
    const int begin = frame.runBegin[row], end = frame.runEnd[row];
    if (begin == end) continue;
    rowOffsets(frame, row, begin, end, offsets);
    std::uint8_t* out = screen + row * 320;
    if (end - begin >= 16) {
      // A last block that would pass the end of the run moves back to end
      // there instead, writing a few pixels twice with the same bytes.
      int column = begin;
      for (; column + 16 <= end; column += 16) copy16(image, offsets + column, out + column);
      if (column < end) copy16(image, offsets + end - 16, out + end - 16);
    } else {
      for (int column = begin; column < end; ++column) out[column] = image[offsets[column]];
    }
  }
}

bool rotateAvx2Supported() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

#endif
