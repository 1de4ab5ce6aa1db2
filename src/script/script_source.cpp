// SPDX-License-Identifier: MIT
#include "script/script_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "script/file_name_case.h"

namespace zarvin {

namespace {

// This byte ends the data for AtEnd at the start of a line and for ReadLine within one; both then
// drop whatever is still buffered after it.
constexpr char kEndOfFileByte = 26;
constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
// The last position a script line can have before the end of the file is reached.
constexpr std::uint16_t kLastScriptLinePosition = kScriptEndBound - 1;
// One above the largest end bound (65534), so a counter that stops here still makes Advance return
// false instead of wrapping to 0.
constexpr std::uint16_t kLastPosition = 0xFFFF;

// A code of 0 becomes EIO, so an Io status never carries the number that means success.
ReadStatus IoFailure(int code) {
    return ReadStatus{ReadError::Io, code != 0 ? code : EIO};
}

}  // namespace

std::string UpperCaseAscii(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) c = UpperCaseAscii(c);
    return upper;
}

std::unique_ptr<ScriptFile> ScriptFile::Open(const std::string& name) {
    if (name.empty()) return std::make_unique<ScriptFile>(STDIN_FILENO, false);
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info {};
    // Opening a directory with O_RDONLY succeeds and only a later read would fail, so it is turned
    // away here, while Choose can still fall back to the arguments.
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<ScriptFile>(fd, true);
}

// May be called again, as the destructor does: the descriptor is given up the first time. Setting
// ended_ keeps Fill from reading descriptor -1, though bytes already buffered can still be taken.
void ScriptFile::Close() {
    if (owned_ && fd_ >= 0) ::close(fd_);
    fd_ = -1;
    owned_ = false;
    ended_ = true;
}

// Reads only once the buffer is used up, so starting again at its front overwrites nothing unread.
// A good status with begin_ equal to end_ therefore means the end of the data.
ReadStatus ScriptFile::Fill() {
    if (!failure_.Ok()) return failure_;
    if (begin_ < end_ || ended_) return {};
    for (;;) {
        const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            failure_ = IoFailure(errno);
            return failure_;
        }
        begin_ = 0;
        end_ = static_cast<std::size_t>(n);
        if (n == 0) ended_ = true;
        return {};
    }
}

ReadStatus ScriptFile::SkipByteOrderMark() {
    // The three bytes may arrive in separate reads (a pipe), so gather them first.
    static constexpr char kMark[] = {'\xEF', '\xBB', '\xBF'};
    // Matched bytes are counted but not consumed until all three agree. A file that starts EF BB
    // 41 returns with begin_ still at EF, so those bytes stay part of the first line.
    std::size_t matched = 0;
    while (matched < sizeof kMark) {
        if (begin_ + matched == end_) {
            if (ended_) return {};
            // Keep what has been matched at the front of the buffer and read more after it.
            std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(begin_),
                      buffer_.begin() + static_cast<std::ptrdiff_t>(end_), buffer_.begin());
            // At most two matched bytes are kept, so ReadMore has room after them; with a full
            // buffer it would ask for 0 bytes and take the answer for the end of the data.
            end_ -= begin_;
            begin_ = 0;
            const ssize_t n = ReadMore();
            if (n < 0) return failure_;
            if (n == 0) return {};
            continue;
        }
        if (buffer_[begin_ + matched] != kMark[matched]) return {};
        ++matched;
    }
    begin_ += sizeof kMark;
    return {};
}

ssize_t ScriptFile::ReadMore() {
    for (;;) {
        const ssize_t n = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            failure_ = IoFailure(errno);
        } else if (n == 0) {
            ended_ = true;
        } else {
            end_ += static_cast<std::size_t>(n);
        }
        return n;
    }
}

// ReadLine gives an empty text both for an empty line and at the end, so callers that must tell
// them apart ask here first. No byte of the next line is consumed.
ReadStatus ScriptFile::AtEnd(bool& atEnd) {
    atEnd = true;
    if (ReadStatus status = Start(); !status.Ok()) return status;
    if (ReadStatus status = Fill(); !status.Ok()) return status;
    if (begin_ < end_ && buffer_[begin_] == kEndOfFileByte) {
        ended_ = true;
        begin_ = end_;
    }
    atEnd = ended_ && begin_ == end_;
    return {};
}

ReadStatus ScriptFile::Start() {
    if (markChecked_) return failure_;
    // Set before the attempt, so a failed read is not tried again; later calls get the kept
    // failure_ instead.
    markChecked_ = true;
    return SkipByteOrderMark();
}

