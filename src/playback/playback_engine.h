// Loading a movie into memory and the two playback loops: from memory and straight
// from the file, with their pacing, looping and stopping, the presentation of each
// frame, and the displayed palette put into effect.
//
// The loops run inside the handler that started them and let the event loop handle
// messages once per frame and while waiting out the frame delay; other handlers act
// on a running loop only through the shared state.
#pragma once

#include <cstdint>
#include <string>

#include "flic/frame_decoder.h"
#include "flic/movie_store.h"
#include "platform/application.h"
#include "playback/player_state.h"
#include "playback/window_side.h"

namespace zarvin {

// A failure while reading a movie after its header was accepted.
class ReadFailureError : public platform::Failure {
  public:
    explicit ReadFailureError(const ReadStatus& status) : platform::Failure(status.Message()) {}
};

inline constexpr const char* kLoadErrorText =
    "There was an error while attempting to load the selected file.";
inline constexpr const char* kPlayFileErrorText = "There was an error while attempting to load ";

// The message shown when a movie's picture cannot be made for playback (too large for
// memory, or empty).
std::string SurfaceErrorText(std::uint16_t width, std::uint16_t height);
// The unknown-chunk prompt.
std::string UnknownChunkText(std::uint16_t type);

class PlaybackEngine final : public DecodeHooks {
  public:
    PlaybackEngine(PlayerState& state, WindowSide& side) : state_(state), side_(side) {}

    // Reads the pending or chosen file into the frame table.
    void LoadMovie();
    void PlayFromMemory();
    void PlayFromFile();
    void StopButtonClick() { state_.StopRequested = true; }

    // Frees the movie held in memory and empties the movie window's caption.
    void FreeMovie();

    // DecodeHooks
    void ApplyDisplayPalette() override;
    bool ContinueAfterUnknownChunk(std::uint16_t type) override;

    // Switches the system palette use on the movie window's device context.
    void SwitchSystemPaletteUse(bool noStatic);

  private:
    // The file to open for PendingFileName (its PendingOpenPath, which this clears).
    std::string TakeOpenPath();
    // Playback steps from ResetDisplayPalette to the delay; false when the frame
    // surface could not be created.
    bool PrepareLoop();
    void FrameLoop(MovieFile* file);
    // Play from file: reads record `index` into its record. A file that ends before
    // its ring frame goes on with record 0 (`index` becomes 0) when Loop is checked;
    // false when the movie has ended instead.
    bool ReadRecordFromFile(MovieFile& file, std::uint16_t& index);
    void PresentFrame();
    void WaitFrameDelay(std::uint32_t frameStartTick);
    void EnablePlaybackButtons(bool playing, bool fromFile);
    void RefuseSurface();

    PlayerState& state_;
    WindowSide& side_;
};

}  // namespace zarvin
