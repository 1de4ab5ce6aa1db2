// SPDX-License-Identifier: MIT
#include "fuzz_entries.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "display/frame_buffer.h"
#include "display/palette.h"
#include "flic/frame_decoder.h"
#include "flic/movie_store.h"
#include "flic/record_cursor.h"
#include "guarded_frame.h"
#include "script/command_line.h"
#include "script/script_numbers.h"
#include "script/script_source.h"
#include "settings/settings_file.h"

namespace zarvin::fuzzing {

namespace {

using test::GuardedFrame;

// The marker in the columns between a frame's width and its stride.
constexpr std::uint8_t kPadding = 0xA5;

// A file that lives in memory and has a path, so that the code under test opens it
// by name as it opens any file, without touching the disk.
class MemoryFile {
  public:
    MemoryFile() : fd_(::memfd_create("zarvin-fuzz", MFD_CLOEXEC)) {
        if (fd_ >= 0) path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    ~MemoryFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    // Replaces the whole content; false when the file could not be written.
    bool Replace(Input bytes) {
        if (fd_ < 0 || ::ftruncate(fd_, 0) != 0) return false;
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n =
                ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
    const std::string& Path() const { return path_; }

  private:
    int fd_;
    std::string path_;
};

MemoryFile& SharedMemoryFile() {
    static MemoryFile file;
    return file;
}

std::uint64_t HeldBytes(const FrameRecord& record) {
    return test::HeldBy(record).bytes;
}
std::uint64_t HeldBytes(const MovieStore& store, std::uint16_t lastRecord) {
    return test::HeldBy(store, lastRecord).bytes;
}

bool Decodable(const FlicHeader& header) {
    return static_cast<std::size_t>(header.width) * header.height <= kMaxDecodedPixels;
}

// The table is reserved once for the whole run, as in the player.
MovieStore& SharedStore() {
    static MovieStore store;
    return store;
}

// What a load or a playback from file made of a file: rejected, failed with a text, or
// read whole (with or without its ring frame). Both must make the same of any file.
struct Outcome {
    bool opened = false;
    std::string failure;  // the failure's text; empty when every record was read
    RingFrame ring = RingFrame::Present;

    friend bool operator==(const Outcome&, const Outcome&) = default;
    std::string Text() const {
        if (!opened) return "rejected";
        if (!failure.empty()) return "failed: " + failure;
        return ring == RingFrame::Present ? "read" : "read without its ring frame";
    }
};

// What an accepted header promises: within the store's limits and the picture budget.
std::string CheckAccepted(const FlicHeader& header) {
    if (header.frames > kMaxFrames) return "a header beyond the frame limit was accepted";
    if (std::uint32_t{header.width} * header.height > kMaxPicturePixels) {
        return "a picture beyond the budget was accepted";
    }
    return {};
}

// Plays the cursor's movie as a looping playback does, whose Loop box is cleared once
// the movie went back to its start: every record decoded into `view` (when there is
// one) and, from a file, released before the next is read. The order of the records
// taken is checked against the rules written out plainly: 0 to the last played record,
// then from record 1 after the ring frame, or from record 0 when the file has none.
std::string PlayLapAndLoop(RecordCursor& cursor, const FrameBuffer* view, std::uint64_t fileSize,
                           Outcome& outcome) {
    if (const ReadStatus status = cursor.Start(); !status.Ok()) {
        outcome.failure = status.Message();
        return {};
    }
    auto palette = std::make_unique<RawPalette>();
    NoDecodeHooks hooks;
    const std::uint32_t frames = cursor.Header().frames;
    std::vector<std::uint32_t> taken;
    for (;;) {
        const ReadStatus status = cursor.Next(cursor.Laps() == 0);
        const FrameRecord& record = cursor.Record();
        if (!status.Ok()) {
            if (cursor.Laps() > 0) return "the second round failed where the first did not";
            if (HeldBytes(record) != 0) return "a failed read left chunk blocks held";
            outcome.failure = status.Message();
            return {};
        }
        if (cursor.Ended()) break;
        if (taken.size() > 2 * (std::size_t{frames} + 1)) return "the playback does not end";
        taken.push_back(cursor.Index());
        if (cursor.FromFile() && HeldBytes(record) > fileSize) {
            return "a frame holds more bytes than the file";
        }
        if (view != nullptr) DecodeFrame(record, *view, *palette, hooks);
        cursor.ReleaseRecord();
        if (cursor.FromFile() && HeldBytes(record) != 0) return "ReleaseRecord left blocks held";
        if (!cursor.Wrap(cursor.Laps() == 0).Ok()) return "the cursor could not go back";
        if (cursor.Ended()) break;
    }
    outcome.ring = cursor.Ring();
    const bool ring = outcome.ring == RingFrame::Present;
    if (!ring && frames == 0) return "a movie of one record was taken without it";
    std::vector<std::uint32_t> expected;
    const std::uint32_t played = frames + (ring ? 1 : 0);
    for (std::uint32_t i = 0; i < played; ++i) expected.push_back(i);
    if (frames > 0) {
        for (std::uint32_t i = ring ? 1 : 0; i < played; ++i) expected.push_back(i);
    }
    if (taken != expected) return "the records were not taken in playing order";
    return {};
}

// Playback from memory: the whole movie loaded, then played through the record cursor
// over the frame table.
std::string LoadWhole(const std::string& path, std::uint64_t fileSize, Outcome& outcome) {
    MovieStore& store = SharedStore();
    MovieFile file;
    const MovieSize sizeBefore = store.movieSize;
    if (OpenMovie(path, store, file) != OpenResult::Opened) {
        if (file.IsOpen()) return "a rejected file was left open";
        if (store.movieSize.width != sizeBefore.width ||
            store.movieSize.height != sizeBefore.height) {
            return "a rejected file changed the movie size";
        }
        return {};
    }
    outcome.opened = true;
    if (std::string fault = CheckAccepted(store.header); !fault.empty()) return fault;
    if (store.movieSize.width != store.header.width ||
        store.movieSize.height != store.header.height) {
        return "an accepted file did not set the movie size";
    }
    const std::uint16_t frames = store.header.frames;
    const ReadStatus status = ReadMovie(store, file);
    if (file.IsOpen()) return "the file was left open after loading";
    if (!status.Ok()) {
        outcome.failure = status.Message();
        if (store.MovieLoaded) return "a failed load marked the movie loaded";
        if (status.Message().empty()) return "a failed load has no message";
        if (HeldBytes(store, frames) != 0) return "a failed load left chunk blocks held";
        return {};
    }
    if (!store.MovieLoaded) return "a completed load did not mark the movie loaded";
    if (HeldBytes(store, frames) > fileSize) return "the table holds more bytes than the file";
    if (store.ringFrame != RingFrame::Present) {
        if (frames == 0) return "a movie of one record was taken without it";
        if (HeldBytes(store.frameTable[frames]) != 0) return "a dropped ring frame holds blocks";
    }

    std::string fault;
    const std::size_t frameBytes = FrameStride(store.header.width) * store.header.height;
    OwnedFrameBuffer picture;
    const bool decoding = Decodable(store.header);
    if (frameBytes > kMaxFrameBufferBytes) {
        fault = "a picture beyond the frame buffer's limit was accepted";
    } else if (decoding && !picture.Allocate(store.header.width, store.header.height)) {
        fault = "a small frame buffer could not be allocated";
    } else {
        RecordCursor cursor(store);
        Outcome played;
        fault = PlayLapAndLoop(cursor, decoding ? &picture.View() : nullptr, fileSize, played);
        if (fault.empty() && played.ring != store.ringFrame) fault = "the cursor lost the ring";
        if (fault.empty() && !played.failure.empty()) fault = "playing from memory failed";
        if (fault.empty() && decoding) fault = GuardedFrame::PaddingFault(picture.View(), 0);
    }
    outcome.ring = store.ringFrame;
    FreeMovie(store);
    if (store.MovieLoaded) return "FreeMovie left the movie loaded";
    if (HeldBytes(store, frames) != 0) return "FreeMovie left chunk blocks held";
    return fault;
}

// Playback from file: the record cursor over the file, as the player's playback from
// file uses it.
std::string PlayFromFileLike(const std::string& path, std::uint64_t fileSize, Outcome& outcome) {
    MovieStore& store = SharedStore();
    MovieFile file;
    if (OpenMovie(path, store, file) != OpenResult::Opened) return {};
    outcome.opened = true;
    if (std::string fault = CheckAccepted(store.header); !fault.empty()) return fault;
    std::optional<GuardedFrame> frame;
    if (Decodable(store.header)) frame.emplace(store.header.width, store.header.height, 0);
    RecordCursor cursor(file, store.header);
    if (std::string fault =
            PlayLapAndLoop(cursor, frame ? &frame->View() : nullptr, fileSize, outcome);
        !fault.empty()) {
        return fault;
    }
    return frame ? frame->CheckPadding() : std::string();
}

// The integer grammar, written out plainly to check the parser against.
std::optional<std::int32_t> ExpectedInteger(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    bool negative = false;
    unsigned base = 10;
    if (text.front() == '$') {
        base = 16;
        text.remove_prefix(1);
    } else if (text.front() == '+' || text.front() == '-') {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        unsigned digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            return std::nullopt;
        }
        value = std::min<std::uint64_t>(value * base + digit, std::uint64_t{1} << 40);
    }
    const std::uint64_t limit = negative ? 0x80000000u : 0x7FFFFFFFu;
    if (value > limit) return std::nullopt;
    return static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(value)
                                              : static_cast<std::int64_t>(value));
}

// The real grammar without the range test: the number's text without its blanks,
// or nothing when the text is not a number.
std::optional<std::string> RealNumberText(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    const std::string_view number = text;
    const auto digits = [&text] {
        std::size_t n = 0;
        while (n < text.size() && text[n] >= '0' && text[n] <= '9') ++n;
        text.remove_prefix(n);
        return n;
    };
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
    const std::size_t whole = digits();
    if (!text.empty() && text.front() == '.') {
        text.remove_prefix(1);
        if (digits() == 0) return std::nullopt;
    } else if (whole == 0) {
        return std::nullopt;
    }
    if (!text.empty() && (text.front() == 'E' || text.front() == 'e')) {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
        if (digits() == 0) return std::nullopt;
    }
    if (!text.empty()) return std::nullopt;
    return std::string(number);
}

std::string CheckNumbers(std::string_view text) {
    if (ParseScriptInteger(text) != ExpectedInteger(text)) return "integer parse disagrees";

    const std::optional<Real48> real = ParseScriptReal(text);
    const std::optional<std::string> number = RealNumberText(text);
    if (!number) {
        if (real) return "a text outside the real grammar was taken as a number";
    } else {
        const long double expected = std::strtold(number->c_str(), nullptr);
        const long double magnitude = std::fabs(expected);
        const bool nearLimit = magnitude > 1.6999e38L && magnitude < 1.7001e38L;
        if (!nearLimit && (magnitude > 1.7e38L) != !real) return "real range test disagrees";
        if (real && magnitude > 1e-37L && !nearLimit) {
            const long double error = std::fabs(real->ToLongDouble() - expected) / magnitude;
            if (error > 0x1p-39L) return "real value is not the nearest 6-byte real";
        }
    }

    std::optional<std::int32_t> position = 10;
    if (real) {
        std::int32_t tenfold = 0;
        position = real->TenfoldRounded(tenfold) ? std::optional(tenfold) : std::nullopt;
    }
    if (ContrastPositionFromText(text) != position) return "contrast position disagrees";

    const std::string upper = UpperCaseAscii(text);
    if (upper.size() != text.size()) return "upper-casing changed the length";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char want = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        if (upper[i] != want) return "upper-casing changed a byte other than a to z";
    }
    return {};
}

// The control panel and movie window as the runner sees them: sliders limited to
// their ranges, playback that ends at once, and a clock that moves by almost a second
// at every look (starting just before it wraps), so that WAIT ends quickly.
class FakeScriptHost : public ScriptHost {
  public:
    void SetChecked(ScriptCheckBox /*box*/, bool /*checked*/) override { ++calls; }
    void RunClickHandler(ScriptCheckBox /*box*/) override { ++calls; }
    void SetPosition(ScriptSlider slider, std::int32_t position) override {
        ++calls;
        const std::int32_t max = slider == ScriptSlider::Brightness ? 255
                                 : slider == ScriptSlider::Contrast ? 250
                                                                    : 1000;
        positions[static_cast<int>(slider)] = std::clamp(position, 0, max);
    }
    void RunChangeHandler(ScriptSlider /*slider*/) override { ++calls; }
    void SetMovieWindowState(MovieWindowState /*state*/) override { ++calls; }
    void ShowMovieWindow() override { ++calls; }
    bool LoadButtonClick(std::optional<MovieRequest> /*request*/) override {
        ++calls;
        return true;
    }
    void PlayButtonClick() override { ++calls; }
    bool PlayFileButtonClick(std::optional<MovieRequest> /*request*/) override {
        ++calls;
        return true;
    }
    bool MovieLoaded() const override { return false; }
    void Close() override { ++calls; }
    bool ScriptRunning() const override { return running; }
    void SetScriptRunning(bool value) override { running = value; }
    bool ScriptDone() const override { return done; }
    void SetScriptDone(bool value) override { done = value; }
    std::uint32_t GetTickCount() override {
        ++calls;
        return tick += 997;
    }
    void Sleep(std::uint32_t /*milliseconds*/) override { ++calls; }
    bool Interrupted() const override { return false; }
    void Report(const Failure& failure) override {
        ++calls;
        if (failure.kind == FailureKind::ScriptUnreadable) unreadable = true;
    }

