// SPDX-License-Identifier: MIT
// A movie to load or play from file, handed to the operation that opens it by the
// party that chose it: the name it is shown under, the file to open, and where the
// choice came from. Passed by value, so nothing of it outlives the operation.
#pragma once

#include <string>

namespace zarvin {

enum class MovieSource {
    CommandLine,  // a movie name, PLAY or PLAYFILE on the command line or in a script
    OpenDialog,   // the control panel's open dialog
    DroppedFile,  // a file dropped on a window
    Desktop,      // a file the desktop started the player with (--desktop)
};

struct MovieRequest {
    // The name as given: the movie window's caption and the messages show it. The
    // command line and scripts give names upper-cased.
    std::string name;
    // The file to open: the name as spelt on disk (it may differ from `name` in letter
    // case, or be taken in another folder), or an absolute path.
    std::string openPath;
    MovieSource source = MovieSource::CommandLine;
};

}  // namespace zarvin
