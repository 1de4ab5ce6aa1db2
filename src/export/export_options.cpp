// SPDX-License-Identifier: MIT
#include "export_options.h"

#include <getopt.h>

#include <algorithm>
#include <string_view>

#include "flic/movie_store.h"
#include "script/script_numbers.h"
#include "settings/slider_ranges.h"

namespace zarvin::exporter {

namespace {

// --loop: the most plays asked for (a GIF counts at most 65535 repeats after the first).
constexpr std::int32_t kMaxPlays = 65535;
// The largest --thumbnail: the longer side of the largest picture a movie may have.
constexpr std::int32_t kMaxThumbnail = 4096;

// ParseScriptInteger also reads the "$" form, so "$FF" gives 255. The range is tested on the
// signed 32-bit number, before the narrowing: cast first, -1 would become 65535.
std::optional<std::uint16_t> ParseBrightness(const char* text) {
    const std::optional<std::int32_t> number = zarvin::ParseScriptInteger(text);
    if (!number || *number < 0 || *number > zarvin::kBrightnessMax) return std::nullopt;
    return static_cast<std::uint16_t>(*number);
}

// The contrast slider's position (tenths, 0 to 250) for the number, rounded as the
// player's CONTRAST command rounds it.
std::optional<std::int32_t> ParseContrastTenths(const char* text) {
    const std::optional<zarvin::Real48> number = zarvin::ParseScriptReal(text);
    std::int32_t tenths = 0;
    // A false return from TenfoldRounded refuses the number. The range is tested after the
    // rounding to tenths, so 25.04 becomes 250 and is taken, while 25.1 becomes 251 and is
    // refused.
    if (!number || !number->TenfoldRounded(tenths) || tenths < 0 ||
        tenths > zarvin::kContrastBarMax) {
        return std::nullopt;
    }
    return tenths;
}

// The options as getopt_long knows them; the values are what it returns.
enum Option : int {
    // The options with a short form have its letter as their value, so that -h and --help, -y and
    // --overwrite, -o and --output each reach the same case in ReadOptions.
    kHelp = 'h',
    kOverwrite = 'y',
    kOutput = 'o',
    // The options without a short form start above the range of a character, so none can be
    // mistaken for a letter or for the ':' and '?' that getopt_long returns. The rest count on
    // from here: kRaw is 257, kLoop 266.
    kVersion = 256,
    kRaw,
    kInfo,
    kJson,
    kFrame,
    kThumbnail,
    kBrightness,
    kContrast,
    kGif,
    kApng,
    kLoop,
};

// The values of the options that take one, as given (each at most once).
struct OptionValues {
    // nullptr means not given; an empty value, as in --loop=, is not null and so counts as given.
    // The pointers are getopt's optarg and lead into argv, whose strings must stay alive until
    // SettleOptions has read them.
    const char* brightness = nullptr;
    const char* contrast = nullptr;
    const char* output = nullptr;
    const char* loop = nullptr;
    const char* frame = nullptr;
    const char* thumbnail = nullptr;
    // Flags may be repeated without an error, unlike the options above. They are collected here
    // rather than stored as a mode at once, so that SettleOptions can see when two of them clash.
    bool raw = false, info = false, gif = false, apng = false;
};

// Reads the options; a usage error, or "" when they are well formed.
std::string ReadOptions(int argc, char** argv, ExportOptions& options, OptionValues& values) {
    // With the third field null, getopt_long returns the fourth, the Option value, for a long
    // name. The entry of nulls and zeros ends the table and has to stay last.
    static const option kOptions[] = {
        {"help", no_argument, nullptr, kHelp},
        {"version", no_argument, nullptr, kVersion},
        {"raw", no_argument, nullptr, kRaw},
        {"info", no_argument, nullptr, kInfo},
        {"json", no_argument, nullptr, kJson},
        {"frame", required_argument, nullptr, kFrame},
        {"thumbnail", required_argument, nullptr, kThumbnail},
        {"brightness", required_argument, nullptr, kBrightness},
        {"contrast", required_argument, nullptr, kContrast},
        {"overwrite", no_argument, nullptr, kOverwrite},
        {"output", required_argument, nullptr, kOutput},
        {"gif", no_argument, nullptr, kGif},
        {"apng", no_argument, nullptr, kApng},
        {"loop", required_argument, nullptr, kLoop},
        {nullptr, 0, nullptr, 0},
    };
    opterr = 0;  // the messages below instead of getopt's own
    optind = 0;  // GNU getopt: start afresh (a second parse in the same process)
    // Keeps optarg for the option just read; the next getopt_long call may change it, so it is
    // saved at once. A second value is refused even when it equals the first: "--loop 2 --loop 2"
    // is an error.
    const auto once = [](const char*& value, const char* name) -> std::string {
        if (value != nullptr) return std::string(name) + " is given twice";
        value = optarg;
        return "";
    };
    // The leading ':' makes a missing value come back as ':' instead of '?', which gives it a
    // message of its own. Of the letters, "o:" alone takes a value; -1 ends the options.
    for (int option; (option = getopt_long(argc, argv, ":hyo:", kOptions, nullptr)) != -1;) {
        std::string error;
        switch (option) {
            case kHelp:
                // Reading goes on after this, so a malformed option further along the line still
                // yields an error in spite of --help or --version.
                options.help = true;
                break;
            case kVersion:
                options.version = true;
                break;
            case kRaw:
                values.raw = true;
                break;
            case kInfo:
                values.info = true;
                break;
            case kJson:
                // Goes straight into the options; whether it fits the mode can be told only when
                // all options are read, since --json may come before --info.
                options.json = true;
                break;
            case kOverwrite:
                options.png.overwrite = true;
                break;
            case kGif:
                values.gif = true;
                break;
            case kApng:
                values.apng = true;
                break;
            case kLoop:
                error = once(values.loop, "--loop");
                break;
            case kBrightness:
                error = once(values.brightness, "--brightness");
                break;
            case kContrast:
                error = once(values.contrast, "--contrast");
                break;
            case kOutput:
                error = once(values.output, "-o (--output)");
                break;
            case kFrame:
                error = once(values.frame, "--frame");
                break;
            case kThumbnail:
                error = once(values.thumbnail, "--thumbnail");
                break;
            case ':':
                // A value can be missing only at the end of the line, and getopt has by then
                // stepped past that argument, so optind - 1 is the option itself: with "--loop"
                // last, the message names --loop.
                return std::string(argv[optind - 1]) + " needs a value";
            default:  // '?'
                // For an unknown letter optopt holds it. The letter has to come from there: inside
                // a group such as -yqz, optind has not yet moved past the group, and argv[optind -
                // 1] would be the argument before it. An unknown long name leaves optopt 0 and is
                // quoted whole.
                if (optopt != 0) return std::string("unknown option -") + static_cast<char>(optopt);
                return "unknown option " + std::string(argv[optind - 1]);
        }
        if (!error.empty()) return error;
    }
    // By the time getopt_long returns -1 it has moved the operands behind the options, so
    // everything from optind on is an operand, a lone "-" included. After an error this is not
    // reached and the operands stay empty.
    options.operands.assign(argv + optind, argv + argc);
    return "";
}

// Settles the mode and the options' numbers; a usage error, or "".
std::string SettleOptions(const OptionValues& values, ExportOptions& options) {
    // --frame and --thumbnail count as one mode because they combine: "--thumbnail 64 --frame 3"
    // scales record 3.
    const bool oneFrame = values.frame != nullptr || values.thumbnail != nullptr;
    // Each bool adds 0 or 1, so --raw with --gif makes 2 and is refused. Past this test at most
    // one of the assignments below takes effect, and their order does not matter; with none, the
    // mode stays Png.
    if (int(values.raw) + int(values.info) + int(oneFrame) + int(values.gif) + int(values.apng) > 1)
        return "--raw, --info, --frame or --thumbnail, --gif and --apng exclude each other";
    ExportMode& mode = options.mode;
    if (values.raw) mode = ExportMode::Raw;
    if (values.info) mode = ExportMode::Info;
    if (oneFrame) mode = ExportMode::Frame;
    if (values.gif) mode = ExportMode::Gif;
    if (values.apng) mode = ExportMode::Apng;
    const bool animation = mode == ExportMode::Gif || mode == ExportMode::Apng;
    if (options.json && mode != ExportMode::Info) return "--json applies to --info only";

    PngOptions& png = options.png;
    if (values.brightness != nullptr) {
        const auto parsed = ParseBrightness(values.brightness);
        if (!parsed) {
            return "--brightness takes a whole number from 0 to 255 ($0 to $FF), not \"" +
                   std::string(values.brightness) + "\"";
        }
        png.brightness = *parsed;
    }
    if (values.contrast != nullptr) {
        const auto tenths = ParseContrastTenths(values.contrast);
        if (!tenths) {
            return "--contrast takes a number from 0 to 25, not \"" + std::string(values.contrast) +
                   "\"";
        }
        // Built from the rounded tenths and not from the text, so 1.04 becomes 10 tenths and
        // exports exactly as 1.0 does.
        png.contrast = Real48::FromTenths(*tenths);
    }
    // Every mode other than Gif gets Apng here, even those that make no animation; whether one was
    // asked for is told by the mode, not by this field.
    options.animation.format =
        mode == ExportMode::Gif ? AnimationFormat::Gif : AnimationFormat::Apng;
    // Copies, so they must follow the parsing of both numbers above; taken earlier they would hold
    // the defaults whatever the command line said.
    options.animation.brightness = png.brightness;
    options.animation.contrast = png.contrast;
    if (values.loop != nullptr) {
        const std::optional<std::int32_t> plays = ParseScriptInteger(values.loop);
        // The number is judged before the mode, so "--raw --loop x" reports the bad value rather
        // than the misplaced option. Excluding negatives here also keeps the cast to unsigned
        // below from wrapping.
        if (!plays || *plays < 0 || *plays > kMaxPlays) {
            return "--loop takes a whole number from 0 to " + std::to_string(kMaxPlays) +
                   ", not \"" + std::string(values.loop) + "\"";
        }
        options.animation.plays = static_cast<std::uint32_t>(*plays);
        if (!animation) return "--loop applies to --gif and --apng only";
    }
    // Another copy, of the overwrite flag too: a later change to options.png would not reach the
    // single picture's options.
    options.frame.png = png;
    if (values.frame != nullptr) {
        // Any whole number passes, since how many records there are is not known until the movie
        // is read. "--frame -1" works as two arguments because getopt takes the next one as the
        // value even when it starts with "-".
        options.frame.record = ParseScriptInteger(values.frame);
        if (!options.frame.record) {
            return "--frame takes a whole number (negative: counted from the end), not \"" +
                   std::string(values.frame) + "\"";
        }
    }
    if (values.thumbnail != nullptr) {
        const std::optional<std::int32_t> size = ParseScriptInteger(values.thumbnail);
        if (!size || *size < 1 || *size > kMaxThumbnail) {
            return "--thumbnail takes a size from 1 to " + std::to_string(kMaxThumbnail) +
                   ", not \"" + std::string(values.thumbnail) + "\"";
        }
        options.frame.thumbnail = static_cast<std::uint32_t>(*size);
    }
    // One picture and the animations take brightness and contrast, and -y for the -o file.
    if (mode == ExportMode::Raw || mode == ExportMode::Info) {
        // Options without effect in these modes are refused instead of ignored. The first two are
        // found by their text, so even "--brightness 0", which equals the default, is an error
        // here.
        const char* applies = " applies to PNG, GIF and APNG output only";
        if (values.brightness != nullptr) return std::string("--brightness") + applies;
        if (values.contrast != nullptr) return std::string("--contrast") + applies;
        if (png.overwrite) return std::string("--overwrite") + applies;
    } else if (mode == ExportMode::Png && values.output != nullptr) {
        return "-o applies to --raw and --info, to one picture (--frame, --thumbnail) and to "
               "--gif and --apng; PNG pictures go to OUTDIR";
    }

    const std::vector<std::string>& operands = options.operands;
    if (mode == ExportMode::Info) {
        if (operands.empty()) return "at least one FILE is needed";
        // Only an operand that is exactly "-" counts. The other modes take a single movie, so the
        // question arises for --info alone.
        if (std::count(operands.begin(), operands.end(), "-") > 1)
            return "standard input (-) can be read only once";
    } else if (operands.size() != (mode == ExportMode::Png ? 2u : 1u)) {
        return mode == ExportMode::Png ? "a FILE and an OUTDIR are needed" : "one FILE is needed";
    }
    // "-o -" is standard output, as no -o is.
    if (values.output != nullptr && std::string_view(values.output) != "-")
        options.output = values.output;
    return "";
}

}  // namespace

// Works in two passes: ReadOptions takes the line apart, then SettleOptions checks how the parts
// fit together. The second is skipped for --help and --version, which therefore need no operands.
// When error is set, the options may be only partly filled in, so look at error first.
ParsedOptions ParseExportOptions(int argc, char** argv) {
    ParsedOptions parsed;
    OptionValues values;
    parsed.error = ReadOptions(argc, argv, parsed.options, values);
    if (parsed.error.empty() && !parsed.options.help && !parsed.options.version)
        parsed.error = SettleOptions(values, parsed.options);
    return parsed;
}

// The frame, chunk and pixel limits are put in from their constants. The ranges of --brightness,
// --contrast, --thumbnail and --loop are typed into the text, so a change to kMaxPlays or
// kMaxThumbnail has to be repeated here.
std::string Usage() {
    return "Usage: zarvin-export [OPTIONS] FILE OUTDIR    one PNG picture per frame record\n"
           "       zarvin-export --raw [-o OUTFILE] FILE   raw palette indices and palettes\n"
           "       zarvin-export --info [--json] [-o OUTFILE] FILE...\n"
           "                                               the header and the chunk types\n"
           "       zarvin-export --frame N [-o OUT.png] FILE\n"
           "                                               one record as a PNG picture\n"
           "       zarvin-export --thumbnail SIZE [--frame N] [-o OUT.png] FILE\n"
           "                                               a record fitted to SIZE x SIZE\n"
           "       zarvin-export --gif|--apng [--loop N] [-o OUT] FILE\n"
           "                                               the movie as one animation\n"
           "\n"
           "Decodes a FLIC movie (FLI or FLC) with the player's own loader and decoder.\n"
           "OUTDIR receives frame-0000.png, frame-0001.png, ... one per record, the ring\n"
           "frame last; it is created when missing.\n"
           "\n"
           "Options:\n"
           "  --brightness N     0 to 255, added to every colour component of the PNG\n"
           "                     pictures (default 0)\n"
           "  --contrast X       0 to 25, a factor on every colour component, rounded to\n"
           "                     tenths (default 1.0)\n"
           "  -y, --overwrite    remove the frame-*.png files that OUTDIR holds already;\n"
           "                     without it such a folder is refused (as is an existing\n"
           "                     OUT.png or animation, which it replaces)\n"
           "  --raw              for each record: width x height palette indices, then 256\n"
           "                     palette entries of red, green and blue bytes\n"
           "  --info             the header's fields, whether the ring frame is present,\n"
           "                     missing or cut short, and how many chunks of each type;\n"
           "                     of every FILE in turn, going on after one that fails\n"
           "  --json             with --info: one JSON object per FILE and line (JSON\n"
           "                     Lines), with \"error\" for a FILE that fails\n"
           "  --frame N          record N alone as an indexed PNG: 0 is the first, -1 the\n"
           "                     last frame before the ring frame, -2 the one before it\n"
           "  --thumbnail SIZE   the picture scaled to fit SIZE x SIZE (1 to 4096) as an RGB\n"
           "                     PNG: nearest pixels when it grows, area means when it\n"
           "                     shrinks; without --frame, the first frame that is not of\n"
           "                     a single colour (the first frame when each is)\n"
           "  --gif              the frames (not the ring frame) as a lossless animated GIF:\n"
           "                     every pixel the colour of the PNG frame; a frame's delay\n"
           "                     in hundredths of a second is rounded so that each frame\n"
           "                     ends within 5 ms of its exact time (FLI: speed/70 s, FLC:\n"
           "                     speed ms a frame); delays of 0 or 1 hundredth, which\n"
           "                     browsers stretch to 10, are written with a warning\n"
           "  --apng             the frames as a lossless APNG, each delay an exact\n"
           "                     fraction; indexed when the palette never changes, RGB\n"
           "                     otherwise\n"
           "  --loop N           how often the animation plays, 0 for ever (0 to 65535);\n"
           "                     default: for ever with a ring frame, once without one\n"
           "  -o, --output FILE  write --raw, --info, the picture or the animation to FILE\n"
           "                     instead of standard output; \"-o -\" is standard output\n"
           "  -h, --help         show this text\n"
           "  --version          show the version\n"
           "\n"
           "Options take their value as --opt=VALUE or --opt VALUE. N is a whole number,\n"
           "decimal or hexadecimal after \"$\" (20, $14); X is a decimal number with an\n"
           "optional exponent (1.5, .5, 2.5E1): the number forms of the player's commands.\n"
           "--raw, pictures and animations do not go to a terminal. A FILE of \"-\" is\n"
           "standard input, held in memory (at most 1 GiB; a header that is refused ends\n"
           "the reading at once).\n"
           "\n"
           "Exit status:\n"
           "  0    done\n"
           "  1    a usage error; the file cannot be opened, is not a FLIC file or is beyond\n"
           "       the limits (more than " +
           std::to_string(zarvin::kMaxFrames) + " frames, more than " +
           std::to_string(zarvin::kMaxChunks) +
           " chunks in a frame, a\n"
           "       picture of more than " +
           std::to_string(zarvin::kMaxPicturePixels) +
           " pixels); the output was refused (a\n"
           "       terminal for --raw, OUTDIR holding frames, a folder or file that cannot\n"
           "       be made); --frame N of a record the movie does not have (nothing is\n"
           "       written)\n"
           "  2    a failure after the header was accepted (the file ends early or cannot\n"
           "       be read), or a write failure on an output (a full disk)\n"
           "  130  interrupted by SIGINT (143: by SIGTERM); no partial picture or\n"
           "       animation is left\n"
           "  141  ended by SIGPIPE, without a message: the reader of the output (a pipe)\n"
           "       went away, as in `zarvin-export --info *.flc | head -1`\n";
}

}  // namespace zarvin::exporter