    std::uint64_t calls = 0;
    std::int32_t positions[3] = {};
    bool running = false;
    bool done = false;
    bool unreadable = false;
    std::uint32_t tick = 0xFFFFF000u;
};

// Runs the command-line runner to its end; checks that it ends as a completed run
// and that its work stays in proportion to its tokens.
std::string CheckRunner(const std::vector<std::string>& arguments, std::size_t inputSize) {
    FakeScriptHost host;
    RunCommandLine(host, arguments);
    if (host.unreadable) return "the runner failed reading its own script";
    if (!arguments.empty() && (!host.done || host.running)) return "the run did not complete";
    // A token costs a few calls; a WAIT at most 66 looks at the clock of 997 ms each.
    if (host.calls > 200 * (inputSize + 2)) return "the runner did more work than its tokens ask";
    return {};
}

}  // namespace

std::string RunLoadDecode(Input bytes) {
    MemoryFile& file = SharedMemoryFile();
    if (!file.Replace(bytes)) return "cannot prepare the input file";
    Outcome loaded;
    if (std::string fault = LoadWhole(file.Path(), bytes.size(), loaded); !fault.empty()) {
        return "load: " + fault;
    }
    Outcome played;
    if (std::string fault = PlayFromFileLike(file.Path(), bytes.size(), played); !fault.empty()) {
        return "play from file: " + fault;
    }
    // The two readers take the same frames and tolerate the same endings.
    if (!(loaded == played)) return "load " + loaded.Text() + ", play from file " + played.Text();
    return {};
}

