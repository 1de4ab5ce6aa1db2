// SPDX-License-Identifier: MIT
#include "output_stream.h"

#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zarvin::exporter {

namespace {

// Output is gathered into writes of up to kCapacity bytes; a piece of at least
// kDirect bytes goes out straight from where it lies, with what the buffer holds, in
// one gathered write.
constexpr std::size_t kCapacity = std::size_t{1} << 20;
constexpr std::size_t kDirect = std::size_t{1} << 16;

ExportResult Failed(const std::string& name, ExportFailure failure, int error) {
    ExportResult result = Failure(failure, name, std::strerror(error));
    result.errorNumber = error;
    return result;
}

bool Asked(const InterruptedQuery& interrupted) {
    return interrupted && interrupted();
}

}  // namespace

ExportResult WriteFully(int fd, ::iovec* pieces, int count, const std::string& name,
                        const InterruptedQuery& interrupted) {
    while (count > 0) {
        if (pieces->iov_len == 0) {
            ++pieces;
            --count;
            continue;
        }
        // Asked before every write: a signal heard while the work was busy elsewhere,
        // or one that cut the last write short (instead of failing it with EINTR), would
        // otherwise leave this write waiting on a reader that has stalled.
        if (Asked(interrupted)) return Interrupted(0);
        const ssize_t written = ::writev(fd, pieces, count);
        if (written < 0) {
            if (errno != EINTR) return Failed(name, ExportFailure::Output, errno);
            if (Asked(interrupted)) return Interrupted(0);
            continue;
        }
        // Step over what went out; a partial write leaves the rest for the next call.
        auto left = static_cast<std::size_t>(written);
        while (count > 0 && left >= pieces->iov_len) {
            left -= pieces->iov_len;
            ++pieces;
            --count;
        }
        if (count > 0) {
            pieces->iov_base = static_cast<std::uint8_t*>(pieces->iov_base) + left;
            pieces->iov_len -= left;
        }
    }
    return {};
}

int ReplacementFile::Create(const std::string& path) {
    Remove();
    const std::filesystem::path target(path);
    const std::filesystem::path folder = target.parent_path();
    // Built by appending: GCC 12 at -O3 warns (-Wrestrict) of "." + a string.
    std::string stem(1, '.');
    stem += target.filename().string();
    stem += '.';
    // Asked once: a movie's pictures are many files, each to cost no more system
    // calls than its open, write, close and rename.
    static const std::string process = std::to_string(::getpid());
    stem += process;
    for (unsigned attempt = 0;; ++attempt) {
        std::string name = stem;
        if (attempt != 0) {
            name += '-';
            name += std::to_string(attempt);
        }
        name += ".part";
        temporary_ = (folder / name).string();
        fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            path_ = path;
            return 0;
        }
        const int error = errno;
        temporary_.clear();
        if (error != EEXIST || attempt == 100) return error;
    }
}

int ReplacementFile::Commit(bool replace) {
    int error = 0;
    if (::close(fd_) != 0) error = errno;
    fd_ = -1;
    if (error == 0) {
        int renamed = 0;
        if (replace) {
            renamed = ::rename(temporary_.c_str(), path_.c_str());
        } else {
            renamed = ::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, path_.c_str(),
                                  RENAME_NOREPLACE);
            if (renamed != 0 && (errno == EINVAL || errno == ENOSYS)) {
                // A file system without that flag: a new link fails on an existing name too.
                renamed = ::link(temporary_.c_str(), path_.c_str());
                if (renamed == 0) ::unlink(temporary_.c_str());
            }
        }
        if (renamed != 0) error = errno;
        if (renamed == 0) temporary_.clear();
    }
    Remove();
    return error;
}

void ReplacementFile::Remove() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

ExportResult WriteWholeFile(const std::filesystem::path& path, const std::uint8_t* bytes,
                            std::size_t count) {
    ReplacementFile file;
    int error = file.Create(path.string());
    if (error == 0) {
        iovec piece{const_cast<std::uint8_t*>(bytes), count};
        ExportResult written = WriteFully(file.Descriptor(), &piece, 1, path.string());
        if (!written.Ok()) return written;
        error = file.Commit(true);
    }
    if (error != 0) return Failed(path.string(), ExportFailure::Output, error);
    return {};
}

OutputStream::OutputStream(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}

OutputStream::OutputStream(std::string path, Replace replace)
    : owned_(true), overwrite_(replace.overwrite), name_(std::move(path)) {}

OutputStream::~OutputStream() {
    Discard();
}

ExportResult OutputStream::Open() {
    if (!owned_ || fd_ >= 0) return {};
    for (;;) {
        ExportResult result = OpenPath();
        if (result.errorNumber != EINTR) return result;
        if (Asked(interrupted_)) return Interrupted(0);
    }
}

ExportResult OutputStream::OpenPath() {
    struct stat info {};
    if (::stat(name_.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return Failed(name_, ExportFailure::Refused, EISDIR);
        if (!S_ISREG(info.st_mode)) {
            // A device or a pipe is written to, not replaced (opening a pipe waits for
            // its reader).
            fd_ = ::open(name_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            if (fd_ < 0) return Failed(name_, ExportFailure::Refused, errno);
            return {};
        }
        if (!overwrite_) {
            return Failure(ExportFailure::Refused, name_,
                           "already exists; -y (--overwrite) replaces it");
        }
    } else if (errno != ENOENT) {
        return Failed(name_, ExportFailure::Refused, errno);
    }
    if (const int error = file_.Create(name_); error != 0) {
        return Failed(name_, ExportFailure::Refused, error);
    }
    fd_ = file_.Descriptor();
    return {};
}

void OutputStream::Discard() {
    // A replaced file's descriptor is its ReplacementFile's.
    if (owned_ && fd_ >= 0 && fd_ != file_.Descriptor()) ::close(fd_);
    if (owned_) fd_ = -1;
    used_ = 0;
    file_.Remove();
}

ExportResult OutputStream::Write(::iovec* pieces, int count) {
    if (beforeWrite_ && (pieces[0].iov_len != 0 || (count > 1 && pieces[1].iov_len != 0)))
        beforeWrite_();
    return WriteFully(fd_, pieces, count, name_, interrupted_);
}

ExportResult OutputStream::Append(const void* data, std::size_t count) {
    if (!buffer_) buffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(kCapacity);
    if (count >= kDirect) {
        iovec pieces[2] = {{buffer_.get(), used_}, {const_cast<void*>(data), count}};
        used_ = 0;
        return Write(pieces, 2);
    }
    if (count > kCapacity - used_) {
        if (ExportResult result = Flush(); !result.Ok()) return result;
    }
    std::memcpy(buffer_.get() + used_, data, count);
    used_ += count;
    return {};
}

ExportResult OutputStream::Flush() {
    iovec piece{buffer_.get(), used_};
    used_ = 0;
    return Write(&piece, 1);
}

ExportResult OutputStream::Close() {
    ExportResult result = Flush();
    if (!owned_ || fd_ < 0) return result;
    if (fd_ == file_.Descriptor()) {
        fd_ = -1;
        // Complete, but the work was interrupted before the file took its name.
        if (result.Ok() && Asked(interrupted_)) result = Interrupted(0);
        if (!result.Ok()) {
            file_.Remove();
            return result;
        }
        if (const int error = file_.Commit(overwrite_); error != 0)
            return Failed(name_, ExportFailure::Output, error);
        return result;
    }
    const int closed = ::close(fd_);
    const int error = errno;
    fd_ = -1;
    if (closed != 0 && result.Ok()) return Failed(name_, ExportFailure::Output, error);
    return result;
}

}  // namespace zarvin::exporter
