// SPDX-License-Identifier: MIT
// The program's own options: words that begin with "--" at the start of the command
// line, taken out before the run's tokens are looked at ("--" alone ends them). They
// are read before the windows exist, so --help and --version need no display.
#pragma once

#include <string>
#include <vector>

namespace zarvin {

struct ProgramOptions {
    bool batch = false;        // --batch
    bool inConfigDir = false;  // --in-config-dir
    bool desktop = false;      // --desktop
    bool help = false;         // --help, or -h
    bool version = false;      // --version
    std::string unknown;       // the first option that is none of these
};

// Reads the leading options of `arguments` (the program's name not included) and
// removes them from it; the rest are the run's tokens, unchanged.
ProgramOptions TakeProgramOptions(std::vector<std::string>& arguments);

// The folder that --in-config-dir enters: zarvin in $XDG_CONFIG_HOME, or in
// $HOME/.config when that is unset, empty or not absolute (the XDG base directory
// rules). `xdgConfigHome` and `home` may be null.
std::string ConfigFolder(const char* xdgConfigHome, const char* home);

// Creates `folder` with its parents when missing and makes it the current directory.
// An empty text when done, else the system's words for what failed.
std::string EnterFolder(const std::string& folder);

// What --help prints.
std::string UsageText();

}  // namespace zarvin
