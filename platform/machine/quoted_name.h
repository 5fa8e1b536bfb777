// Names and words the user gave, as every message of the machine and the
// tools shows them: a name can hold any byte but '/' and NUL, and an escape
// sequence or a newline in one would reach the terminal as a command (a new
// title, other colours) or split a one-line message in two.
#pragma once

#include <string>
#include <string_view>

// `text` with every control character, DEL, backslash and byte that is not
// part of valid UTF-8 written as an escape (\n, \t, \r, \\, \xHH); letters of
// any script pass as they are.
std::string escapedForTerminal(std::string_view text);

// `name` escaped, a double quote in it as \", in double quotes:
// "frames/0001.png".
std::string quotedName(std::string_view name);
