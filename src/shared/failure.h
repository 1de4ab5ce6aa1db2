// SPDX-License-Identifier: MIT
// A failure or a skip, as the player's parts hand it on: what kind it is, which file or
// token it concerns, and its words. The parts never show anything themselves; the
// windows turn a Failure into the dialog a person sees, the line on standard error and
// the exit status (windows/failure_route.h).
#pragma once

#include <cstdint>
#include <string>

namespace zarvin {

enum class FailureKind : std::uint8_t {
    // A movie that could not be opened or is no movie the player can hold (a result,
    // not a raised failure): the run goes on with its next token.
    MovieRejected,
    // A movie whose picture cannot be made for playback.
    PictureRefused,
    // A read that failed after the movie's header was accepted: ends a run.
    ReadFailed,
    // The script file or the standard input could not be read: ends a run.
    ScriptUnreadable,
    // Nobody chose a file in the open dialog because nobody can be asked.
    NoFileChosen,
    // A chunk type the decoder does not know; it is skipped (a warning).
    UnknownChunk,
    // A command word the runner does not know; it is ignored (a warning).
    UnknownCommand,
    // A command's value that is not a number; the default is taken (a warning).
    BadNumber,
    // A command's value that is a number beyond what the command can take (a contrast
    // whose tenfold does not fit 32 bits): ends a run.
    ValueOutOfRange,
    // The settings file could not be written at close: the settings are lost, which
    // the exit status reports whether or not a run was in progress.
    SettingsUnwritable,
};

struct Failure {
    FailureKind kind = FailureKind::MovieRejected;
    // The movie or script file as given, or the command as typed.
    std::string name;
    // Why, in a few words: strerror's text, "Read beyond end of file", "not a FLIC file".
    std::string reason;
    // What a person at the screen reads in the dialog or box (without the full stop the
    // application's error box adds); empty when it is the reason.
    std::string dialogText;
    // UnknownChunk: this movie already met this type (the line is written once).
    bool repeated = false;
    // BadNumber, ValueOutOfRange: the value as typed; BadNumber: the default taken
    // instead.
    std::string value;
    std::string fallback;

    // Whether the run that met it did not do what it asked (as opposed to a warning).
    bool FailsTheRun() const {
        return kind == FailureKind::MovieRejected || kind == FailureKind::PictureRefused ||
               kind == FailureKind::ReadFailed || kind == FailureKind::ScriptUnreadable ||
               kind == FailureKind::NoFileChosen || kind == FailureKind::ValueOutOfRange;
    }
    // Whether it ends a run at once.
    bool EndsTheRun() const {
        return kind == FailureKind::ReadFailed || kind == FailureKind::ScriptUnreadable ||
               kind == FailureKind::ValueOutOfRange;
    }
};

}  // namespace zarvin
