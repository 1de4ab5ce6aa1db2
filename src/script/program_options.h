// The program's own options: words that begin with "--" at the start of the command
// line, taken out before the run's tokens are looked at ("--" alone ends them). They
// are read before the windows exist, so --help and --version need no display.
#pragma once

#include <string>
#include <vector>

namespace zarvin {

struct ProgramOptions {
    bool batch = false;    // --batch
    bool help = false;     // --help
    bool version = false;  // --version
    std::string unknown;   // the first option that is none of these
};

// Reads the leading options of `arguments` (the program's name not included) and
// removes them from it; the rest are the run's tokens, unchanged.
ProgramOptions TakeProgramOptions(std::vector<std::string>& arguments);

// What --help prints.
std::string UsageText();

}  // namespace zarvin