std::string RunDecodeChunk(Input bytes) {
    if (bytes.size() < 3) return {};
    constexpr std::uint16_t kTypes[] = {COLOR_256, COLOR_64, DELTA_FLC, DELTA_FLI,
                                        BYTE_RUN,  FLI_COPY, BLACK};
    const std::uint16_t type = kTypes[bytes[0] % std::size(kTypes)];
    const auto width = static_cast<std::uint16_t>(bytes[1] % 67);
    const auto height = static_cast<std::uint16_t>(bytes[2] % 67);
    // The data in a block of their own, so that a read past them is caught.
    const std::size_t size = bytes.size() - 3;
    auto block = std::make_unique<std::uint8_t[]>(size);
    if (size != 0) std::memcpy(block.get(), bytes.data() + 3, size);
    const std::span<const std::uint8_t> data(block.get(), size);

    GuardedFrame frame(width, height, 0, kPadding);
    auto palette = std::make_unique<RawPalette>();
    const FrameBuffer& view = frame.View();
    switch (type) {
        case COLOR_256:
        case COLOR_64:
            DecodeColorChunk(data, *palette, type == COLOR_64);
            break;
        case DELTA_FLC:
            DecodeDeltaFlc(data, view);
            break;
        case DELTA_FLI: {
            DecodeDeltaFli(data, view);
            const std::size_t first = size >= 2 ? (data[0] | (data[1] << 8)) : height;
            for (std::size_t y = 0; y < std::min<std::size_t>(first, height); ++y) {
                for (std::size_t x = 0; x < width; ++x) {
                    if (frame.At(x, y) != 0) return "DELTA_FLI wrote above its first line";
                }
            }
            break;
        }
        case BYTE_RUN:
            DecodeByteRun(data, view);
            break;
        case FLI_COPY:
            DecodeFliCopy(data, view);
            for (std::size_t y = 0; y < height; ++y) {
                for (std::size_t x = 0; x < width; ++x) {
                    const std::size_t at = y * width + x;
                    const std::uint8_t want = at < size ? data[at] : 0;
                    if (frame.At(x, y) != want) return "FLI_COPY pixel differs from its data";
                }
            }
            break;
        default:
            std::memset(view.pixels, 7, view.ByteSize());
            for (std::size_t y = 0; y < height; ++y) {
                std::memset(view.Row(y) + width, kPadding, view.stride - width);
            }
            DecodeBlack(view);
            for (std::size_t i = 0; i < view.ByteSize(); ++i) {
                if (view.pixels[i] != 0) return "BLACK left a byte that is not 0";
            }
            return {};  // BLACK clears the padding too: the whole bitmap becomes 0
    }
    return frame.CheckPadding();
}

