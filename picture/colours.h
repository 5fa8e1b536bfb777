// The converter's colours: the light of sRGB bytes and back, a picture of
// few colours kept as it is, any other reduced to 256 and dithered.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "picture/picture.h"
#include "scale.h"

// Each sRGB byte's light, 0..1.
const std::array<float, 256>& pictureLinearTable();

// The byte whose light is `linear`, rounded in the bytes' own gamma.
std::uint8_t pictureToSrgb(float linear);

// The picture's colours other than black, in order of first appearance, when
// there are at most 255 of them (entry 0 is black); false otherwise.
bool pictureFewColours(const PicturePixels& src, std::vector<std::uint32_t>& colours);

// A picture of few colours keeps them: each pixel takes the colour of the
// picture pixel nearest its centre.
void pictureKeepColours(const PicturePixels& src, const PicturePlacement& p,
                        const std::vector<std::uint32_t>& colours, ScreenPicture& out);

// 256 colours chosen for `screen` (320 x 200 linear red, green, blue), entry
// 0 black; the picture dithered with them.
void pictureReduceColours(const std::vector<float>& screen, ScreenPicture& out);
