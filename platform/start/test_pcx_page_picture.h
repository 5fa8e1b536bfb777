// The picture a web page hands the module before the program starts, made
// into the test.pcx the program loads.
//
// The page decodes a picture file itself (the browser reads more formats
// than this build could) and hands over its pixels, which are converted here
// as --picture converts a file's: the same screen for the same pixels. A PCX
// file, which the browser does not read, comes as it is and is taken as
// --picture takes one. The page's reason goes in place of a picture it could
// not have.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "picture/picture.h"

struct TestPcxPagePicture {
  enum class Kind { None, Decoded, Pcx, Failed };
  Kind kind = Kind::None;
  int width = 0, height = 0;        // Decoded: the size of `bytes`, four bytes a pixel
  std::vector<std::uint8_t> bytes;  // red, green, blue, alpha; or the PCX file
  std::string failure;              // Failed: why, in a few words
};

// Room for a decoded picture of `width` x `height`, or false with the
// reason when that is beyond the converter's limits.
bool testPcxPageMakeRoom(TestPcxPagePicture& picture, long width, long height, std::string& error);

// The test.pcx for `picture`, or false with the reason (the page's own, or
// why the PCX file cannot be read).
bool testPcxPageToPcx(const TestPcxPagePicture& picture, const PictureSettings& settings,
                      std::vector<std::uint8_t>& pcx, std::string& error);
