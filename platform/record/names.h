// What a --record name asks for: one GIF, WebP or MP4, a PNG per frame, or a
// GIF as a stream into something that is not a file of its own.
#pragma once

#include <string>

enum class RecordKind {
  Refused,    // none of these: the reason says what is taken
  Gif,        // NAME.gif; a FIFO or a device of that name gets it as a stream
  PngFrames,  // a number pattern in the file name, ending in .png
  PngStill,   // NAME.png without a pattern: one picture, the screen as last recorded
  GifStream,  // /dev/stdout, /dev/fd/N, or an existing FIFO or character device
  Webp,       // NAME.webp, into a regular file only (completed at its end)
  Mp4,        // NAME.mp4, the same
};

// Only the file name, the last part of PATH, can be a pattern: the folders
// are taken as they are, '%' and all. A pattern holds exactly one number
// (%d, %5d, %04d; %% for a percent sign) and nothing else that acts as a
// format. A .gif, .webp or .mp4 name holds no pattern, so that
// "frame%d.gif" does not pass for a GIF per frame.
RecordKind recordKindOf(const std::string& path, std::string& why);

// Whether PATH names something the recorder can write (the option parser's check).
bool recordTargetValid(const std::string& path, std::string& why);

// The PNG name for frame `index` under a pattern recordKindOf took.
std::string recordFrameName(const std::string& pattern, long index);

// PATH as a message names it: "standard output" for /dev/stdout, which
// --record - stands for, else the name quoted ("run.gif").
std::string recordShownName(const std::string& path);

// The descriptor that /dev/stdout or /dev/fd/N names, else -1: the stream
// goes to that descriptor itself, whatever it is (a pipe, a socket, a file
// opened for appending), as the shell set it up.
int recordDescriptorOf(const std::string& path);

// The folder part of a name, with its slash (empty when there is none).
std::string recordFolderOf(const std::string& path);

// Finds out before the run whether a name can be made in its folder (a name
// too long, a character the file system refuses), without leaving anything:
// the probe is removed at once, and a file already there is not touched.
// False with a reason naming the file.
bool recordNameCanBeMade(const std::string& path, std::string& error);
