// SPDX-License-Identifier: MIT
#include "script/command_line.h"

#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>

#include "script/bounded_echo.h"
#include "script/file_name_case.h"
#include "script/script_numbers.h"
#include "script/script_source.h"
#include "settings/slider_ranges.h"
#include "shared/scope_guard.h"

namespace zarvin {

namespace {

// Works through the tokens of one run and turns each into calls on the host. RunCommandLine resets
// the controls, picks the token source and hands it to a Runner, whose loop fetches a token, lets
// Carry sort it into command, movie or unknown word, and then advances. A command with a value
// takes the next token from the same source, so loop and commands share one reading position. A
// false result from the host's load or play call passes up through Execute and Carry and ends the
// loop.
enum class Command {
    MaxPalOn,
    MaxPalOff,
    LoopOn,
    LoopOff,
    WinMax,
    WinNormal,
    TitleOn,
    TitleOff,
    OnTopOn,
    OnTopOff,
    Wait,
    Delay,
    Brightness,
    Contrast,
    Play,
    PlayFile,
    Close,
};

// The word is in upper case and without its prefix, because Carry upper-cases the token and drops
// the first character before the comparison.
struct CommandWord {
    std::string_view word;
    Command command;
};

// Compared in this order; the first word equal to the whole command word is taken.
constexpr CommandWord kCommandTable[] = {
    {"MAXPALON", Command::MaxPalOn},
    {"MAXPALOFF", Command::MaxPalOff},
    {"LOOPON", Command::LoopOn},
    {"LOOPOFF", Command::LoopOff},
    {"WINMAX", Command::WinMax},
    {"WINNORMAL", Command::WinNormal},
    {"TITLEON", Command::TitleOn},
    {"TITLEOFF", Command::TitleOff},
    {"ONTOPON", Command::OnTopOn},
    {"ONTOPOFF", Command::OnTopOff},
    {"WAIT", Command::Wait},
    {"DELAY", Command::Delay},
    {"BRIGHTNESS", Command::Brightness},
    {"CONTRAST", Command::Contrast},
    {"PLAY", Command::Play},
    {"PLAYFILE", Command::PlayFile},
    {"CLOSE", Command::Close},
};

// Only whole words match, so PLAYFILE is not taken for PLAY and a shortened LOOP finds nothing. A
// lone "/" or "-" arrives here as an empty word and finds nothing either.
std::optional<Command> FindCommand(std::string_view word) {
    for (const CommandWord& entry : kCommandTable) {
        if (entry.word == word) return entry.command;
    }
    return std::nullopt;
}

class Runner {
  public:
    Runner(ScriptHost& host, ScriptTokens& tokens, const std::string& nameFolder)
        : host_(host), tokens_(tokens), nameFolder_(nameFolder) {}

    // The first token is fetched without an advance before it. Interrupted is asked before
    // Advance, so an interrupted run does not move on to another token.
    void Run() {
        std::string token;
        do {
            if (ReadStatus status = tokens_.Fetch(token); !status.Ok()) {
                Failure failure;
                failure.kind = FailureKind::ScriptUnreadable;
                failure.name = tokens_.ScriptName();
                failure.reason = status.Message();
                host_.Report(failure);
                return;
            }
            // The upper-cased copy serves for matching; the token as typed goes along for messages
            // and for finding the file on disk.
            if (!Carry(UpperCaseAscii(token), token)) return;
        } while (!host_.Interrupted() && tokens_.Advance());
    }

  private:
    // False when the token's failure ends the run.
    bool Carry(const std::string& upper, const std::string& typed) {
        if (upper.empty()) return true;
        if (upper.front() == '/' || upper.front() == '-') {
            if (const auto command = FindCommand(std::string_view(upper).substr(1))) {
                return Execute(*command, typed);
            }
            // Every absolute path begins with the command prefix "/", as a shell or a
            // file manager passes it. A token that holds a further "/" can only be a
            // path: it is a movie, whether or not it names anything, so that a name
            // that names nothing fails as a movie that cannot be opened. One without a
            // further "/" is a movie when it names an existing file.
            if (upper.front() == '/' &&
                (typed.find('/', 1) != std::string::npos || NamesExistingFile(typed))) {
                return PlayMovieToken(typed);
            }
            Failure failure;
            failure.kind = FailureKind::UnknownCommand;
            failure.name = typed;
            host_.Report(failure);
            return true;
        }
        return PlayMovieToken(typed);
    }

