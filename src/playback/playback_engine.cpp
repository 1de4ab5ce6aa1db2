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
    // A copy's destructor would clear the cursor while the original load was still running.
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

  private:
    WindowSide& side_;
};

}  // namespace

std::string SurfaceErrorText(std::uint16_t width, std::uint16_t height) {
    const std::string size = std::to_string(width) + " x " + std::to_string(height) + " pixels";
    // One failed surface creation covers two cases, told apart here: 0 x 200 is an empty picture,
    // 320 x 200 a lack of memory.
    if (width == 0 || height == 0) return "The movie's picture is empty (" + size + ").";
    return "There is not enough memory to show a movie of " + size + ".";
}

std::string UnknownChunkText(std::uint16_t type) {
    return "Unknown chunk type! (" + std::to_string(type) + ") continue?";
}

void PlaybackEngine::FreeMovie() {
    if (!state_.store.MovieLoaded) return;
    side_.SetMovieCaption("");
    // The qualifier is needed: inside the class, the plain name finds this method, which takes no
    // store.
    zarvin::FreeMovie(state_.store);
}

bool PlaybackEngine::OpenRequestedMovie(std::optional<MovieRequest> request, MovieFile& file,
                                        Operation operation) {
    if (!request) request = side_.ChooseFileName();
    // Leaving before FreeMovie keeps the movie already loaded, and its Play button, when no file
    // is chosen.
    if (!request) return false;
    FreeMovie();
    // Play stays disabled from here on if the open or the read fails; only LoadMovie enables it
    // again, after a complete read.
    side_.EnableButton(PanelButton::Play, false);

    // The shown name serves the caption and the play-file error text; the path is what gets opened
    // and what failures carry as their name.
    shownName_ = std::move(request->name);
    movieName_ = std::move(request->openPath);
    // The types already met belong to one movie, so the next movie's first unknown chunk is not
    // marked as repeated.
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

// The reason is the same for both operations; only the dialog text differs, and just the one for
// playing a file names the movie.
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

// The result tells the caller whether the program may go on; LoadMovie and PlayFromFile hand it to
// their own callers.
bool PlaybackEngine::Report(const Failure& failure) {
    side_.Report(failure);
    return !failure.EndsTheRun();
}

bool PlaybackEngine::LoadMovie(std::optional<MovieRequest> request) {
    MovieFile file;
    // True here also covers no file chosen and a refused file, which OpenRequestedMovie has
    // already reported.
    if (!OpenRequestedMovie(std::move(request), file, Operation::Load)) return true;
    ReadStatus status;
    {
        // The inner block ends the busy cursor before a read failure is reported below.
        const BusyCursor busy(side_);
        status = ReadMovie(state_.store, file);
    }
    if (!status.Ok()) return Report(ReadFailure(status, Operation::Load));
    side_.EnableButton(PanelButton::Play, true);
    return true;
}

void PlaybackEngine::EnablePlaybackButtons(bool playing, bool fromFile) {
    // After a run from a file, Play stays disabled, as OpenRequestedMovie left it.
    side_.EnableButton(PanelButton::Play, !playing && !fromFile);
    side_.EnableButton(PanelButton::Stop, playing);
    side_.EnableButton(PanelButton::Quit, !playing);
    side_.EnableButton(PanelButton::Load, !playing);
    side_.EnableButton(PanelButton::PlayFile, !playing);
    side_.EnableButton(PanelButton::About, !playing);
}

bool PlaybackEngine::PrepareLoop() {
    ResetDisplayPalette(state_.logicalPalette, state_.rawPalette);
    // The surface comes first, so a refused picture leaves the system palette use untouched.
    if (!CreateFrameSurface(state_.surface, state_.store.header, state_.colorTable)) return false;
    if (side_.MaxPalChecked()) SwitchSystemPaletteUse(true);
    // With the speed bar at the original speed, the movie's own speed sets the delay; otherwise
    // Delay keeps its value. For a file, cursor.Start() must have settled the header before this.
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

std::optional<Failure> PlaybackEngine::Play(RecordCursor& cursor) {
    const bool fromFile = cursor.FromFile();
    state_.Playing = true;
    EnablePlaybackButtons(true, fromFile);
    side_.FocusMovieWindow();
    bool loopRan = false;
    // Runs on every way out, after the returned failure has been built. `loopRan` stays false when
    // PrepareLoop fails, so the palette use is not switched back without a loop. Clearing
    // StopRequested keeps one run's stop from ending the next at its first frame.
    const ScopeGuard teardown([&] {
        if (loopRan && side_.MaxPalChecked()) SwitchSystemPaletteUse(false);
        ReleaseFrameSurface(state_.surface);
        EnablePlaybackButtons(false, fromFile);
        state_.StopRequested = false;
        state_.Playing = false;
    });
    if (!PrepareLoop()) return PictureRefusal();
    loopRan = true;
    // From memory every frame is there: only a file's records can fail.
    if (const ReadStatus status = FrameLoop(cursor); !status.Ok()) {
        return ReadFailure(status, Operation::PlayFile);
    }
    return std::nullopt;
}

void PlaybackEngine::PlayFromMemory() {
    if (!state_.store.MovieLoaded) return;
    RecordCursor cursor(state_.store);
    (void)cursor.Start();
    if (const std::optional<Failure> failure = Play(cursor)) Report(*failure);
}

bool PlaybackEngine::PlayFromFile(std::optional<MovieRequest> request) {
    MovieFile file;
    if (!OpenRequestedMovie(std::move(request), file, Operation::PlayFile)) return true;
    // Settles the header (FLI timing and first frame) and goes to the first frame.
    RecordCursor cursor(file, state_.store.header);
    if (const ReadStatus status = cursor.Start(); !status.Ok()) {
        // Closed before the report, so the file is not held open while the failure is being shown.
        file.Close();
        return Report(ReadFailure(status, Operation::PlayFile));
    }
    const std::optional<Failure> failure = Play(cursor);
    file.Close();
    return failure ? Report(*failure) : true;
}

ReadStatus PlaybackEngine::DecodeNext(RecordCursor& cursor, bool loop) {
    // An ended cursor also returns an Ok status with nothing decoded, so the caller has to test
    // Ended() before presenting.
    if (const ReadStatus status = cursor.Next(loop); !status.Ok() || cursor.Ended()) return status;
    DecodeFrame(cursor.Record(), state_.surface.frameBuffer, state_.rawPalette, *this);
    // From a file, one frame's chunks at a time, not kept over the wait.
    if (cursor.FromFile()) cursor.ReleaseRecord();
    // A file's record has already been released here, so the review works from the cursor, the
    // decoded picture and the raw palette.
    review_.Decoded(cursor, state_.surface.frameBuffer, state_.rawPalette);
    return {};
}

ReadStatus PlaybackEngine::FrameLoop(RecordCursor& cursor) {
    review_.Begin(cursor, state_.surface.frameBuffer);
    // Set up right after Begin so that End also runs when a read fails or the movie is stopped.
    const ScopeGuard review([this] { review_.End(); });
    for (;;) {
        // Taken before decoding, so the time spent on decoding, messages and drawing counts
        // towards the frame's delay instead of adding to it.
        const std::uint32_t frameStartTick = clock_.GetTickCount();
        if (const ReadStatus status = DecodeNext(cursor, side_.LoopChecked()); !status.Ok()) {
            return status;
        }
        if (cursor.Ended()) return {};

        // Handled before drawing, so a palette change made by a message already shows in this
        // frame.
        clock_.ProcessMessages();
        // Loop is read here, once a frame: whether the movie goes on after this record.
        bool loop = side_.LoopChecked();

        PresentFrame();
        WaitFrameDelay(frameStartTick);
        // PresentFrame has only drawn into the picture; this repaint, after the delay, puts it on
        // the screen.
        side_.DisplayImage().repaint();
        if (review_.Paused() && !state_.StopRequested) {
            if (const ReadStatus status = review_.Hold(cursor, *this); !status.Ok()) return status;
            loop = side_.LoopChecked();  // resumed: goes on as Loop says now
        }
        // A stop wins over Loop, and is tested after Hold because it may have been requested
        // during the pause.
        if (state_.StopRequested || cursor.EndsAfter(loop)) return {};
        if (const ReadStatus status = cursor.Wrap(loop); !status.Ok()) return status;
    }
}

void PlaybackEngine::PresentFrame() {
    platform::Image& image = side_.DisplayImage();
    gdi::DeviceContext& canvas = image.Canvas();
    FrameSurface& surface = state_.surface;
    // Skipped while no palette has been made.
    if (surface.palette) gdi::SelectPalette(canvas, surface.palette.get(), false);
    const int width = state_.store.header.width;
    const int height = state_.store.header.height;
    // At the movie's own size the pixels are copied one to one; otherwise the whole frame is
    // scaled to the image component's size, not to the client size compared here.
    if (side_.MovieClientSize() == QSize(width, height)) {
        gdi::BitBlt(canvas, 0, 0, width, height, *surface.memoryDC, 0, 0, gdi::SRCCOPY);
    } else {
        gdi::StretchBlt(canvas, 0, 0, image.width(), image.height(), *surface.memoryDC, 0, 0, width,
                        height, gdi::SRCCOPY);
    }
}

void PlaybackEngine::ShowFrame() {
    PresentFrame();
    side_.DisplayImage().repaint();
}

void PlaybackEngine::WaitFrameDelay(std::uint32_t frameStartTick) {
    for (;;) {
        // Stop (and with it Quit) need not wait out a long delay: the loop ends after
        // this frame's repaint anyway; a pause holds this frame from its repaint on.
        if (state_.StopRequested || review_.Paused()) return;
        // Read anew after every wake-up, so a shorter delay ends the wait early and 0 ends it at
        // once.
        const std::uint16_t delay = state_.Delay;  // a slider may change it meanwhile
        if (delay == 0) return;
        const std::uint32_t now = clock_.GetTickCount();
        // The unsigned subtraction survives the wrap of the tick count: from 0xFFFFFFFB to 5 is 10
        // ms. A tick lying before the start counts by its distance, and negating it as unsigned
        // avoids overflow at the lowest value.
        const auto difference = static_cast<std::int32_t>(now - frameStartTick);
        const std::uint32_t elapsed = difference < 0 ? 0u - static_cast<std::uint32_t>(difference)
                                                     : static_cast<std::uint32_t>(difference);
        if (elapsed >= delay) return;
        // With a start of 1000, a delay of 70 and now at 1030, this waits until tick 1070. A
        // message can end the wait sooner, hence the loop.
        clock_.WaitForMessagesUntilTick(now + (delay - elapsed));
    }
}

void PlaybackEngine::ApplyDisplayPalette() {
    FrameSurface& surface = state_.surface;
    if (!surface.Exists()) return;  // only a running loop has a surface to colour
    review_.PaletteBuilt();
    BuildDisplayPalette(state_.rawPalette, state_.Brightness, state_.Contrast,
                        state_.logicalPalette, state_.colorTable);
    // Device contexts keep a bare pointer to their palette, so those that held the old one are
    // given the new one below; a further context that is given the palette must be added there.
    if (surface.palette) gdi::DeleteObject(std::move(surface.palette));
    surface.palette = gdi::CreatePalette(state_.logicalPalette);
    const gdi::Palette* palette = surface.palette.get();
    gdi::SelectPalette(*surface.memoryDC, palette, false);
    gdi::SelectPalette(side_.ControlPanelDC(), palette, false);
    gdi::SelectPalette(side_.MovieWindowDC(), palette, false);
    gdi::DeviceContext& imageCanvas = side_.DisplayImage().Canvas();
    gdi::SelectPalette(imageCanvas, palette, false);
    gdi::RealizePalette(imageCanvas);
    // The copies look colours up in the section's own table, so without this step a new palette,
    // brightness or contrast would not show in the picture.
    gdi::SetDIBColorTable(*surface.memoryDC, 0, 256, state_.colorTable.data());
}

void PlaybackEngine::UnknownChunk(std::uint16_t type) {
    Failure failure;
    failure.kind = FailureKind::UnknownChunk;
    failure.name = movieName_;
    failure.reason = "unknown chunk type " + std::to_string(type);
    failure.dialogText = UnknownChunkText(type);
    // Tested before the type is marked: the first chunk of a type in a movie gives false, later
    // ones true.
    failure.repeated = unknownChunksMet_.test(type);
    unknownChunksMet_.set(type);
    side_.Report(failure);
}

// PrepareLoop passes true and the teardown in Play passes false, in both cases only while the
// maximum palette box is checked.
void PlaybackEngine::SwitchSystemPaletteUse(bool noStatic) {
    gdi::SetSystemPaletteUse(side_.MovieWindowDC(),
                             noStatic ? gdi::SYSPAL_NOSTATIC : gdi::SYSPAL_STATIC);
}

}  // namespace zarvin
