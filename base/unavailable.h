// The one way a build says it cannot do something because a library it
// needs was not there when it was configured. Each optional library's part
// is built from its own file, or from a stand-in file that says this, as
// CMake chose: no source of the tree asks the preprocessor which it is.
#pragma once

#include <string>

// "this build records no GIF: giflib was not found when it was configured",
// from `what` ("records no GIF") and `library` ("giflib").
std::string notBuiltReason(const char* what, const char* library);
