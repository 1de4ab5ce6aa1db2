// SPDX-License-Identifier: MIT
// What the GUI tests share: a dialog provider that answers and records every dialog,
// a player started in a temporary current directory (the settings file is written
// there at close), and small movies written with the FLIC writer.
#pragma once

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "encoders.h"
#include "flic_writer.h"
#include "platform/dialogs.h"
#include "platform/gdi.h"
#include "windows/player_app.h"

namespace zarvin::test {

using platform::DialogButton;

class TestDialogs final : public platform::DialogProvider {
  public:
    struct Message {
        std::string caption;
        std::string text;
        std::vector<DialogButton> buttons;
    };
    struct Failure {
        std::string caption;
        std::string text;
    };

    std::vector<Message> messages;
    std::vector<Failure> failures;
    std::deque<std::optional<std::string>> openAnswers;  // nothing: cancel
    int openCalls = 0;
    // Answer of a dialog that offers Ignore; others get their first button.
    DialogButton ignoreAnswer = DialogButton::Ignore;
    // Runs while a message dialog or failure box is up (e.g. to look at the state).
    std::function<void()> whileShown;

    DialogButton ShowMessage(const platform::MessageRequest& request) override {
        messages.push_back({request.caption, request.text, request.buttons});
        if (whileShown) whileShown();
        for (const DialogButton b : request.buttons) {
            if (b == DialogButton::Ignore) return ignoreAnswer;
        }
        return request.buttons.empty() ? DialogButton::Ok : request.buttons.front();
    }
    std::optional<std::string> ChooseOpenFile(QWidget*, const std::string& filter,
                                              const std::string& folder) override {
        ++openCalls;
        lastFilter = filter;
        lastFolder = folder;
        if (openAnswers.empty()) return std::nullopt;
        auto answer = openAnswers.front();
        openAnswers.pop_front();
        return answer;
    }
    void ShowFailure(const std::string& caption, const std::string& text) override {
        failures.push_back({caption, text});
        if (whileShown) whileShown();
    }

    std::string lastFilter;
    std::string lastFolder;
};

// A player in a fresh temporary directory with test dialogs; its playback loops run
// on `clock` when given (which must outlive the harness).
class Harness {
  public:
    explicit Harness(PlaybackClock* clock = nullptr) : previousDir_(QDir::currentPath()) {
        QDir::setCurrent(dir_.path());
        platform::SetDialogProvider(&dialogs);
        app = std::make_unique<PlayerApp>(clock);
        app->Start();
        Settle();
    }
    ~Harness() {
        app.reset();
        platform::SetDialogProvider(nullptr);
        QDir::setCurrent(previousDir_);
    }
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    TDisplayForm& Panel() { return app->Windows->DisplayForm; }
    TImageForm& Movie() { return app->Windows->ImageForm; }
    PlayerState& State() { return app->State; }
    std::string Path(const std::string& name) const {
        return QDir(dir_.path()).filePath(QString::fromStdString(name)).toStdString();
    }
    std::string Write(const std::string& name, const flicwriter::Movie& movie) const {
        const std::string path = Path(name);
        flicwriter::WriteFile(movie, path);
        return path;
    }
    std::string WriteBytes(const std::string& name, const flicwriter::Bytes& bytes) const {
        const std::string path = Path(name);
        QFile file(QString::fromStdString(path));
        if (file.open(QIODevice::WriteOnly)) {
            file.write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<qint64>(bytes.size()));
        }
        return path;
    }

    // Loads through the Load button, answering the open dialog with `path`.
    void Load(const std::string& path) {
        dialogs.openAnswers.push_back(path);
        Panel().LoadButton->click();
    }
    void PlayFile(const std::string& path) {
        dialogs.openAnswers.push_back(path);
        Panel().PlayFileButton->click();
    }
    // Plays `path` from its file (Play File), or loads it and plays it from memory.
    void Play(const std::string& path, bool fromFile) {
        if (fromFile) {
            PlayFile(path);
        } else {
            Load(path);
            Panel().PlayButton->click();
        }
    }
    // Delay 0: the playback runs as fast as it can.
    void NoDelay() {
        Panel().SpeedBar->SetPosition(0);
        Panel().SpeedBarChange();
    }
    static void Settle() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }

    TestDialogs dialogs;
    std::unique_ptr<PlayerApp> app;

  private:
    QString previousDir_;
    QTemporaryDir dir_;
};