std::string RunSettings(Input bytes) {
    const StoredSettings decoded = DecodeSettings(bytes.data(), bytes.size());

    // Every field the bytes hold completely comes back in the encoding, the Loop byte
    // as 0 or 1; every other field keeps its default.
    const auto encoded = EncodeSettings(decoded);
    const auto defaults = EncodeSettings(StoredSettings{});
    constexpr std::size_t kFieldEnds[] = {2, 4, 6, 7, 9, 11};
    std::size_t begin = 0;
    for (const std::size_t end : kFieldEnds) {
        for (std::size_t i = begin; i < end; ++i) {
            std::uint8_t want = defaults[i];
            if (end <= bytes.size()) want = i == 6 ? (bytes[i] != 0 ? 1 : 0) : bytes[i];
            if (encoded[i] != want) return "settings byte " + std::to_string(i) + " differs";
        }
        begin = end;
    }

    MemoryFile& file = SharedMemoryFile();
    if (!file.Replace(bytes)) return "cannot prepare the settings file";
    if (ReadSettings(file.Path()) != decoded) return "ReadSettings differs from DecodeSettings";
    if (!WriteSettings(decoded, file.Path())) return "WriteSettings failed";
    if (ReadSettings(file.Path()) != decoded) return "written settings read back differently";
    return {};
}