    // A movie named by a token: played from its file.
    bool PlayMovieToken(const std::string& typed) {
        std::optional<MovieRequest> request = Request(typed);
        host_.ShowMovieWindow();
        // Both playback operations return with Playing clear, so the next token
        // follows at once.
        return host_.PlayFileButtonClick(std::move(request));
    }

    // A file (not a folder) of that exact name exists.
    static bool NamesExistingFile(const std::string& name) {
        // The error code keeps a failed lookup from throwing; it counts as no such file. Links are
        // followed, so a link to a folder is refused like the folder itself.
        std::error_code error;
        const auto status = std::filesystem::status(name, error);
        return !error && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
    }

    // A command's whole-number value; a bad number is reported and gives `fallback`.
    std::int32_t IntegerValue(const std::string& command, std::int32_t fallback) {
        // The next token is used up even when it is no number: in "/DELAY /LOOPON" the second word
        // is reported as a bad number and does not switch Loop on.
        const std::string text = tokens_.NextScriptToken();
        if (const auto value = ParseScriptInteger(text)) return *value;
        ReportBadNumber(command, text, std::to_string(fallback));
        return fallback;
    }

    // The fallback is passed as text because the contrast names a fraction, "1.0", where the other
    // commands name whole numbers.
    void ReportBadNumber(const std::string& command, const std::string& text,
                         const std::string& fallback) {
        Failure failure;
        failure.kind = FailureKind::BadNumber;
        failure.name = command;
        failure.value = text;
        failure.fallback = fallback;
        host_.Report(failure);
    }

    // The movie a token names: shown upper-cased, opened as spelt on disk. An empty
    // name names none: the open dialog asks.
    std::optional<MovieRequest> Request(const std::string& typed) const {
        if (typed.empty()) return std::nullopt;
        MovieRequest request;
        request.name = UpperCaseAscii(typed);
        // Both spellings get the same folder in front, unchanged, so they split into equally many
        // parts. In folder "/films", "Demo.fli" gives "/films/Demo.fli" and "/films/DEMO.FLI".
        request.openPath = ResolveFileNameCase(NameInFolder(nameFolder_, typed),
                                               NameInFolder(nameFolder_, request.name));
        request.source = MovieSource::CommandLine;
        return request;
    }

    // SetChecked runs the handler only on a change of state. The call after it makes the handler
    // run also when the box already had that state; on a change it runs twice, so it must bear
    // repeating.
    void SetBox(ScriptCheckBox box, bool checked, bool runHandler) {
        host_.SetChecked(box, checked);
        if (runHandler) host_.RunClickHandler(box);
    }

    // A position set from code runs no change handler, so it is run here, once the new position is
    // in place. The host limits the position to the slider's range.
    void SetSlider(ScriptSlider slider, std::int32_t position) {
        host_.SetPosition(slider, position);
        host_.RunChangeHandler(slider);
    }

    void Wait(const std::string& command) {
        // Taken before the value is read, so the time spent fetching the token counts towards the
        // wait.
        const std::uint32_t start = host_.GetTickCount();
        // Only the low 16 bits count: 70000 waits 4464 ms, -1 waits 65535 ms.
        const auto wait = static_cast<std::uint16_t>(IntegerValue(command, 0));
        for (;;) {
            // Unsigned subtraction carries the measurement over the clock's wrap: from 4294967290
            // to 10 gives 16 ms.
            const auto elapsed = static_cast<std::int32_t>(host_.GetTickCount() - start);
            if (elapsed >= wait || host_.Interrupted()) return;
            // Sleep may return early, so the loop measures again and sleeps for the rest only: 120
            // ms into a wait of 500 it asks for 380. The check above keeps the difference
            // positive.
            host_.Sleep(static_cast<std::uint32_t>(wait - elapsed));
        }
    }

