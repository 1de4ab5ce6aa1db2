// SPDX-License-Identifier: MIT
#include "flic/key_pictures.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace zarvin {

// Works out the spacing from the budget. If 100 pictures fit and there are 4001 records, spacing
// is (4001 + 99) / 100 = 41 and there are 4001 / 41 + 1 = 98 slots, for records 0, 41, ... 3977.
void KeyPictures::Reset(std::uint32_t records, const FrameBuffer& frame) {
    Clear();
    pixelBytes_ = frame.ByteSize();
    const std::size_t pictureBytes = pixelBytes_ + sizeof(RawPalette);
    // At least 1, since a picture larger than the budget would give 0 and the next division would
    // fail.
    const std::size_t fitting = std::max<std::size_t>(1, kKeyPictureBudget / pictureBytes);
    // Enough spacing that the pictures after record 0 stay within the budget.
    const std::size_t spacing = (std::size_t{records} + fitting - 1) / fitting;
    spacing_ = static_cast<std::uint32_t>(std::max<std::size_t>(spacing, kMinKeySpacing));
    // Slots start without pixels; Offer allocates them one by one.
    keys_.resize(records / spacing_ + 1);
}

// With no slots left, Offer and Restore both return early until the next Reset.
void KeyPictures::Clear() {
    keys_.clear();
    keys_.shrink_to_fit();
    pixelBytes_ = 0;
}

std::size_t KeyPictures::HeldBytes() const {
    std::size_t bytes = 0;
    for (const Key& key : keys_) {
        if (key.pixels) bytes += pixelBytes_ + sizeof(RawPalette);
    }
    return bytes;
}

void KeyPictures::Offer(std::uint32_t record, const FrameBuffer& frame, const RawPalette& palette) {
    if (record % spacing_ != 0) return;
    const std::size_t slot = record / spacing_;
    // The size check keeps both memcpy calls within the buffers; a filled slot already holds this
    // record's state.
    if (slot >= keys_.size() || keys_[slot].pixels || frame.ByteSize() != pixelBytes_) return;
    Key& key = keys_[slot];
    key.pixels.reset(new (std::nothrow) std::uint8_t[pixelBytes_]);
    // The slot stays empty, so Restore falls back to an earlier one and a later Offer can try
    // again.
    if (!key.pixels) return;
    std::memcpy(key.pixels.get(), frame.pixels, pixelBytes_);
    key.palette = palette;
}

std::int64_t KeyPictures::Restore(std::uint32_t record, const FrameBuffer& frame,
                                  RawPalette& palette) const {
    if (keys_.empty() || frame.ByteSize() != pixelBytes_) return -1;
    for (std::size_t slot = std::min<std::size_t>(record / spacing_, keys_.size() - 1);; --slot) {
        const Key& key = keys_[slot];
        if (key.pixels) {
            std::memcpy(frame.pixels, key.pixels.get(), pixelBytes_);
            palette = key.palette;
            return static_cast<std::int64_t>(slot) * spacing_;
        }
        // Tested before the decrement, because an unsigned slot would wrap below 0.
        if (slot == 0) return -1;
    }
}

ReadStatus RebuildPicture(RecordCursor& cursor, std::uint32_t target, KeyPictures& keys,
                          const FrameBuffer& frame, RawPalette& palette, DecodeHooks& hooks) {
    if (ReadStatus status = cursor.Restart(); !status.Ok()) return status;
    const std::int64_t kept = cursor.FromFile() ? -1 : keys.Restore(target, frame, palette);
    if (kept < 0) {
        std::memset(frame.pixels, 0, frame.ByteSize());
        palette = RawPalette{};
    }
    // The records the key picture holds are passed over (in memory, without reading).
    for (std::int64_t record = 0; record <= kept; ++record) {
        if (ReadStatus status = cursor.Next(); !status.Ok()) return status;
    }
    // With target 40 and kept 32, the loop above steps over records 0 to 32 and this one decodes
    // 33 to 40; with kept -1 it starts at record 0.
    for (auto record = static_cast<std::uint32_t>(kept + 1); record <= target; ++record) {
        if (ReadStatus status = cursor.Next(); !status.Ok() || cursor.Ended()) return status;
        DecodeFrame(cursor.Record(), frame, palette, hooks);
        if (cursor.FromFile()) {
            cursor.ReleaseRecord();  // one frame's chunks at a time
        } else {
            keys.Offer(record, frame, palette);
        }
    }
    return {};
}

}  // namespace zarvin
