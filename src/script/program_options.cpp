// SPDX-License-Identifier: MIT
#include "script/program_options.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace zarvin {

// Separates the leading option words from the run's tokens, works out and enters the settings
// folder, and holds the help text. TakeProgramOptions only records what it finds; acting on the
// result is left to the caller. ConfigFolder is pure text work on the two values passed in, and
// its result suits EnterFolder. EnterFolder moves the whole process, so relative names meant for
// the starting folder need that folder noted before the call.
ProgramOptions TakeProgramOptions(std::vector<std::string>& arguments) {
    ProgramOptions options;
    // Counts the words to remove and outlives the loop: "--batch" "/WAIT" "5" stops at 1 and
    // leaves "/WAIT" "5".
    std::size_t taken = 0;
    for (; taken < arguments.size(); ++taken) {
        const std::string& word = arguments[taken];
        if (word == "-h") {  // no command word: the short form of --help
            options.help = true;
            continue;
        }
        // The first word without the two dashes ends the scan, so in "A.FLC --batch" both words
        // stay as tokens.
        if (word.rfind("--", 0) != 0) break;
        if (word == "--") {
            // The separator is counted so that it is removed too; after "--" "--batch" the second
            // word remains a token.
            ++taken;
            break;
        }
        if (word == "--batch") {
            options.batch = true;
        } else if (word == "--in-config-dir") {
            options.inConfigDir = true;
        } else if (word == "--desktop") {
            options.desktop = true;
        } else if (word == "--help") {
            options.help = true;
        } else if (word == "--version") {
            // Words must match exactly, so "--batch=1" lands here. Scanning goes on, and a later
            // --help is still noticed; further unknown words are removed without being kept.
            options.version = true;
        } else if (options.unknown.empty()) {
            options.unknown = word;
        }
    }
    // Erasing once, after the scan, keeps the index and the reference into the vector valid during
    // the loop.
    arguments.erase(arguments.begin(), arguments.begin() + static_cast<std::ptrdiff_t>(taken));
    return options;
}

std::string ConfigFolder(const char* xdgConfigHome, const char* home) {
    // The null test must come first; an empty text then fails on its terminating zero.
    if (xdgConfigHome != nullptr && xdgConfigHome[0] == '/') {
        return std::string(xdgConfigHome) + "/zarvin";
    }
    // A std::string cannot be built from null, so a null home counts as empty and gives
    // "/.config/zarvin".
    return std::string(home != nullptr ? home : "") + "/.config/zarvin";
}

std::string EnterFolder(const std::string& folder) {
    std::error_code error;
    // With the error code passed in, a file system failure does not throw. A folder that already
    // exists is no error, though the call then returns false, so the code is tested instead.
    std::filesystem::create_directories(folder, error);
    if (error) return error.message();
    if (::chdir(folder.c_str()) != 0) return std::strerror(errno);
    return {};
}

// The raw literal is printed as it stands, line breaks included. Options and limits are repeated
// here by hand and must follow changes in the parsing code.
std::string UsageText() {
    return R"(Usage: zarvin [OPTION]... [COMMAND | MOVIE]...
       zarvin [OPTION]... !SCRIPT
Plays FLIC animations (.fli, .flc). The arguments after the options are worked
through once, in order: one that begins with / or - is a command (letter case
does not matter; a command's value is the next argument), any other is a movie
file, played from its file to its end. An absolute path (/.../...) that is no
command is a movie too, even when it names nothing; /NAME without a further /
is a movie when it names an existing file.

Options (before any command or movie):
  --batch          nobody is watching: no dialog is shown or waited for (its
                   text goes to standard error and it takes its safe answer),
                   and the player closes when the run ends, as /CLOSE does
  --in-config-dir  first make ${XDG_CONFIG_HOME:-~/.config}/zarvin (created when
                   missing) the current directory, so that the settings file is
                   kept there; relative movie and script names still refer to
                   the folder the player was started in. The desktop entry
                   starts the player so
  --desktop        started by the desktop (its entry passes this): the MOVIE
                   arguments (no commands) are loaded and played as Load and
                   Play do, with the player's dialogs, and the player stays
                   open; without one it only starts; the open dialog begins in
                   the home folder
  -h, --help       print this help and exit
  --version        print the version and exit

Commands:
  /LOOPON, /LOOPOFF         Loop on or off
  /TITLEON, /TITLEOFF       the movie window's title bar on or off
  /ONTOPON, /ONTOPOFF       the movie window always on top, or not
  /MAXPALON, /MAXPALOFF     maximum palette on or off
  /WINMAX, /WINNORMAL       the movie window maximised, or normal
  /WAIT MS                  wait 0 to 65535 ms without responding
  /DELAY MS                 0 no delay, 1 to 999 ms, 1000 or more the movie's
                            own speed
  /BRIGHTNESS N             brightness, 0 to 255
  /CONTRAST X               contrast, 0.0 to 25.0
  /PLAY MOVIE               load the movie into memory and play it from there
  /PLAYFILE MOVIE           play the movie from its file
  /CLOSE                    close the player once the run is done

!SCRIPT takes the tokens from a script file, one per line (! alone: standard
input). A line ends with CR LF, CR or a line feed alone; Ctrl-Z ends the file.

Every failure and every skipped token is reported on standard error as
"zarvin: NAME: text" (at most 80 characters of a name or token are quoted, then
an ellipsis); nothing is written to standard output.

Exit status:
  0  every token of the run did what it asked (unknown commands and bad numbers
     are only warnings)
  1  a movie could not be opened, was rejected, or failed to load or play; the
     open dialog could not ask; the script could not be read; the display could
     not be opened; or the settings file could not be written
  2  an unknown option
  128+N  closed on signal N: 143 SIGTERM, 129 SIGHUP, 130 SIGINT (the settings
     are written as at a close)

The settings are kept in ZARVIN.CFG in the current directory.
)";
}

}  // namespace zarvin
