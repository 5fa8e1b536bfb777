// The one way a build says it cannot do something because a library it
// needs was not there when it was configured, or was left out on purpose
// (-DROTOZOOM_WITH_...=OFF). Each optional library's part is built from its
// own file, or from a stand-in file that says this, as CMake chose: no source
// of the tree asks the preprocessor which it is.
#pragma once

#include <string>

// "this build records no GIF: giflib was not found when it was configured",
// from `what` ("records no GIF") and `library` ("giflib"); where the build
// was configured with the part `option` names turned off ("GIF" for
// ROTOZOOM_WITH_GIF), "this build records no GIF: giflib was left out when it
// was configured (-DROTOZOOM_WITH_GIF=OFF)".
std::string notBuiltReason(const char* what, const char* library, const char* option = nullptr);
