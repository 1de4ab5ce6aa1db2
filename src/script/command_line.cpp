#include "script/command_line.h"

#include <optional>
#include <string_view>

#include "script/file_name_case.h"
#include "script/script_numbers.h"
#include "script/script_source.h"

namespace zarvin {

namespace {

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

constexpr std::int32_t kDefaultDelay = 1000;  // the movie's own speed
constexpr std::int32_t kDefaultBrightness = 0;
constexpr std::int32_t kDefaultContrastPosition = 10;

std::optional<Command> FindCommand(std::string_view word) {
    for (const CommandWord& entry : kCommandTable) {
        if (entry.word == word) return entry.command;
    }
    return std::nullopt;
}

class Runner {
  public:
    Runner(ScriptHost& host, ScriptTokens& tokens) : host_(host), tokens_(tokens) {}

    void Run() {
        std::string token;
        do {
            if (ReadStatus status = tokens_.Fetch(token); !status.Ok()) host_.RaiseFailure(status);
            Carry(UpperCaseAscii(token), token);
        } while (tokens_.Advance());
    }

  private:
    void Carry(const std::string& upper, const std::string& typed) {
        if (upper.empty()) return;
        if (upper.front() == '/' || upper.front() == '-') {
            if (const auto command = FindCommand(std::string_view(upper).substr(1))) {
                Execute(*command);
            }
            return;
        }
        SetPendingFile(typed, upper);
        host_.ShowMovieWindow();
        host_.PlayFileButtonClick();
        // Both playback operations return with Playing clear, so the next token
        // follows at once.
    }

    void SetPendingFile(const std::string& typed, const std::string& upper) {
        host_.SetPendingFileName(upper, ResolveFileNameCase(typed, upper));
    }

    void SetBox(ScriptCheckBox box, bool checked, bool runHandler) {
        host_.SetChecked(box, checked);
        if (runHandler) host_.RunClickHandler(box);
    }

    void SetSlider(ScriptSlider slider, std::int32_t position) {
        host_.SetPosition(slider, position);
        host_.RunChangeHandler(slider);
    }

    void Wait() {
        const std::uint32_t start = host_.GetTickCount();
        const auto value = ParseScriptInteger(tokens_.NextScriptToken());
        // Only the low 16 bits count: 70000 waits 4464 ms, -1 waits 65535 ms.
        const auto wait = static_cast<std::uint16_t>(value.value_or(0));
        for (;;) {
            const auto elapsed = static_cast<std::int32_t>(host_.GetTickCount() - start);
            if (elapsed >= wait) return;
            host_.Sleep(static_cast<std::uint32_t>(wait - elapsed));
        }
    }

    void Execute(Command command) {
        switch (command) {
            case Command::MaxPalOn:
                return SetBox(ScriptCheckBox::MaxPal, true, true);
            case Command::MaxPalOff:
                return SetBox(ScriptCheckBox::MaxPal, false, true);
            case Command::LoopOn:
                return SetBox(ScriptCheckBox::Loop, true, false);
            case Command::LoopOff:
                return SetBox(ScriptCheckBox::Loop, false, false);
            case Command::WinMax:
                return host_.SetMovieWindowState(MovieWindowState::Maximized);
            case Command::WinNormal:
                return host_.SetMovieWindowState(MovieWindowState::Normal);
            case Command::TitleOn:
                return SetBox(ScriptCheckBox::Title, true, true);
            case Command::TitleOff:
                return SetBox(ScriptCheckBox::Title, false, true);
            case Command::OnTopOn:
                return SetBox(ScriptCheckBox::OnTop, true, true);
            case Command::OnTopOff:
                return SetBox(ScriptCheckBox::OnTop, false, true);
            case Command::Wait:
                return Wait();
            case Command::Delay: {
                const auto value = ParseScriptInteger(tokens_.NextScriptToken());
                return SetSlider(ScriptSlider::Speed, value.value_or(kDefaultDelay));
            }
            case Command::Brightness: {
                const auto value = ParseScriptInteger(tokens_.NextScriptToken());
                return SetSlider(ScriptSlider::Brightness, value.value_or(kDefaultBrightness));
            }
            case Command::Contrast:
                return SetSlider(ScriptSlider::Contrast,
                                 ContrastPositionFromText(tokens_.NextScriptToken()));
            case Command::Play: {
                const std::string typed = tokens_.NextScriptToken();
                SetPendingFile(typed, UpperCaseAscii(typed));
                host_.LoadButtonClick();
                if (!host_.MovieLoaded()) return;
                host_.ShowMovieWindow();
                return host_.PlayButtonClick();
            }
            case Command::PlayFile: {
                const std::string typed = tokens_.NextScriptToken();
                SetPendingFile(typed, UpperCaseAscii(typed));
                host_.ShowMovieWindow();
                return host_.PlayFileButtonClick();
            }
            case Command::Close:
                return host_.Close();
        }
    }

    ScriptHost& host_;
    ScriptTokens& tokens_;
};

// Loop off; contrast 1.0, brightness 0 and the movie's own speed, whatever the
// settings file held.
void ResetControls(ScriptHost& host) {
    host.SetChecked(ScriptCheckBox::Loop, false);
    host.SetPosition(ScriptSlider::Contrast, kDefaultContrastPosition);
    host.SetPosition(ScriptSlider::Brightness, kDefaultBrightness);
    host.SetPosition(ScriptSlider::Speed, kDefaultDelay);
    host.RunChangeHandler(ScriptSlider::Contrast);
    host.RunChangeHandler(ScriptSlider::Brightness);
    host.RunChangeHandler(ScriptSlider::Speed);
}

void CompleteRun(ScriptHost& host, std::optional<ScriptTokens>& tokens) {
    if (tokens) tokens->Close();
    host.SetScriptDone(true);
    host.SetScriptRunning(false);
}

}  // namespace

void RunCommandLine(ScriptHost& host, const std::vector<std::string>& arguments) {
    if (arguments.empty() || host.ScriptDone() || host.ScriptRunning()) return;
    ResetControls(host);
    host.SetScriptRunning(true);
    std::optional<ScriptTokens> tokens;
    try {
        tokens.emplace(ScriptTokens::Choose(arguments));
        Runner(host, *tokens).Run();
    } catch (...) {
        // A failure ends the run as a completed one too: a later activation must not
        // start it again, and the load and play operations must report their errors
        // to the user again. The failure then goes on to the top-level handler.
        CompleteRun(host, tokens);
        throw;
    }
    CompleteRun(host, tokens);
}

}  // namespace zarvin
