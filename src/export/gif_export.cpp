// SPDX-License-Identifier: MIT
#include "gif_export.h"

#include <gif_lib.h>

#include <array>
#include <cstring>
#include <string>

namespace zarvin::exporter {

namespace {

// Pixels that stay inside a changed area are written as a free index only when they
// are at least this share (in 1/16) of it: a few scattered ones break the runs of
// the pixels around them more than they save.
constexpr std::size_t kTransparentShare16 = 2;

// Overwrites a table that must already have 256 entries, which lets one local table serve every
// frame that needs its own.
void FillMap(ColorMapObject& map, const ColorTable& colors) {
    for (std::size_t i = 0; i < 256; ++i) {
        map.Colors[i] = GifColorType{colors[i].rgbRed, colors[i].rgbGreen, colors[i].rgbBlue};
    }
}

}  // namespace

GifEncoder::GifEncoder(OutputStream& out) : out_(out) {}

GifEncoder::~GifEncoder() {
    // Finish clears gif_, so it is set here only when the file was never finished.
    if (gif_ != nullptr) {
        // An unfinished file: what giflib still writes goes nowhere.
        written_.failure = ExportFailure::Output;
        int error = 0;
        EGifCloseFile(gif_, &error);
    }
    // giflib copies the tables it is given, so these two still belong to the encoder. Null is
    // accepted, which covers a Begin that stopped early.
    GifFreeMapObject(globalMap_);
    GifFreeMapObject(localMap_);
}

// giflib's output callback; UserData is the encoder that Begin passed to EGifOpen. Returning 0
// reports a failed write, and after the first failure nothing more reaches the stream, so written_
// keeps the original cause.
int GifEncoder::Write(GifFileType* gif, const std::uint8_t* bytes, int count) {
    auto* self = static_cast<GifEncoder*>(gif->UserData);
    if (!self->written_.Ok()) return 0;
    self->written_ = self->out_.Append(bytes, static_cast<std::size_t>(count));
    return self->written_.Ok() ? count : 0;
}

ExportResult GifEncoder::GifFailure(int error) {
    // A failed stream write is the cause of the giflib error that follows it, so it is reported
    // instead of giflib's more general text.
    if (!written_.Ok()) return written_;
    ExportResult result;
    result.failure = ExportFailure::Output;
    result.path = out_.Name();
    const char* text = GifErrorString(error);
    result.detail = std::string("the GIF encoder (giflib) failed: ") + (text ? text : "?");
    return result;
}

// Prepares memory and the giflib handle but writes no header yet: the screen descriptor needs the
// global palette, which arrives with the first Frame.
ExportResult GifEncoder::Begin(const AnimationHeader& header) {
    header_ = header;
    if (!tracker_.Allocate(header.width, header.height)) {
        ExportResult result;
        result.failure = ExportFailure::NoMemory;
        result.detail = "a copy of the picture";
        return result;
    }
    globalMap_ = GifMakeMapObject(256, nullptr);
    localMap_ = GifMakeMapObject(256, nullptr);
    int error = 0;
    gif_ = EGifOpen(this, &GifEncoder::Write, &error);
    if (gif_ == nullptr || globalMap_ == nullptr || localMap_ == nullptr) {
        // Only EGifOpen supplies an error code; a table that could not be made means memory ran
        // out.
        return GifFailure(gif_ == nullptr ? error : E_GIF_ERR_NOT_ENOUGH_MEM);
    }
    // Selects GIF89a, which the extension blocks require. It must come before the screen
    // descriptor, since the version is written with it.
    EGifSetGifVersion(gif_, true);
    return {};
}

// Must run before the picture is remembered, as it compares with the previous one. A first pass
// copies the indices and counts the staying pixels; a second replaces those with the free index if
// that is worthwhile.
int GifEncoder::TakeArea(const FrameBuffer& picture, const ColorTable& colors, const Area& area) {
    const std::size_t width = area.width;
    pixels_.resize(width * area.height);
    std::uint8_t* out = pixels_.data();
    if (!tracker_.Remembered()) {
        for (std::size_t y = 0; y < area.height; ++y)
            std::memcpy(out + y * width, picture.Row(area.y + y) + area.x, width);
        // With no earlier picture there is nothing beneath to show through, so all pixels are
        // written as they are.
        return -1;
    }
    // Which pixels stay (the same colour as before) and which indices the others use.
    std::array<std::uint32_t, 256> now{}, before{};
    const ColorTable& previous = tracker_.PreviousColors();
    for (std::size_t i = 0; i < 256; ++i) {
        now[i] = PackedColor(colors[i]);
        before[i] = PackedColor(previous[i]);
    }
    std::array<bool, 256> used{};
    std::size_t staying = 0;
    for (std::size_t y = 0; y < area.height; ++y) {
        const std::uint8_t* row = picture.Row(area.y + y) + area.x;
        const std::uint8_t* old = tracker_.PreviousRow(area.y + y) + area.x;
        std::uint8_t* line = out + y * width;
        for (std::size_t x = 0; x < width; ++x) {
            const std::uint8_t index = row[x];
            line[x] = index;
            if (now[index] == before[old[x]]) {
                ++staying;
            } else {
                // Only changed pixels reserve their index. One used solely by staying pixels still
                // counts as free, because those pixels are all rewritten.
                used[index] = true;
            }
        }
    }
    // In an area of 100 pixels, 12 staying ones give 192 < 200 and are written plainly; 13 give
    // 208 and go on to the search for a free index.
    if (staying * 16 < kTransparentShare16 * pixels_.size()) return -1;
    int free = -1;
    for (int i = 0; i < 256 && free < 0; ++i) {
        if (!used[static_cast<std::size_t>(i)]) free = i;
    }
    // The changed pixels need all 256 indices; pixels_ already holds the plain copy from the first
    // pass, so it can be used as it is.
    if (free < 0) return -1;
    for (std::size_t y = 0; y < area.height; ++y) {
        const std::uint8_t* row = picture.Row(area.y + y) + area.x;
        const std::uint8_t* old = tracker_.PreviousRow(area.y + y) + area.x;
        std::uint8_t* line = out + y * width;
        for (std::size_t x = 0; x < width; ++x) {
            if (now[row[x]] == before[old[x]]) line[x] = static_cast<std::uint8_t>(free);
        }
    }
    return free;
}

ExportResult GifEncoder::Frame(const FrameBuffer& picture, const ColorTable& colors) {
    if (index_ == 0) {
        global_ = colors;
        FillMap(*globalMap_, colors);
        if (EGifPutScreenDesc(gif_, header_.width, header_.height, 8, 0, globalMap_) != GIF_OK)
            return GifFailure(gif_->Error);
        // A file without this block plays once, so a single play needs none.
        if (header_.plays != 1) {
            // The NETSCAPE2.0 block counts the repeats after the first play; 0 is forever.
            const std::uint32_t repeats = header_.plays == 0 ? 0 : header_.plays - 1;
            // The leading 1 identifies the loop sub-block, and the count follows low byte first: 3
            // plays give 2 repeats, stored as 1, 2, 0.
            const std::uint8_t count[3] = {1, static_cast<std::uint8_t>(repeats & 0xFF),
                                           static_cast<std::uint8_t>(repeats >> 8)};
            if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
                EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0") != GIF_OK ||
                EGifPutExtensionBlock(gif_, sizeof count, count) != GIF_OK ||
                EGifPutExtensionTrailer(gif_) != GIF_OK) {
                return GifFailure(gif_->Error);
            }
        }
    }
    Area area = tracker_.Changes(picture, colors);
    int transparent = -1;
    if (area.Empty()) {
        // Nothing changed: one pixel that shows what lies beneath keeps the frame.
        area = Area{0, 0, 1, 1};
        pixels_.assign(1, 0);
        // The single pixel has index 0, and declaring 0 transparent makes its colour irrelevant.
        transparent = 0;
    } else {
        transparent = TakeArea(picture, colors, area);
    }

    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = GifFrameDelay(header_.delay, index_);
    control.TransparentColor = transparent < 0 ? NO_TRANSPARENT_COLOR : transparent;
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    ColorMapObject* map = nullptr;
    // The comparison is with the first frame's palette, not the previous frame's, because a frame
    // without a local table falls back to the global one.
    if (!SameColors(colors, global_)) {
        FillMap(*localMap_, colors);
        map = localMap_;
    }
    if (map == nullptr && gif_->Image.ColorMap != nullptr) {
        // giflib keeps a copy of the last local table and, when a frame without one
        // follows, forgets it without freeing it: free it here first.
        GifFreeMapObject(gif_->Image.ColorMap);
        gif_->Image.ColorMap = nullptr;
    }
    // The graphics control extension applies to the image after it, so it has to be written first.
    // The whole area then goes out as one line, which giflib accepts because it counts the
    // remaining pixels rather than rows.
    if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, sizeof extension, extension) != GIF_OK ||
        EGifPutImageDesc(gif_, area.x, area.y, area.width, area.height, false, map) != GIF_OK ||
        EGifPutLine(gif_, pixels_.data(), static_cast<int>(pixels_.size())) != GIF_OK) {
        return GifFailure(gif_->Error);
    }
    // Remembers the full picture, not pixels_, whose staying pixels may carry the transparent
    // index. The next frame is compared with what is really shown.
    tracker_.Remember(picture, colors);
    ++index_;
    return written_;
}

ExportResult GifEncoder::Finish() {
    int error = 0;
    GifFileType* gif = gif_;
    // Closing releases the handle, so gif_ is cleared first to keep the destructor from closing it
    // again.
    gif_ = nullptr;
    // The error comes through the local variable because the handle can no longer be read. Closing
    // also writes the GIF trailer, so a stream failure can still appear here.
    if (EGifCloseFile(gif, &error) != GIF_OK) return GifFailure(error);
    return written_;
}

}  // namespace zarvin::exporter
