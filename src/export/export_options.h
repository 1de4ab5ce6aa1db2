// SPDX-License-Identifier: MIT
// zarvin-export's command line: the options, the numbers they take and the usage
// errors, read into a plain ExportOptions. The usage text (Usage()) and
// zarvin-export(1) describe them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "movie_export.h"

namespace zarvin::exporter {

enum class ExportMode : std::uint8_t { Png, Raw, Info, Frame, Gif, Apng };

struct ExportOptions {
    bool help = false;
    bool version = false;
    ExportMode mode = ExportMode::Png;
    bool json = false;                  // --info as JSON Lines
    PngOptions png;                     // brightness, contrast, -y
    FrameOptions frame;                 // --frame, --thumbnail (with `png`)
    AnimationOptions animation;         // --gif, --apng, --loop (with `png`'s colours)
    std::optional<std::string> output;  // -o FILE; none for standard output ("-o -")
    std::vector<std::string> operands;  // FILE... (and OUTDIR for PNG frames)
};

// The options read, or the usage error that refuses them (`error` not empty).
struct ParsedOptions {
    ExportOptions options;
    std::string error;
};

// Reads argv[1] ... argv[argc - 1] with GNU getopt_long (which may reorder argv):
// --opt=value and --opt value, unique abbreviations of long names, -yo FILE, "--"
// before operands that begin with "-". The first usage error found is returned.
ParsedOptions ParseExportOptions(int argc, char** argv);

// The text of --help.
std::string Usage();

}  // namespace zarvin::exporter