ReadStatus ScriptFile::ReadLine(std::string& line) {
    line.clear();
    if (ReadStatus status = Start(); !status.Ok()) return status;
    for (;;) {
        if (ReadStatus status = Fill(); !status.Ok()) return status;
        if (begin_ == end_) return {};  // end of the data: the last line has no end
        const char* first = buffer_.data() + begin_;
        std::size_t n = 0;
        const std::size_t available = end_ - begin_;
        while (n < available && first[n] != kCarriageReturn && first[n] != kLineFeed &&
               first[n] != kEndOfFileByte) {
            ++n;
        }
        line.append(first, n);
        begin_ += n;
        // The buffer ran out before a line end was found: the part so far is in line, and the next
        // Fill supplies the rest.
        if (n == available) continue;
        const char end = buffer_[begin_];
        // Text before the byte still counts as a line: "AB", byte 26, "CD" gives "AB", and the
        // next AtEnd reports the end.
        if (end == kEndOfFileByte) {
            ended_ = true;
            begin_ = end_;
            return {};
        }
        ++begin_;
        if (end == kLineFeed) return {};
        // A line feed right after a carriage return belongs to it (CR LF ends one line).
        if (ReadStatus status = Fill(); !status.Ok()) return status;
        // The line feed may be the first byte of a new read, hence the Fill before this test. "A",
        // CR, LF, LF, "B" gives "A", an empty line and "B".
        if (begin_ < end_ && buffer_[begin_] == kLineFeed) ++begin_;
        return {};
    }
}

ScriptTokens ScriptTokens::Choose(std::vector<std::string> arguments,
                                  const std::string& nameFolder) {
    // If the script cannot be opened, the arguments are used whole, so the word with its "!"
    // becomes the first token.
    if (!arguments.empty() && !arguments.front().empty() && arguments.front().front() == '!') {
        const std::string name = arguments.front().substr(1);
        if (auto script = ScriptFile::Open(NameInFolder(nameFolder, name))) {
            ScriptTokens tokens = FromScript(std::move(script));
            tokens.scriptName_ = name.empty() ? "standard input" : name;
            return tokens;
        }
    }
    ScriptTokens tokens;
    // The count is limited before it is narrowed: 70000 arguments give 65534, where a bare cast
    // would give 4464.
    tokens.endBound_ = static_cast<std::uint16_t>(
        arguments.size() < kScriptEndBound ? arguments.size() : kScriptEndBound);
    tokens.arguments_ = std::move(arguments);
    return tokens;
}

ScriptTokens ScriptTokens::FromScript(std::unique_ptr<ScriptFile> script) {
    ScriptTokens tokens;
    tokens.script_ = std::move(script);
    tokens.endBound_ = kScriptEndBound;
    return tokens;
}

// In argument mode the counter selects the token, so repeated calls give the same one. In script
// mode each call consumes a line, and the counter only keeps count.
ReadStatus ScriptTokens::Fetch(std::string& token) {
    token.clear();
    if (!script_) {
        if (position_ >= 1 && position_ <= arguments_.size()) token = arguments_[position_ - 1];
        return {};
    }
    bool atEnd = true;
    if (ReadStatus status = script_->AtEnd(atEnd); !status.Ok()) return status;
    if (atEnd) {
        // This is what lets Advance return false in script mode, since its own increments stop at
        // 65533.
        position_ = kScriptEndBound;
        return {};
    }
    return script_->ReadLine(token);
}

std::string ScriptTokens::NextScriptToken() {
    std::string token;
    if (!script_) {
        if (position_ < kLastPosition) ++position_;
        if (position_ <= arguments_.size()) token = arguments_[position_ - 1];
        return token;
    }
    if (position_ < kLastScriptLinePosition) ++position_;
    bool atEnd = true;
    if (!script_->AtEnd(atEnd).Ok() || atEnd) return token;
    // A read can fail after part of a line was gathered; that part must not pass for a value.
    if (!script_->ReadLine(token).Ok()) token.clear();
    return token;
}

// Script mode tests the counter before raising it, argument mode after. With three arguments, the
// step from 3 to 4 returns false.
bool ScriptTokens::Advance() {
    if (script_) {
        if (position_ >= kScriptEndBound) return false;
        if (position_ < kLastScriptLinePosition) ++position_;
        return true;
    }
    if (position_ < kLastPosition) ++position_;
    return position_ <= endBound_;
}

void ScriptTokens::Close() {
    if (script_) script_->Close();
}

}  // namespace zarvin
