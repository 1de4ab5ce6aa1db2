// SPDX-License-Identifier: MIT
// Loading a movie into memory and the two playback loops: from memory and straight
// from the file, with their pacing, looping and stopping, the presentation of each
// frame, and the displayed palette put into effect.
//
// The loops run inside the handler that started them and let the event loop handle
// messages once per frame and while waiting out the frame delay; other handlers act
// on a running loop only through the shared state.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "flic/frame_decoder.h"
#include "flic/key_pictures.h"
#include "flic/movie_store.h"
#include "flic/record_cursor.h"
#include "playback/player_state.h"
#include "playback/window_side.h"
#include "shared/failure.h"
#include "shared/movie_request.h"

namespace zarvin {

inline constexpr const char* kLoadErrorText =
    "There was an error while attempting to load the selected file.";
inline constexpr const char* kPlayFileErrorText = "There was an error while attempting to load ";

// The message shown when a movie's picture cannot be made for playback (too large for
// memory, or empty).
std::string SurfaceErrorText(std::uint16_t width, std::uint16_t height);
// The unknown-chunk prompt.
std::string UnknownChunkText(std::uint16_t type);

// A step through the frames of a paused playback.
enum class FrameStep { Next, Previous, First, Last };

class PlaybackEngine final : public DecodeHooks {
  public:
    PlaybackEngine(PlayerState& state, WindowSide& side) : state_(state), side_(side) {}

    // The three operations hand every failure to the window side (WindowSide::Report).
    // LoadMovie and PlayFromFile open the movie `request` names; without one the
    // open dialog asks (WindowSide::ChooseFileName). They return false when a failure
    // after the movie's header was accepted ended them: a command-line run that
    // started them ends there.
    bool LoadMovie(std::optional<MovieRequest> request = std::nullopt);
    void PlayFromMemory();
    bool PlayFromFile(std::optional<MovieRequest> request = std::nullopt);
    void StopButtonClick() { state_.StopRequested = true; }

    // Review mode. While a loop runs, TogglePause pauses it after the frame on the
    // screen (the movie window's caption then shows the frame number) or resumes it
    // with the next frame, a full frame delay later. While paused the loop sleeps
    // until a message comes and keeps handling them all; Step shows another frame,
    // exactly the picture a playback shows for it. Both do nothing at other times.
    void TogglePause();
    void Step(FrameStep step);
    bool Paused() const { return paused_; }

    // Frees the movie held in memory and empties the movie window's caption.
    void FreeMovie();

    // DecodeHooks
    void ApplyDisplayPalette() override;
    void UnknownChunk(std::uint16_t type) override;

    // Switches the system palette use on the movie window's device context.
    void SwitchSystemPaletteUse(bool noStatic);

  private:
    enum class Operation { Load, PlayFile };

    // The steps LoadMovie and PlayFromFile share up to the movie window: the request
    // (from the open dialog when none is given), the movie held before freed, the
    // header read; on acceptance the movie window sized, captioned and given a new
    // image. False when the dialog was cancelled or the file rejected (reported).
    bool OpenRequestedMovie(std::optional<MovieRequest> request, MovieFile& file,
                            Operation operation);
    // A rejected file, in the words of the operation that met it.
    Failure Rejection(const std::string& reason, Operation operation) const;
    // A failed read: a frame beyond the store's limit rejects the file; any other
    // failure is a read failure.
    Failure ReadFailure(const ReadStatus& status, Operation operation) const;
    // Hands the failure on; false when it ends the operation's caller's run.
    bool Report(const Failure& failure);
    // Playback steps from ResetDisplayPalette to the delay; false when the frame
    // surface could not be created.
    bool PrepareLoop();
    Failure PictureRefusal() const;
    // Plays the records the cursor gives, from the one after its place on.
    ReadStatus FrameLoop(RecordCursor& cursor);
    // Takes the cursor's next record (with `loop`, a file that ends before its ring
    // frame goes on with record 0) and decodes it into the frame buffer; the cursor is
    // Ended() when the movie has no further record.
    ReadStatus DecodeNext(RecordCursor& cursor, bool loop);
    // Holds the loop while paused: steps, sleeps, handles messages. The cursor stays
    // at the record on the screen; the loop goes on after it once resumed.
    ReadStatus HoldPause(RecordCursor& cursor);
    // Decodes the record a step asks for into the frame buffer and puts the cursor
    // there; `changed` stays false when the step leaves the picture as it is.
    ReadStatus ApplyStep(FrameStep step, RecordCursor& cursor, bool& changed);
    // The picture after record `target` made again from record 0, from the nearest
    // key picture (a movie in memory) or by reading the file again from its first
    // frame; the cursor is left at `target`.
    ReadStatus Rebuild(RecordCursor& cursor, std::uint32_t target);
    // The frame number the caption shows for record `record`: the ring frame shows the
    // first picture again.
    std::uint32_t FrameNumber(std::uint32_t record) const;
    void PresentFrame();
    void WaitFrameDelay(std::uint32_t frameStartTick);
    void EnablePlaybackButtons(bool playing, bool fromFile);

    PlayerState& state_;
    WindowSide& side_;
    // The file of the movie opened last, as failures name it.
    std::string movieName_;
    // That movie's name as its request gave it: its caption and the play-from-file
    // message show it.
    std::string shownName_;
    // The unknown chunk types this movie has already met.
    std::bitset<65536> unknownChunksMet_;

    bool paused_ = false;
    // Counts the rebuilds of the displayed palette, so that a paused loop knows when
    // to show its picture again.
    std::uint32_t paletteBuilds_ = 0;
    // Steps asked for while paused and not yet shown; keys beyond these are dropped.
    std::array<FrameStep, 8> steps_{};
    std::size_t stepCount_ = 0;
    // Of the movie playing from memory.
    KeyPictures keyPictures_;
};

}  // namespace zarvin
