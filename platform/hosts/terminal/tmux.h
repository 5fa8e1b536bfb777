// tmux's passthrough: a sequence for the terminal tmux runs in, wrapped so
// that tmux hands it on as it is ("ESC P tmux ; ... ESC \", every Escape in
// it doubled). tmux does so only with its allow-passthrough option on, and
// knows nothing of what the sequence draws: the host uses it only where the
// command line names a picture protocol inside tmux.
#pragma once

#include <string>
#include <string_view>

// Appends `sequence` wrapped for tmux's passthrough.
void termTmuxWrap(std::string_view sequence, std::string& out);
std::string termTmuxWrapped(std::string_view sequence);
