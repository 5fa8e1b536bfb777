// What a person is told after a program's own message that there is no
// test.pcx where it runs: how to give it a picture, and where the one shipped
// with it was installed.
#pragma once

#include <string>

// The shipped picture installed with the running program: PREFIX's
// share/rotozoom/test.pcx for a program in PREFIX/bin, wherever PREFIX was
// moved to, else the one where this build installs. Empty when neither exists.
std::string installedPicture();

// The line, without the program's name in front: --picture FILE, and the
// installed picture (`installed`, when not empty) as one to try; in a build
// that converts no pictures, a folder with a test.pcx instead.
std::string missingPictureHint(const std::string& installed, bool picturesConverted);
