// How close a shown picture is to its true-colour source, as a viewer sees
// it: three figures, each over the whole picture.
//
// - PSNR in sRGB, pixel for pixel, of all three channels (peak 255).
// - PSNR seen from a distance: both pictures blurred by a Gaussian of one
//   pixel (sigma) in linear light, the edges repeated, then compared as
//   above. Dithering that keeps each small area's light scores well here.
// - Sparkles: the share of pixels whose shown colour is further than
//   kSparkleDistance in CIELAB 1976 from the source's colour there, the
//   single dots of a far colour that the eye finds in a smooth area.
#pragma once

#include <cstdint>

inline constexpr double kSparkleDistance = 25;

struct SeenFigures {
  double psnr = 0;              // dB; infinite when the pictures are equal
  double psnrFromDistance = 0;  // dB
  long sparkles = 0;            // pixels
  double sparkleShare = 0;      // sparkles over all pixels, 0..1
};

// `source` and `shown`: `width` x `height` pixels of red, green and blue as
// sRGB values 0..255, row after row. The source's may have fractions (a
// picture scaled exactly keeps them).
SeenFigures seenFigures(const float* source, const float* shown, int width, int height);
