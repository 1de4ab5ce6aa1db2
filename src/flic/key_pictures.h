// SPDX-License-Identifier: MIT
// Key pictures: copies of the picture and the raw palette that a movie held in memory
// has after every Nth record, so that a paused playback can show the picture after
// any record again without decoding from record 0. Going back to record R starts from
// the nearest key picture at or before R and decodes the records after it.
//
// A key picture is the state after decoding records 0 to R in order from a cleared
// picture and a black palette, which is where every playback starts (and what the
// exporter writes for record R). Only records decoded on that straight path are kept;
// the records of a second lap follow the ring frame instead, so they are not offered.
//
// Memory: the pictures of one movie take at most kKeyPictureBudget bytes together
// (the spacing widens for large or long movies), plus the one at record 0. A picture
// that cannot be allocated is not kept; nothing fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "display/frame_buffer.h"
#include "display/palette.h"
#include "flic/frame_decoder.h"
#include "flic/movie_store.h"
#include "flic/record_cursor.h"

namespace zarvin {

inline constexpr std::size_t kKeyPictureBudget = std::size_t{16} << 20;
// The closest spacing: below it a step back decodes so few records that copying the
// pictures while playing would cost more than it saves.
inline constexpr std::uint32_t kMinKeySpacing = 16;

class KeyPictures {
  public:
    // Forgets every picture; the next ones are for a movie of `records` records whose
    // frame buffer is `frame`'s size.
    void Reset(std::uint32_t records, const FrameBuffer& frame);
    // Frees every picture.
    void Clear();

    std::uint32_t Spacing() const { return spacing_; }
    std::size_t HeldBytes() const;

    // The state after record `record`, reached on the straight path from record 0:
    // kept when the record falls on the spacing and is not kept already.
    void Offer(std::uint32_t record, const FrameBuffer& frame, const RawPalette& palette);

    // Copies the nearest kept picture at or before `record` into `frame` and
    // `palette` and returns its record; -1 when none is kept.
    std::int64_t Restore(std::uint32_t record, const FrameBuffer& frame, RawPalette& palette) const;

  private:
    struct Key {
        std::unique_ptr<std::uint8_t[]> pixels;
        RawPalette palette{};
    };
    std::vector<Key> keys_;  // keys_[i]: after record i * spacing_
    std::uint32_t spacing_ = kMinKeySpacing;
    std::size_t pixelBytes_ = 0;
};

// Stepping back: makes in `frame` and `palette` the state after record `target` again,
// as decoding records 0 to `target` in order from a cleared picture and a black palette
// leaves it, and leaves `cursor` at `target` (Index()). Over a movie in memory it starts
// from the nearest key picture at or before `target` and offers `keys` the pictures it
// passes; from a file, which keeps none, it reads the records again from the first frame,
// one at a time. `hooks` hears of the chunks as in playback. A failed read is returned
// as the cursor gave it; the picture then holds the records before it.
ReadStatus RebuildPicture(RecordCursor& cursor, std::uint32_t target, KeyPictures& keys,
                          const FrameBuffer& frame, RawPalette& palette, DecodeHooks& hooks);

}  // namespace zarvin
