// SPDX-License-Identifier: MIT
#include "playback/playback_engine.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "settings/slider_ranges.h"
#include "shared/scope_guard.h"

namespace zarvin {

namespace {

// Clears the busy cursor however the load leaves.
class BusyCursor {
  public:
    explicit BusyCursor(WindowSide& side) : side_(side) { side_.SetBusyCursor(true); }
    ~BusyCursor() { side_.SetBusyCursor(false); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

  private:
    WindowSide& side_;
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
    failure.dialogText = operation == Operation::Load ? std::string(kLoadErrorText)
                                                      : kPlayFileErrorText + shownName_ + ".";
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
        const BusyCursor busy(side_);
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
            RecordCursor cursor(state_.store);
            (void)cursor.Start();
            (void)FrameLoop(cursor);
        }
    }
    // Reported once the teardown has run, as the player always has.
    if (failure) Report(*failure);
}

bool PlaybackEngine::PlayFromFile(std::optional<MovieRequest> request) {
    MovieFile file;
    if (!OpenRequestedMovie(std::move(request), file, Operation::PlayFile)) return true;
    // Settles the header (FLI timing and first frame) and goes to the first frame.
    RecordCursor cursor(file, state_.store.header);
    if (const ReadStatus status = cursor.Start(); !status.Ok()) {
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
            if (const ReadStatus status = FrameLoop(cursor); !status.Ok()) {
                failure = ReadFailure(status, Operation::PlayFile);
            }
        }
    }
    // Reported once the teardown has run.
    return failure ? Report(*failure) : true;
}

ReadStatus PlaybackEngine::DecodeNext(RecordCursor& cursor, bool loop) {
    if (const ReadStatus status = cursor.Next(loop); !status.Ok() || cursor.Ended()) return status;
    DecodeFrame(cursor.Record(), state_.surface.frameBuffer, state_.rawPalette, *this);
    if (cursor.FromFile()) {
        cursor.ReleaseRecord();  // one frame's chunks at a time, not kept over the wait
    } else if (cursor.Laps() == 0) {
        // Only pictures decoded in order from record 0 serve as key pictures.
        keyPictures_.Offer(cursor.Index(), state_.surface.frameBuffer, state_.rawPalette);
    }
    return {};
}

ReadStatus PlaybackEngine::FrameLoop(RecordCursor& cursor) {
    paused_ = false;
    stepCount_ = 0;
    if (!cursor.FromFile()) keyPictures_.Reset(cursor.PlayedRecords(), state_.surface.frameBuffer);
    const ScopeGuard review([&] {
        keyPictures_.Clear();
        paused_ = false;
        stepCount_ = 0;
    });
    for (;;) {
        const std::uint32_t frameStartTick = clock_.GetTickCount();
        if (const ReadStatus status = DecodeNext(cursor, side_.LoopChecked()); !status.Ok()) {
            return status;
        }
        if (cursor.Ended()) return {};

        clock_.ProcessMessages();
        // Loop is read here, once a frame: whether the movie goes on after this record.
        bool loop = side_.LoopChecked();

        PresentFrame();
        WaitFrameDelay(frameStartTick);
        side_.DisplayImage().repaint();
        if (paused_ && !state_.StopRequested) {
            if (const ReadStatus status = HoldPause(cursor); !status.Ok()) return status;
            loop = side_.LoopChecked();  // resumed: goes on as Loop says now
        }
        if (state_.StopRequested || cursor.EndsAfter(loop)) return {};
        if (const ReadStatus status = cursor.Wrap(loop); !status.Ok()) return status;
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

std::uint32_t PlaybackEngine::FrameNumber(std::uint32_t record) const {
    return record >= state_.store.header.frames ? 1u : record + 1u;
}

ReadStatus PlaybackEngine::HoldPause(RecordCursor& cursor) {
    const std::uint32_t frames = std::max<std::uint32_t>(state_.store.header.frames, 1);
    side_.SetFrameNumber(FrameNumber(cursor.Index()), frames);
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
            if (const ReadStatus status = ApplyStep(step, cursor, changed); !status.Ok()) {
                return status;
            }
            if (changed) side_.SetFrameNumber(FrameNumber(cursor.Index()), frames);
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
        clock_.WaitForMessages();
    }
    return {};
}

ReadStatus PlaybackEngine::ApplyStep(FrameStep step, RecordCursor& cursor, bool& changed) {
    const std::uint32_t frames = state_.store.header.frames;
    const std::uint32_t lastFrame = frames > 0 ? frames - 1 : 0;
    std::uint32_t target = 0;
    switch (step) {
        case FrameStep::Next: {
            // Past the last frame only with Loop, to the ring frame as the loop goes.
            const bool loop = side_.LoopChecked();
            if ((cursor.Index() == lastFrame && !loop) || cursor.EndsAfter(loop)) return {};
            if (const ReadStatus status = cursor.Wrap(loop); !status.Ok()) return status;
            if (const ReadStatus status = DecodeNext(cursor, loop); !status.Ok()) return status;
            changed = !cursor.Ended();
            return {};
        }
        case FrameStep::Previous: {
            const std::uint32_t frame = FrameNumber(cursor.Index());
            if (frame <= 1) return {};  // nothing before the first frame
            target = frame - 2;
            break;
        }
        case FrameStep::First:
            target = 0;
            break;
        case FrameStep::Last:
            target = lastFrame;
            break;
    }
    if (const ReadStatus status = Rebuild(cursor, target); !status.Ok()) return status;
    changed = true;
    return {};
}

ReadStatus PlaybackEngine::Rebuild(RecordCursor& cursor, std::uint32_t target) {
    const FrameBuffer& frame = state_.surface.frameBuffer;
    if (const ReadStatus status = cursor.Restart(); !status.Ok()) return status;
    // From the nearest key picture at or before the target (a movie in memory keeps
    // them; from a file there are none), else from a cleared picture and a black
    // palette, as a new playback starts.
    const std::int64_t kept =
        cursor.FromFile() ? -1 : keyPictures_.Restore(target, frame, state_.rawPalette);
    if (kept < 0) {
        std::memset(frame.pixels, 0, frame.ByteSize());
        state_.rawPalette = RawPalette{};
    }
    // The records the key picture holds are passed over (in memory, without reading).
    for (std::int64_t record = 0; record <= kept; ++record) {
        if (const ReadStatus status = cursor.Next(); !status.Ok()) return status;
    }
    for (auto record = static_cast<std::uint32_t>(kept + 1); record <= target; ++record) {
        if (const ReadStatus status = DecodeNext(cursor, false); !status.Ok()) return status;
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
        const std::uint32_t now = clock_.GetTickCount();
        const auto difference = static_cast<std::int32_t>(now - frameStartTick);
        const std::uint32_t elapsed = difference < 0 ? 0u - static_cast<std::uint32_t>(difference)
                                                     : static_cast<std::uint32_t>(difference);
        if (elapsed >= delay) return;
        clock_.WaitForMessagesUntilTick(now + (delay - elapsed));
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
