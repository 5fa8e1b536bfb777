// How much each pixel counts in choosing the palette. A step between two
// entries shows over a smooth area (a sky, a blurred background) as a band
// or a dither, and is hidden in a busy one (leaves, grass, a texture), so
// the pixels of smooth areas count more: the palette gives them finer steps.
//
// A pixel's activity is how much it stands out of its neighbours (the
// largest over the channels of the mean of its second differences across
// and down, the edges repeated); its weight falls with the largest activity
// within two pixels, so that a busy area counts little right up to its edge.
#pragma once

inline constexpr int kWeighingReach = 2;  // pixels each way whose activity a weight looks at

// The activity of each of `width` pixels of `row` (three sRGB values 0..255
// a pixel), between the rows `above` and `below` (the row itself at an edge).
void rowActivity(const float* above, const float* row, const float* below, int width,
                 float* activity);

// The weights of a row's pixels, from the activities of the `count` rows
// within kWeighingReach of it (those the picture has, in any order).
void rowWeights(const float* const* activities, int count, int width, float* weights);
