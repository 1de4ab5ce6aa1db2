// SPDX-License-Identifier: MIT
#include "settings/settings_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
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
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return {errno};
    const auto bytes = EncodeSettings(values);
    const int written = WriteAll(fd, bytes.data(), bytes.size());
    const int closed = ::close(fd) == 0 ? 0 : errno;
    return {written != 0 ? written : closed};
}

}  // namespace zarvin
