#include "playback/playback_engine.h"

#include <cstdlib>
#include <utility>

#include "platform/dialogs.h"

namespace zarvin {

namespace {

using platform::DialogButton;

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

std::string PlaybackEngine::TakeOpenPath() {
    std::string path =
        state_.PendingOpenPath.empty() ? state_.PendingFileName : std::move(state_.PendingOpenPath);
    state_.PendingOpenPath.clear();
    return path;
}

void PlaybackEngine::FreeMovie() {
    if (!state_.store.MovieLoaded) return;
    side_.SetMovieCaption("");
    zarvin::FreeMovie(state_.store);
}

void PlaybackEngine::LoadMovie() {
    if (!side_.ChooseFileName()) return;
    FreeMovie();
    side_.EnableButton(PanelButton::Play, false);
    if (state_.PendingFileName.empty()) state_.PendingFileName = side_.DialogFileName();

    MovieFile file;
    if (OpenMovie(TakeOpenPath(), state_.store, file) != OpenResult::Opened) {
        if (!state_.ScriptRunning) platform::MessageDlgError(kLoadErrorText, {DialogButton::Abort});
        state_.PendingFileName.clear();
        return;
    }
    side_.SizeMovieWindow(state_.store.movieSize.width, state_.store.movieSize.height);
    side_.SetMovieCaption(state_.PendingFileName);
    side_.ReplaceMovieImage();

    ReadStatus status;
    {
        const BusyCursor busy;
        status = ReadMovie(state_.store, file);
    }
    state_.PendingFileName.clear();
    if (status.error == ReadError::TooManyChunks) {
        // A frame beyond the store's limit: refused like a file that is no movie.
        if (!state_.ScriptRunning) platform::MessageDlgError(kLoadErrorText, {DialogButton::Abort});
        return;
    }
    if (!status.Ok()) throw ReadFailureError(status);
    side_.EnableButton(PanelButton::Play, true);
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
    if (side_.SpeedBarPosition() == 1000) {
        state_.Delay = static_cast<std::uint16_t>(state_.store.header.speed);
    }
    return true;
}

void PlaybackEngine::RefuseSurface() {
    if (state_.ScriptRunning) return;
    platform::MessageDlgError(
        SurfaceErrorText(state_.store.header.width, state_.store.header.height),
        {DialogButton::Ok});
}

void PlaybackEngine::PlayFromMemory() {
    if (!state_.store.MovieLoaded) return;
    state_.Playing = true;
    EnablePlaybackButtons(true, false);
    side_.FocusMovieWindow();

    const auto teardown = [this](bool loopRan) {
        if (loopRan && side_.MaxPalChecked()) SwitchSystemPaletteUse(false);
        ReleaseFrameSurface(state_.surface);
        EnablePlaybackButtons(false, false);
        state_.StopRequested = false;
        state_.Playing = false;
    };
    if (!PrepareLoop()) {
        teardown(false);
        RefuseSurface();
        return;
    }
    try {
        FrameLoop(nullptr);
    } catch (...) {
        teardown(true);
        throw;
    }
    teardown(true);
}

void PlaybackEngine::PlayFromFile() {
    if (!side_.ChooseFileName()) return;
    FreeMovie();
    side_.EnableButton(PanelButton::Play, false);
    if (state_.PendingFileName.empty()) state_.PendingFileName = side_.DialogFileName();

    MovieFile file;
    FlicHeader& header = state_.store.header;
    if (OpenMovie(TakeOpenPath(), state_.store, file) != OpenResult::Opened) {
        if (!state_.ScriptRunning) {
            platform::MessageDlgError(kPlayFileErrorText + state_.PendingFileName + ".",
                                      {DialogButton::Abort});
        }
        state_.PendingFileName.clear();
        return;
    }
    side_.SizeMovieWindow(state_.store.movieSize.width, state_.store.movieSize.height);
    side_.SetMovieCaption(state_.PendingFileName);
    side_.ReplaceMovieImage();
    state_.store.ringFrame = RingFrame::Present;  // until the file is found to end before it
    if (const ReadStatus status = SeekFirstFrame(file, header); !status.Ok()) {
        file.Close();
        state_.PendingFileName.clear();
        throw ReadFailureError(status);
    }

    state_.Playing = true;
    EnablePlaybackButtons(true, true);
    side_.FocusMovieWindow();

    const auto teardown = [this, &file](bool loopRan) {
        file.Close();
        if (loopRan && side_.MaxPalChecked()) SwitchSystemPaletteUse(false);
        ReleaseFrameSurface(state_.surface);
        EnablePlaybackButtons(false, true);
        state_.StopRequested = false;
        state_.Playing = false;
        state_.PendingFileName.clear();
    };
    if (!PrepareLoop()) {
        teardown(false);
        RefuseSurface();
        return;
    }
    try {
        FrameLoop(&file);
    } catch (...) {
        teardown(true);
        throw;
    }
    teardown(true);
}

bool PlaybackEngine::ReadRecordFromFile(MovieFile& file, std::uint16_t& index) {
    MovieStore& store = state_.store;
    if (index == 1) store.header.oframe2 = static_cast<std::uint32_t>(file.Position());
    FrameRecord& record = store.frameTable[index];
    RingFrame ring = RingFrame::Present;
    if (const ReadStatus status = ReadRecord(file, store.header, index, record, ring);
        !status.Ok()) {
        ReleaseFrameChunks(record);
        throw ReadFailureError(status);
    }
    if (ring == RingFrame::Present) return true;
    // The file ends before its ring frame: the last frame has been shown. From here on
    // the movie plays without it, as a loaded one does.
    store.ringFrame = ring;
    if (!side_.LoopChecked()) return false;
    if (const ReadStatus status = file.Seek(store.header.oframe1); !status.Ok()) {
        throw ReadFailureError(status);
    }
    index = 0;
    return ReadRecordFromFile(file, index);
}

void PlaybackEngine::FrameLoop(MovieFile* file) {
    MovieStore& store = state_.store;
    FlicHeader& header = store.header;
    std::uint16_t index = 0;
    bool movieEnded = false;  // the last pass of a playback without Loop
    for (;;) {
        const std::uint32_t frameStartTick = platform::GetTickCount();
        if (file != nullptr && !ReadRecordFromFile(*file, index)) break;
        FrameRecord& record = store.frameTable[index];
        DecodeFrame(record, state_.surface.frameBuffer, state_.rawPalette, *this);
        if (file != nullptr) ReleaseFrameChunks(record);

        platform::ProcessMessages();

        const unsigned next = static_cast<unsigned>(index) + 1u;
        if (next == store.PlayedRecords()) {
            // A movie of its ring frame alone has no frame 1 to loop back to: it
            // plays its single record once, whatever Loop says. A movie without its
            // ring frame goes on with record 0 in place of the ring frame and record 1.
            if (side_.LoopChecked() && header.frames > 0) {
                const bool ring = store.ringFrame == RingFrame::Present;
                index = ring ? 1 : 0;
                if (file != nullptr) {
                    if (const ReadStatus status =
                            file->Seek(ring ? header.oframe2 : header.oframe1);
                        !status.Ok()) {
                        throw ReadFailureError(status);
                    }
                }
            } else {
                movieEnded = true;
            }
        } else {
            index = static_cast<std::uint16_t>(next);
        }

        PresentFrame();
        WaitFrameDelay(frameStartTick);
        side_.DisplayImage().repaint();
        if (movieEnded || state_.StopRequested) break;
    }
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
        // this frame's repaint anyway.
        if (state_.StopRequested) return;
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

bool PlaybackEngine::ContinueAfterUnknownChunk(std::uint16_t type) {
    const DialogButton answer = platform::MessageDlgError(
        UnknownChunkText(type), {DialogButton::Abort, DialogButton::Ignore});
    if (answer == DialogButton::Abort) {
        // Ends at once: no closing step runs, the settings are not written.
        std::_Exit(0);
    }
    return true;
}

void PlaybackEngine::SwitchSystemPaletteUse(bool noStatic) {
    gdi::SetSystemPaletteUse(side_.MovieWindowDC(),
                             noStatic ? gdi::SYSPAL_NOSTATIC : gdi::SYSPAL_STATIC);
}

}  // namespace zarvin
