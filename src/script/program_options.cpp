#include "script/program_options.h"

namespace zarvin {

ProgramOptions TakeProgramOptions(std::vector<std::string>& arguments) {
    ProgramOptions options;
    std::size_t taken = 0;
    for (; taken < arguments.size(); ++taken) {
        const std::string& word = arguments[taken];
        if (word.rfind("--", 0) != 0) break;
        if (word == "--") {
            ++taken;
            break;
        }
        if (word == "--batch") {
            options.batch = true;
        } else if (word == "--help") {
            options.help = true;
        } else if (word == "--version") {
            options.version = true;
        } else if (options.unknown.empty()) {
            options.unknown = word;
        }
    }
    arguments.erase(arguments.begin(), arguments.begin() + static_cast<std::ptrdiff_t>(taken));
    return options;
}

std::string UsageText() {
    return R"(Usage: zarvin [OPTION]... [COMMAND | MOVIE]...
       zarvin [OPTION]... !SCRIPT
Plays FLIC animations (.fli, .flc). The arguments after the options are worked
through once, in order: one that begins with / or - is a command (letter case does
not matter; a command's value is the next argument), any other is a movie file,
played from its file to its end.

Options (before any command or movie):
  --batch     nobody is watching: no dialog is shown or waited for (its text goes
              to standard error and it takes its safe answer), and the player
              closes when the run ends, as /CLOSE does
  --help      print this help and exit
  --version   print the version and exit

Commands:
  /LOOPON, /LOOPOFF         Loop on or off
  /TITLEON, /TITLEOFF       the movie window's title bar on or off
  /ONTOPON, /ONTOPOFF       the movie window always on top, or not
  /MAXPALON, /MAXPALOFF     maximum palette on or off
  /WINMAX, /WINNORMAL       the movie window maximised, or normal
  /WAIT MS                  wait 0 to 65535 ms without responding
  /DELAY MS                 0 no delay, 1 to 999 ms, 1000 the movie's own speed
  /BRIGHTNESS N             brightness, 0 to 255
  /CONTRAST X               contrast, 0.0 to 25.0
  /PLAY MOVIE               load the movie into memory and play it from there
  /PLAYFILE MOVIE           play the movie from its file
  /CLOSE                    close the player once the run is done

!SCRIPT takes the tokens from a script file, one per line (! alone: standard
input). A line ends with CR LF, CR or a line feed alone; Ctrl-Z ends the file.

Every failure and every skipped token is reported on standard error as
"zarvin: NAME: text"; nothing is written to standard output.

Exit status:
  0  every token of the run did what it asked (unknown commands and bad numbers
     are only warnings)
  1  a movie could not be opened, was rejected, or failed to load or play; the
     open dialog could not ask; the script could not be read; or the display
     could not be opened
  2  an unknown option

The settings are kept in ZARVIN.CFG in the current directory.
)";
}

}  // namespace zarvin