std::string RunScript(Input bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (std::string fault = CheckNumbers(text); !fault.empty()) return fault;

    MemoryFile& file = SharedMemoryFile();
    if (!file.Replace(bytes)) return "cannot prepare the script file";
    const int fd = ::open(file.Path().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "cannot open the script file";
    ScriptTokens tokens = ScriptTokens::FromScript(std::make_unique<ScriptFile>(fd, true));
    std::size_t taken = 0;
    for (std::size_t round = 0;; ++round) {
        // Every token but the one at the end of the data uses up at least one byte.
        if (round > bytes.size() + 1) return "the script does not end";
        std::string token;
        if (!tokens.Fetch(token).Ok()) return "reading the script failed";
        std::string value;
        if (!token.empty() && token.front() == '/') value = tokens.NextScriptToken();
        for (const std::string& line : {token, value}) {
            if (line.find_first_of("\r\x1a") != std::string::npos) {
                return "a line holds its end or the end-of-file byte";
            }
            taken += line.size();
            if (std::string fault = CheckNumbers(line); !fault.empty()) return "line: " + fault;
        }
        if (taken > bytes.size()) return "the lines hold more bytes than the script";
        if (!tokens.Advance()) break;
    }
    tokens.Close();

    // The same bytes run as a script, and as arguments split at every zero byte (a
    // first argument beginning with "!" would name a script file, so it is kept from
    // that: the standard input must not be read here).
    if (std::string fault = CheckRunner({"!" + file.Path()}, bytes.size()); !fault.empty()) {
        return "script run: " + fault;
    }
    std::vector<std::string> arguments(1);
    for (const char c : text) {
        if (c == '\0') {
            arguments.emplace_back();
        } else {
            arguments.back() += c;
        }
    }
    if (arguments.front().starts_with('!')) arguments.front() = " " + arguments.front();
    if (std::string fault = CheckRunner(arguments, bytes.size()); !fault.empty()) {
        return "argument run: " + fault;
    }
    return {};
}

}  // namespace zarvin::fuzzing
