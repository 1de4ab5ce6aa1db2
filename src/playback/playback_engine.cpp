// SPDX-License-Identifier: MIT
#include "playback/playback_engine.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/application.h"
#include "script/bounded_echo.h"
#include "settings/slider_ranges.h"
#include "shared/scope_guard.h"

namespace zarvin {

namespace {

// Clears the busy cursor however the load leaves.
class BusyCursor {
  public:
    BusyCursor() { platform::SetBusyCursor(true); }
    ~BusyCursor() { platform::SetBusyCursor(false); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace

std::string SurfaceErrorText(std::uint16_t width, std::uint16_t height) {
    const std::string size = std::to_string(width) + " x " + std::to_string(height) + " pixels";
    if (width == 0 || height == 0) return "The movie's picture is empty (" + size + ").";
    return "There is not enough memory to show a movie of " + size + ".";
}

std::string UnknownChunkText(std::uint16_t type) {
    return "Unknown chunk type! (" + std::to_string(type) + ") continue?";
}

void PlaybackEngine::FreeMovie() {
    if (!state_.store.MovieLoaded) return;
    side_.SetMovieCaption("");
    zarvin::FreeMovie(state_.store);
}

bool PlaybackEngine::OpenRequestedMovie(std::optional<MovieRequest> request, MovieFile& file,
                                        Operation operation) {
    if (!request) request = side_.ChooseFileName();
    if (!request) return false;
    FreeMovie();
    side_.EnableButton(PanelButton::Play, false);

    shownName_ = std::move(request->name);
    movieName_ = std::move(request->openPath);
    unknownChunksMet_.reset();
    if (const OpenResult result = OpenMovie(movieName_, state_.store, file);
        result != OpenResult::Opened) {
        Report(Rejection(RejectionReason(result, file.OpenError()), operation));
        return false;
    }
    side_.SizeMovieWindow(state_.store.movieSize.width, state_.store.movieSize.height);
    side_.SetMovieCaption(shownName_);
    side_.ReplaceMovieImage();
    return true;
}

Failure PlaybackEngine::Rejection(const std::string& reason, Operation operation) const {
    Failure failure;
    failure.kind = FailureKind::MovieRejected;
    failure.name = movieName_;
    failure.reason = reason;
    failure.dialogText = operation == Operation::Load
                             ? std::string(kLoadErrorText)
                             : kPlayFileErrorText + BoundedEcho(shownName_) + ".";
    return failure;
}

Failure PlaybackEngine::ReadFailure(const ReadStatus& status, Operation operation) const {
    // A frame beyond the store's limit: the file is refused like one that is no movie.
    if (status.error == ReadError::TooManyChunks) return Rejection(status.Message(), operation);
    Failure failure;
    failure.kind = FailureKind::ReadFailed;
    failure.name = movieName_;
    failure.reason = status.Message();
    return failure;
}

bool PlaybackEngine::Report(const Failure& failure) {
    side_.Report(failure);
    return !failure.EndsTheRun();
}

bool PlaybackEngine::LoadMovie(std::optional<MovieRequest> request) {
    MovieFile file;
    if (!OpenRequestedMovie(std::move(request), file, Operation::Load)) return true;
    ReadStatus status;
    {
        const BusyCursor busy;
        status = ReadMovie(state_.store, file);
    }
    if (!status.Ok()) return Report(ReadFailure(status, Operation::Load));
    side_.EnableButton(PanelButton::Play, true);
    return true;
}

void PlaybackEngine::EnablePlaybackButtons(bool playing, bool fromFile) {
    side_.EnableButton(PanelButton::Play, !playing && !fromFile);
    side_.EnableButton(PanelButton::Stop, playing);
    side_.EnableButton(PanelButton::Quit, !playing);
    side_.EnableButton(PanelButton::Load, !playing);
    side_.EnableButton(PanelButton::PlayFile, !playing);
    side_.EnableButton(PanelButton::About, !playing);
}

bool PlaybackEngine::PrepareLoop() {
    ResetDisplayPalette(state_.logicalPalette, state_.rawPalette);
    if (!CreateFrameSurface(state_.surface, state_.store.header, state_.colorTable)) return false;
    if (side_.MaxPalChecked()) SwitchSystemPaletteUse(true);
    if (side_.SpeedBarPosition() == kOriginalSpeedDelay) {
        state_.Delay = static_cast<std::uint16_t>(state_.store.header.speed);
    }
    return true;
}

Failure PlaybackEngine::PictureRefusal() const {
    Failure failure;
    failure.kind = FailureKind::PictureRefused;
    failure.name = movieName_;
    failure.reason = SurfaceErrorText(state_.store.header.width, state_.store.header.height);
    return failure;
}

void PlaybackEngine::PlayFromMemory() {
    if (!state_.store.MovieLoaded) return;
    std::optional<Failure> failure;
    {
        state_.Playing = true;
        EnablePlaybackButtons(true, false);
        side_.FocusMovieWindow();
        bool loopRan = false;
        const ScopeGuard teardown([&] {
            if (loopRan && side_.MaxPalChecked()) SwitchSystemPaletteUse(false);
            ReleaseFrameSurface(state_.surface);
            EnablePlaybackButtons(false, false);
            state_.StopRequested = false;
            state_.Playing = false;
        });
        if (!PrepareLoop()) {
            failure = PictureRefusal();
        } else {
            loopRan = true;
            // From memory every frame is there: the loop has nothing that can fail.
            (void)FrameLoop(nullptr);
        }
    }
    // Reported once the teardown has run, as the player always has.
    if (failure) Report(*failure);
}

bool PlaybackEngine::PlayFromFile(std::optional<MovieRequest> request) {
    MovieFile file;
    if (!OpenRequestedMovie(std::move(request), file, Operation::PlayFile)) return true;
    state_.store.ringFrame = RingFrame::Present;  // until the file is found to end before it
    if (const ReadStatus status = SeekFirstFrame(file, state_.store.header); !status.Ok()) {
        file.Close();
        return Report(ReadFailure(status, Operation::PlayFile));
    }

    std::optional<Failure> failure;
    {
        state_.Playing = true;
        EnablePlaybackButtons(true, true);
        side_.FocusMovieWindow();
        bool loopRan = false;
        const ScopeGuard teardown([&] {
            file.Close();
            if (loopRan && side_.MaxPalChecked()) SwitchSystemPaletteUse(false);
            ReleaseFrameSurface(state_.surface);
            EnablePlaybackButtons(false, true);
            state_.StopRequested = false;
            state_.Playing = false;
        });
        if (!PrepareLoop()) {
            failure = PictureRefusal();
        } else {
            loopRan = true;
            if (const ReadStatus status = FrameLoop(&file); !status.Ok()) {
                failure = ReadFailure(status, Operation::PlayFile);
            }
        }
    }
    // Reported once the teardown has run.
    return failure ? Report(*failure) : true;
}

ReadStatus PlaybackEngine::ReadRecordFromFile(MovieFile& file, std::uint16_t& index,
                                              bool& movieEnded) {
    MovieStore& store = state_.store;
    if (index == 1) store.header.oframe2 = static_cast<std::uint32_t>(file.Position());
    FrameRecord& record = store.frameTable[index];
    RingFrame ring = RingFrame::Present;
    if (const ReadStatus status = ReadRecord(file, store.header, index, record, ring);
        !status.Ok()) {
        ReleaseFrameChunks(record);
        return status;
    }
    if (ring == RingFrame::Present) return {};
    // The file ends before its ring frame: the last frame has been shown. From here on
    // the movie plays without it, as a loaded one does.
    store.ringFrame = ring;
    if (!side_.LoopChecked()) {
        movieEnded = true;
        return {};
    }
    if (const ReadStatus status = file.Seek(store.header.oframe1); !status.Ok()) return status;
    index = 0;
    return ReadRecordFromFile(file, index, movieEnded);
}

ReadStatus PlaybackEngine::DecodeRecord(MovieFile* file, std::uint16_t& index, bool& movieEnded) {
    if (file != nullptr) {
        if (const ReadStatus status = ReadRecordFromFile(*file, index, movieEnded); !status.Ok()) {
            return status;
        }
        if (movieEnded) return {};
    }
    FrameRecord& record = state_.store.frameTable[index];
    DecodeFrame(record, state_.surface.frameBuffer, state_.rawPalette, *this);
    if (file != nullptr) {
        ReleaseFrameChunks(record);
    } else if (straight_) {
        keyPictures_.Offer(index, state_.surface.frameBuffer, state_.rawPalette);
    }
    return {};
}

ReadStatus PlaybackEngine::Advance(MovieFile* file, std::uint16_t shown, std::uint16_t& index,
                                   bool& movieEnded) {
    const MovieStore& store = state_.store;
    const unsigned next = static_cast<unsigned>(shown) + 1u;
    if (next != store.PlayedRecords()) {
        index = static_cast<std::uint16_t>(next);
        return {};
    }
    // A movie of its ring frame alone has no frame 1 to loop back to: it plays its
    // single record once, whatever Loop says. A movie without its ring frame goes on
    // with record 0 in place of the ring frame and record 1.
    if (!side_.LoopChecked() || store.header.frames == 0) {
        movieEnded = true;
        return {};
    }
    const bool ring = store.ringFrame == RingFrame::Present;
    index = ring ? 1 : 0;
    straight_ = false;
    if (file == nullptr) return {};
    return file->Seek(ring ? store.header.oframe2 : store.header.oframe1);
}

ReadStatus PlaybackEngine::FrameLoop(MovieFile* file) {
    std::uint16_t index = 0;
    bool movieEnded = false;  // the last pass of a playback without Loop
    paused_ = false;
    stepCount_ = 0;
    straight_ = true;
    if (file == nullptr)
        keyPictures_.Reset(state_.store.PlayedRecords(), state_.surface.frameBuffer);
    const ScopeGuard review([&] {
        keyPictures_.Clear();
        paused_ = false;
        stepCount_ = 0;
    });
    for (;;) {
        const std::uint32_t frameStartTick = platform::GetTickCount();
        if (const ReadStatus status = DecodeRecord(file, index, movieEnded); !status.Ok()) {
            return status;
        }
        if (movieEnded) return {};
        std::uint16_t shown = index;

        platform::ProcessMessages();

        if (const ReadStatus status = Advance(file, shown, index, movieEnded); !status.Ok()) {
            return status;
        }

        PresentFrame();
        WaitFrameDelay(frameStartTick);
        side_.DisplayImage().repaint();
        if (paused_ && !state_.StopRequested) {
            if (const ReadStatus status = HoldPause(file, shown, index, movieEnded); !status.Ok()) {
                return status;
            }
        }
        if (movieEnded || state_.StopRequested) return {};
    }
}

// ---------------------------------------------------------------- review mode

void PlaybackEngine::TogglePause() {
    if (!state_.Playing) return;
    paused_ = !paused_;
    stepCount_ = 0;
    // Going on gives the caption back at once; the loop goes on once this handler
    // has returned.
    if (!paused_) side_.SetFrameNumber(0, 0);
}

void PlaybackEngine::Step(FrameStep step) {
    if (!state_.Playing || !paused_ || stepCount_ == steps_.size()) return;
    steps_[stepCount_++] = step;
}

std::uint32_t PlaybackEngine::FrameNumber(std::uint16_t record) const {
    return record >= state_.store.header.frames ? 1u : record + 1u;
}

ReadStatus PlaybackEngine::HoldPause(MovieFile* file, std::uint16_t& shown, std::uint16_t& index,
                                     bool& movieEnded) {
    const std::uint32_t frames = std::max<std::uint32_t>(state_.store.header.frames, 1);
    side_.SetFrameNumber(FrameNumber(shown), frames);
    const ScopeGuard caption([&] { side_.SetFrameNumber(0, 0); });
    // The picture is shown again after a new palette (a slider, Max Pal, Reset) and
    // in a new, empty image component (after a resize of the movie window).
    std::uint32_t builds = paletteBuilds_;
    while (paused_ && !state_.StopRequested) {
        bool show = builds != paletteBuilds_ || !side_.DisplayImage().HasPicture();
        if (stepCount_ > 0) {
            const FrameStep step = steps_[0];
            std::copy(steps_.begin() + 1, steps_.begin() + static_cast<std::ptrdiff_t>(stepCount_),
                      steps_.begin());
            --stepCount_;
            bool changed = false;
            if (const ReadStatus status = ApplyStep(step, file, shown, changed); !status.Ok()) {
                return status;
            }
            if (changed) side_.SetFrameNumber(FrameNumber(shown), frames);
            show = show || changed;
        }
        if (show) {
            PresentFrame();
            side_.DisplayImage().repaint();
            builds = paletteBuilds_;
            continue;
        }
        if (stepCount_ > 0) continue;
        // Sleeps until a message comes: a key, a click, a slider, a repaint.
        platform::WaitForMessages();
    }
    if (state_.StopRequested) return {};
    // Resumed: the loop goes on after the record on the screen, as Loop says now.
    movieEnded = false;
    return Advance(file, shown, index, movieEnded);
}

ReadStatus PlaybackEngine::ApplyStep(FrameStep step, MovieFile* file, std::uint16_t& shown,
                                     bool& changed) {
    const std::uint16_t frames = state_.store.header.frames;
    const std::uint16_t lastFrame = frames > 0 ? static_cast<std::uint16_t>(frames - 1) : 0;
    std::uint16_t target = 0;
    switch (step) {
        case FrameStep::Next: {
            // Past the last frame only with Loop, to the ring frame as the loop goes.
            if (shown == lastFrame && !side_.LoopChecked()) return {};
            std::uint16_t next = shown;
            bool ended = false;
            if (const ReadStatus status = Advance(file, shown, next, ended); !status.Ok()) {
                return status;
            }
            if (ended) return {};
            if (const ReadStatus status = DecodeRecord(file, next, ended); !status.Ok()) {
                return status;
            }
            if (ended) return {};
            shown = next;
            changed = true;
            return {};
        }
        case FrameStep::Previous: {
            const std::uint32_t frame = FrameNumber(shown);
            if (frame <= 1) return {};  // nothing before the first frame
            target = static_cast<std::uint16_t>(frame - 2);
            break;
        }
        case FrameStep::First:
            target = 0;
            break;
        case FrameStep::Last:
            target = lastFrame;
            break;
    }
    if (const ReadStatus status = Rebuild(file, target); !status.Ok()) return status;
    shown = target;
    changed = true;
    return {};
}

ReadStatus PlaybackEngine::Rebuild(MovieFile* file, std::uint16_t target) {
    const FrameBuffer& frame = state_.surface.frameBuffer;
    straight_ = true;
    if (file == nullptr) {
        RebuildPicture(state_.store, target, keyPictures_, frame, state_.rawPalette, *this);
    } else {
        // From a file: read again from the first frame, as a new playback would.
        if (const ReadStatus status = file->Seek(state_.store.header.oframe1); !status.Ok()) {
            return status;
        }
        std::memset(frame.pixels, 0, frame.ByteSize());
        state_.rawPalette = RawPalette{};
        for (unsigned record = 0; record <= target; ++record) {
            auto index = static_cast<std::uint16_t>(record);
            bool ended = false;
            if (const ReadStatus status = DecodeRecord(file, index, ended); !status.Ok()) {
                return status;
            }
        }
    }
    // Also for a picture no colour chunk has coloured yet: it shows the palette as
    // decoded so far, as the movie's own playback from the start does.
    ApplyDisplayPalette();
    return {};
}

void PlaybackEngine::PresentFrame() {
    platform::Image& image = side_.DisplayImage();
    gdi::DeviceContext& canvas = image.Canvas();
    FrameSurface& surface = state_.surface;
    if (surface.palette) gdi::SelectPalette(canvas, surface.palette.get(), false);
    const int width = state_.store.header.width;
    const int height = state_.store.header.height;
    if (side_.MovieClientSize() == QSize(width, height)) {
        gdi::BitBlt(canvas, 0, 0, width, height, *surface.memoryDC, 0, 0, gdi::SRCCOPY);
    } else {
        gdi::StretchBlt(canvas, 0, 0, image.width(), image.height(), *surface.memoryDC, 0, 0, width,
                        height, gdi::SRCCOPY);
    }
}

void PlaybackEngine::WaitFrameDelay(std::uint32_t frameStartTick) {
    for (;;) {
        // Stop (and with it Quit) need not wait out a long delay: the loop ends after
        // this frame's repaint anyway; a pause holds this frame from its repaint on.
        if (state_.StopRequested || paused_) return;
        const std::uint16_t delay = state_.Delay;  // a slider may change it meanwhile
        if (delay == 0) return;
        const std::uint32_t now = platform::GetTickCount();
        const auto difference = static_cast<std::int32_t>(now - frameStartTick);
        const std::uint32_t elapsed = difference < 0 ? 0u - static_cast<std::uint32_t>(difference)
                                                     : static_cast<std::uint32_t>(difference);
        if (elapsed >= delay) return;
        platform::WaitForMessagesUntilTick(now + (delay - elapsed));
    }
}

void PlaybackEngine::ApplyDisplayPalette() {
    FrameSurface& surface = state_.surface;
    if (!surface.Exists()) return;  // only a running loop has a surface to colour
    ++paletteBuilds_;
    BuildDisplayPalette(state_.rawPalette, state_.Brightness, state_.Contrast,
                        state_.logicalPalette, state_.colorTable);
    if (surface.palette) gdi::DeleteObject(std::move(surface.palette));
    surface.palette = gdi::CreatePalette(state_.logicalPalette);
    const gdi::Palette* palette = surface.palette.get();
    gdi::SelectPalette(*surface.memoryDC, palette, false);
    gdi::SelectPalette(side_.ControlPanelDC(), palette, false);
    gdi::SelectPalette(side_.MovieWindowDC(), palette, false);
    gdi::DeviceContext& imageCanvas = side_.DisplayImage().Canvas();
    gdi::SelectPalette(imageCanvas, palette, false);
    gdi::RealizePalette(imageCanvas);
    gdi::SetDIBColorTable(*surface.memoryDC, 0, 256, state_.colorTable.data());
}

void PlaybackEngine::UnknownChunk(std::uint16_t type) {
    Failure failure;
    failure.kind = FailureKind::UnknownChunk;
    failure.name = movieName_;
    failure.reason = "unknown chunk type " + std::to_string(type);
    failure.dialogText = UnknownChunkText(type);
    failure.repeated = unknownChunksMet_.test(type);
    unknownChunksMet_.set(type);
    side_.Report(failure);
}

void PlaybackEngine::SwitchSystemPaletteUse(bool noStatic) {
    gdi::SetSystemPaletteUse(side_.MovieWindowDC(),
                             noStatic ? gdi::SYSPAL_NOSTATIC : gdi::SYSPAL_STATIC);
}

}  // namespace zarvin