// The colour of a 0xFFRRGGBB picture pixel as (r, g, b).
inline std::array<int, 3> Rgb(const QImage& picture, int x, int y) {
    const QRgb p = picture.pixel(x, y);
    return {qRed(p), qGreen(p), qBlue(p)};
}

// A palette whose entry i is (i, 255 - i, 2i mod 256): every entry distinct.
inline RawPalette RampPalette() {
    RawPalette palette{};
    for (int i = 0; i < 256; ++i) {
        palette[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i),
                                                static_cast<std::uint8_t>(255 - i),
                                                static_cast<std::uint8_t>((2 * i) & 0xFF)};
    }
    return palette;
}

// A picture whose pixel (x, y) is (x + 7 y) mod 256.
inline std::vector<std::uint8_t> PatternPicture(std::uint16_t width, std::uint16_t height) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            pixels[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)] =
                static_cast<std::uint8_t>((x + 7 * y) & 0xFF);
        }
    }
    return pixels;
}

// A movie whose first frame sets the ramp palette and the pattern picture, followed by
// `extraFrames` frames and the ring frame without chunks.
inline flicwriter::Movie PatternMovie(std::uint16_t width, std::uint16_t height,
                                      int extraFrames = 0) {
    flicwriter::Movie movie;
    movie.width = width;
    movie.height = height;
    movie.speed = 10;
    const auto pixels = PatternPicture(width, height);
    flicwriter::Frame first;
    first.chunks.push_back(flicwriter::EncodeColor256(RampPalette()));
    first.chunks.push_back(flicwriter::EncodeByteRun(pixels, width, height));
    movie.frames.push_back(first);
    for (int i = 0; i < extraFrames; ++i) movie.frames.push_back({});
    movie.frames.push_back({});  // ring frame
    return movie;
}

// The movie's bytes cut short by `dropBytes` at the end (16 bytes and more take an
// empty ring frame away; a file that ends inside a frame before it fails).
inline flicwriter::Bytes Truncated(const flicwriter::Movie& movie, std::size_t dropBytes) {
    flicwriter::Bytes bytes = flicwriter::Write(movie);
    bytes.resize(bytes.size() - dropBytes);
    return bytes;
}

// The movie without its ring frame, as some writers leave it: the file ends after the
// last frame. With `padCounted`, the last frame's size counts a pad byte that was never
// written.
inline flicwriter::Movie WithoutRingFrame(flicwriter::Movie movie, bool padCounted) {
    movie.frameCount = static_cast<std::uint16_t>(movie.frames.size() - 1);
    movie.frames.pop_back();
    if (padCounted) {
        flicwriter::Frame& last = movie.frames.back();
        std::uint32_t size = 16;
        for (const flicwriter::Chunk& chunk : last.chunks) {
            size += static_cast<std::uint32_t>(chunk.data.size() + 6);
        }
        last.size = size + 1;
    }
    return movie;
}

// Records the palette calls of the graphics layer while alive.
class GdiRecorder final : public gdi::Observer {
  public:
    GdiRecorder() { gdi::SetObserver(this); }
    ~GdiRecorder() override { gdi::SetObserver(nullptr); }
    GdiRecorder(const GdiRecorder&) = delete;
    GdiRecorder& operator=(const GdiRecorder&) = delete;

    void PaletteSelected(const gdi::DeviceContext& dc, const gdi::Palette*) override {
        calls.push_back("select " + dc.Name());
    }
    void PaletteRealized(const gdi::DeviceContext& dc) override {
        calls.push_back("realize " + dc.Name());
    }
    void SystemPaletteUseSet(const gdi::DeviceContext& dc, std::uint32_t use) override {
        calls.push_back(std::string(use == gdi::SYSPAL_NOSTATIC ? "nostatic " : "static ") +
                        dc.Name());
    }
    std::vector<std::string> calls;
};

}  // namespace zarvin::test
