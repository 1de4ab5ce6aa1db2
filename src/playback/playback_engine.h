// SPDX-License-Identifier: MIT
// Loading a movie into memory and the two playback loops: from memory and straight
// from the file, with their pacing, looping and stopping, the presentation of each
// frame, and the displayed palette put into effect. A paused loop is held by review
// mode (playback/review_mode.h).
//
// The loops run inside the handler that started them and let the event loop handle
// messages once per frame and while waiting out the frame delay; other handlers act
// on a running loop only through the shared state.
#pragma once

#include <bitset>
#include <cstdint>
#include <optional>
#include <string>

#include "flic/frame_decoder.h"
#include "flic/movie_store.h"
#include "flic/record_cursor.h"
#include "playback/playback_clock.h"
#include "playback/player_state.h"
#include "playback/review_mode.h"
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

class PlaybackEngine final : public ReviewedPlayback {
  public:
    // `clock` paces the frames and runs the event loop while a loop runs.
    PlaybackEngine(PlayerState& state, WindowSide& side, PlaybackClock& clock)
        : state_(state), side_(side), clock_(clock), review_(state, side, clock) {}

    // The three operations hand every failure to the window side (WindowSide::Report).
    // LoadMovie and PlayFromFile open the movie `request` names; without one the
    // open dialog asks (WindowSide::ChooseFileName). They return false when a failure
    // after the movie's header was accepted ended them: a command-line run that
    // started them ends there.
    bool LoadMovie(std::optional<MovieRequest> request = std::nullopt);
    void PlayFromMemory();
    bool PlayFromFile(std::optional<MovieRequest> request = std::nullopt);
    void StopButtonClick() { state_.StopRequested = true; }

    // Review mode (playback/review_mode.h).
    void TogglePause() { review_.TogglePause(); }
    void Step(FrameStep step) { review_.Step(step); }
    bool Paused() const { return review_.Paused(); }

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
    // Either playback over `cursor`, from the buttons' state and the frame surface to
    // their teardown: the failure that ended it, reported by the caller once the
    // teardown has run, as the player always has.
    std::optional<Failure> Play(RecordCursor& cursor);
    // Plays the records the cursor gives, from the one after its place on.
    ReadStatus FrameLoop(RecordCursor& cursor);
    // ReviewedPlayback: takes the cursor's next record (with `loop`, a file that ends
    // before its ring frame goes on with record 0) and decodes it into the frame
    // buffer; the cursor is Ended() when the movie has no further record.
    ReadStatus DecodeNext(RecordCursor& cursor, bool loop) override;
    void ShowFrame() override;
    void PresentFrame();
    void WaitFrameDelay(std::uint32_t frameStartTick);
    void EnablePlaybackButtons(bool playing, bool fromFile);

    PlayerState& state_;
    WindowSide& side_;
    PlaybackClock& clock_;
    // The file of the movie opened last, as failures name it.
    std::string movieName_;
    // That movie's name as its request gave it: its caption and the play-from-file
    // message show it.
    std::string shownName_;
    // The unknown chunk types this movie has already met.
    std::bitset<65536> unknownChunksMet_;

    ReviewMode review_;
};

}  // namespace zarvin