    // False when the command's failure ends the run.
    bool Execute(Command command, const std::string& typed) {
        switch (command) {
            case Command::MaxPalOn:
                SetBox(ScriptCheckBox::MaxPal, true, true);
                break;
            case Command::MaxPalOff:
                SetBox(ScriptCheckBox::MaxPal, false, true);
                break;
            case Command::LoopOn:
                SetBox(ScriptCheckBox::Loop, true, false);
                break;
            case Command::LoopOff:
                SetBox(ScriptCheckBox::Loop, false, false);
                break;
            case Command::WinMax:
                host_.SetMovieWindowState(MovieWindowState::Maximized);
                break;
            case Command::WinNormal:
                host_.SetMovieWindowState(MovieWindowState::Normal);
                break;
            case Command::TitleOn:
                SetBox(ScriptCheckBox::Title, true, true);
                break;
            case Command::TitleOff:
                SetBox(ScriptCheckBox::Title, false, true);
                break;
            case Command::OnTopOn:
                SetBox(ScriptCheckBox::OnTop, true, true);
                break;
            case Command::OnTopOff:
                SetBox(ScriptCheckBox::OnTop, false, true);
                break;
            case Command::Wait:
                Wait(typed);
                break;
            case Command::Delay:
                SetSlider(ScriptSlider::Speed, IntegerValue(typed, kDefaultDelay));
                break;
            case Command::Brightness:
                SetSlider(ScriptSlider::Brightness, IntegerValue(typed, kDefaultBrightness));
                break;
            case Command::Contrast: {
                const std::string text = tokens_.NextScriptToken();
                if (!ParseScriptReal(text)) ReportBadNumber(typed, text, "1.0");
                const std::optional<std::int32_t> position = ContrastPositionFromText(text);
                if (!position) {
                    Failure failure;
                    failure.kind = FailureKind::ValueOutOfRange;
                    failure.name = typed;
                    failure.value = text;
                    failure.reason = "out of range";
                    failure.dialogText = "The contrast " + BoundedEcho(text) + " is out of range";
                    host_.Report(failure);
                    return false;
                }
                SetSlider(ScriptSlider::Contrast, *position);
                break;
            }
            case Command::Play: {
                if (!host_.LoadButtonClick(Request(tokens_.NextScriptToken()))) return false;
                if (!host_.MovieLoaded()) break;
                host_.ShowMovieWindow();
                host_.PlayButtonClick();
                break;
            }
            case Command::PlayFile: {
                std::optional<MovieRequest> request = Request(tokens_.NextScriptToken());
                host_.ShowMovieWindow();
                return host_.PlayFileButtonClick(std::move(request));
            }
            case Command::Close:
                host_.Close();
                break;
        }
        return true;
    }

    ScriptHost& host_;
    ScriptTokens& tokens_;
    const std::string& nameFolder_;
};

// Loop off; contrast 1.0, brightness 0 and the movie's own speed, whatever the
// settings file held.
void ResetControls(ScriptHost& host) {
    host.SetChecked(ScriptCheckBox::Loop, false);
    host.SetPosition(ScriptSlider::Contrast, kDefaultContrastPosition);
    host.SetPosition(ScriptSlider::Brightness, kDefaultBrightness);
    host.SetPosition(ScriptSlider::Speed, kDefaultDelay);
    // The handlers run after all three positions are set, so none of them works with a mix of new
    // and old positions.
    host.RunChangeHandler(ScriptSlider::Contrast);
    host.RunChangeHandler(ScriptSlider::Brightness);
    host.RunChangeHandler(ScriptSlider::Speed);
}

// The tokens are optional because the guard also fires when choosing their source throws.
// ScriptDone is set before ScriptRunning is cleared, so at no moment do both flags allow a new
// run.
void CompleteRun(ScriptHost& host, std::optional<ScriptTokens>& tokens) {
    if (tokens) tokens->Close();
    host.SetScriptDone(true);
    host.SetScriptRunning(false);
}

}  // namespace

void RunCommandLine(ScriptHost& host, const std::vector<std::string>& arguments,
                    const std::string& nameFolder) {
    // ScriptRunning stops a second start during a run, ScriptDone one after it. Without arguments
    // the return comes before the reset, so the controls keep their settings.
    if (arguments.empty() || host.ScriptDone() || host.ScriptRunning()) return;
    ResetControls(host);
    host.SetScriptRunning(true);
    // Declared before the guard and so destroyed after it: the guard can still close the tokens.
    std::optional<ScriptTokens> tokens;
    // However the run ends, it ends as a completed one.
    const ScopeGuard complete([&] { CompleteRun(host, tokens); });
    tokens.emplace(ScriptTokens::Choose(arguments, nameFolder));
    Runner(host, *tokens, nameFolder).Run();
}

}  // namespace zarvin
