// SPDX-License-Identifier: MIT
#include "settings/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "flic/little_endian.h"

namespace zarvin {

namespace {

// Reads up to count bytes, retrying short reads; returns how many were read.
std::size_t ReadUpTo(int fd, std::uint8_t* buffer, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(fd, buffer + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

// 0, or the error number of the write that failed (a write of nothing counts as a
// full device).
int WriteAll(int fd, const std::uint8_t* buffer, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(fd, buffer + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return ENOSPC;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

// The folder part of a path with its "/" ("" for a bare name), and the rest.
std::string Folder(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}
std::string BaseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a path names once the symbolic links at its end are followed (a link
// names its target relative to its own folder), so that the link stays and the file
// it ends at is replaced. A chain too long, or a loop, is left to the system's own
// refusal: the path is returned as far as it was followed.
std::string FollowLinks(const std::string& path) {
    constexpr int kMostLinks = 40;  // what the system follows at most
    std::string at = path;
    for (int step = 0; step < kMostLinks; ++step) {
        std::array<char, PATH_MAX> target{};
        const ssize_t n = ::readlink(at.c_str(), target.data(), target.size());
        if (n < 0 || static_cast<std::size_t>(n) >= target.size()) return at;
        const std::string named(target.data(), static_cast<std::size_t>(n));
        at = named.front() == '/' ? named : Folder(at) + named;
    }
    return at;
}

// Creates a new file beside `target` under a name of its own (".ZARVIN.CFG.<pid>.<n>"),
// with the permissions a new file gets; -1 with errno set when that fails.
int CreateBeside(const std::string& target, std::string& name) {
    for (unsigned attempt = 0;; ++attempt) {
        name = Folder(target) + "." + BaseName(target) + "." + std::to_string(::getpid()) + "." +
               std::to_string(attempt);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST || attempt == 99) return fd;
    }
}

// Makes a rename in the folder last; a failure costs only that, so it is not reported.
void SyncFolder(const std::string& folder) {
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

}  // namespace

std::array<std::uint8_t, kSettingsFileSize> EncodeSettings(const StoredSettings& values) {
    std::array<std::uint8_t, kSettingsFileSize> bytes{};
    PutLittleEndianU16(&bytes[0], values.delay);
    PutLittleEndianU16(&bytes[2], values.brightness);
    PutLittleEndianU16(&bytes[4], values.contrastTenths);
    bytes[6] = values.loop ? 1 : 0;
    PutLittleEndianU16(&bytes[7], static_cast<std::uint16_t>(values.left));
    PutLittleEndianU16(&bytes[9], static_cast<std::uint16_t>(values.top));
    return bytes;
}

StoredSettings DecodeSettings(const std::uint8_t* bytes, std::size_t count) {
    // Fields are read in file order; the first one that is not complete ends the
    // reading, and it and the fields after it keep their defaults.
    StoredSettings values;
    if (count < 2) return values;
    values.delay = LittleEndianU16(bytes);
    if (count < 4) return values;
    values.brightness = LittleEndianU16(bytes + 2);
    if (count < 6) return values;
    values.contrastTenths = LittleEndianU16(bytes + 4);
    if (count < 7) return values;
    values.loop = bytes[6] != 0;
    if (count < 9) return values;
    values.left = static_cast<std::int16_t>(LittleEndianU16(bytes + 7));
    if (count < 11) return values;
    values.top = static_cast<std::int16_t>(LittleEndianU16(bytes + 9));
    return values;
}

StoredSettings ReadSettings(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return StoredSettings{};
    std::array<std::uint8_t, kSettingsFileSize> bytes{};
    const std::size_t count = ReadUpTo(fd, bytes.data(), bytes.size());
    ::close(fd);
    return DecodeSettings(bytes.data(), count);
}

std::string SettingsWriteStatus::Message() const {
    return std::strerror(error);
}

SettingsWriteStatus WriteSettings(const StoredSettings& values, const std::string& path) {
    const auto bytes = EncodeSettings(values);
    const std::string target = FollowLinks(path);
    // The file as it stands decides, as an open for writing would: a file that may
    // not be written (read-only, a folder) is refused; a device or a pipe is written
    // in place, as there is nothing to replace.
    struct stat existing {};
    bool exists = false;
    const int probe = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (probe < 0 && errno != ENOENT) return {errno};
    if (probe >= 0) {
        exists = ::fstat(probe, &existing) == 0;
        if (!exists || !S_ISREG(existing.st_mode)) {
            const int written = exists ? WriteAll(probe, bytes.data(), bytes.size()) : errno;
            const int closed = ::close(probe) == 0 ? 0 : errno;
            return {written != 0 ? written : closed};
        }
        ::close(probe);
    }
    // A regular file, or none yet: the bytes go to a new file beside it, which takes
    // its name only once they are all on the disk, so that a failure or an end at
    // any moment leaves the previous file whole.
    std::string temporary;
    const int fd = CreateBeside(target, temporary);
    if (fd < 0) return {errno};
    int error = WriteAll(fd, bytes.data(), bytes.size());
    // It keeps the permissions the file had.
    if (error == 0 && exists && ::fchmod(fd, existing.st_mode & 07777) != 0) error = errno;
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        return {error};
    }
    SyncFolder(Folder(target));
    return {};
}

}  // namespace zarvin
