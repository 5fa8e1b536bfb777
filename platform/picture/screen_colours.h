// The screen's colours: a picture of few colours keeps them, any other is
// reduced to the DAC's 256 (colours/) and dithered.
#pragma once

#include <cstdint>
#include <vector>

#include "picture/picture.h"
#include "scale.h"

// The picture's colours other than black, in order of first appearance, when
// there are at most 255 of them (entry 0 is black); false otherwise.
bool pictureFewColours(const PicturePixels& src, std::vector<std::uint32_t>& colours);

// Whether the DAC shows each of the colours as a colour of its own. Where two
// fall on one, the picture has steps finer than the screen's, and it is
// reduced as any other.
bool pictureDistinctOnTheDac(const std::vector<std::uint32_t>& colours);

// A picture of few colours keeps them: each pixel takes the colour of the
// picture pixel nearest its centre.
void pictureKeepColours(const PicturePixels& src, const PicturePlacement& p,
                        const std::vector<std::uint32_t>& colours, ScreenPicture& out);

// 256 colours chosen for `screen` (320 x 200 linear red, green, blue), entry
// 0 black; the picture dithered with them.
void pictureReduceColours(const std::vector<float>& screen, ScreenPicture& out);
