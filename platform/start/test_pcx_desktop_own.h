// The test.pcx in the folder a program runs in, as power-on finds it before
// the program looks: none, one the program's loader reads as it is, or a
// picture of another kind, which the machine offers converted as --picture
// offers a file.
#pragma once

#include <string>

struct TestPcxOwn {
  enum class Kind { Missing, AsItIs, Other };
  Kind kind = Kind::Missing;
  // Other: what it is, to follow the name in a message ("a 640 x 400 PCX of
  // 8 bits in 3 planes", "not a PCX file (it looks like a JPEG picture)").
  std::string described;
};

// `name` as the program would open it. Anything that is not a regular file,
// is shorter than a PCX header or whose first bytes say nothing is left to
// the loader (AsItIs), which then says what it makes of it.
TestPcxOwn testPcxOwn(const char* name);
