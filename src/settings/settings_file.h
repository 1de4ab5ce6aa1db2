// SPDX-License-Identifier: MIT
// The settings file: the delay, brightness, contrast, Loop switch and the control
// panel's position, kept between runs in 11 packed little-endian bytes with no header.
//
//   offset 0  u16  delay (the speed slider's position; 1000 = the movie's own speed)
//   offset 2  u16  brightness
//   offset 4  u16  contrast times 10
//   offset 6  u8   Loop (0 off, anything else on)
//   offset 7  i16  left edge of the control panel
//   offset 9  i16  top edge of the control panel
//
// Values are taken and stored as they are; the sliders limit them to their ranges.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "settings/slider_ranges.h"

namespace zarvin {

inline constexpr const char* kSettingsFileName = "ZARVIN.CFG";
inline constexpr std::size_t kSettingsFileSize = 11;

struct StoredSettings {
    std::uint16_t delay = kDefaultDelay;
    std::uint16_t brightness = kDefaultBrightness;
    std::uint16_t contrastTenths = kDefaultContrastPosition;
    bool loop = true;
    std::int16_t left = 0;
    std::int16_t top = 0;

    friend bool operator==(const StoredSettings&, const StoredSettings&) = default;
};

// Reads the settings. The file is opened for reading and writing, so a file that
// cannot be written (read-only) counts as one that cannot be opened: the defaults
// apply. A file shorter than 11 bytes sets the fields it holds completely; the others
// keep their defaults. Bytes after the 11th are ignored. Never throws, reports nothing.
StoredSettings ReadSettings(const std::string& path = kSettingsFileName);

// The outcome of writing the file: the system's error number of the step that failed,
// 0 when all 11 bytes were written.
struct SettingsWriteStatus {
    int error = 0;

    explicit operator bool() const { return error == 0; }
    // The system's words for the error ("Permission denied").
    std::string Message() const;
};

// Writes exactly 11 bytes, whole or not at all: into a new file in the same folder,
// renamed over the old one once complete, so that a failure (a full disk, an end of
// the process at any moment) leaves the previous file as it was. A symbolic link stays
// and the file it ends at is replaced, keeping its permissions. A file that may not be
// written (read-only, a folder) is refused as an open for writing refuses it; a device
// is written in place. Never throws.
SettingsWriteStatus WriteSettings(const StoredSettings& values,
                                  const std::string& path = kSettingsFileName);

// The 11 bytes of the file for these values, and the values of a file's bytes (the
// same rules as ReadSettings for a short buffer).
std::array<std::uint8_t, kSettingsFileSize> EncodeSettings(const StoredSettings& values);
StoredSettings DecodeSettings(const std::uint8_t* bytes, std::size_t count);

}  // namespace zarvin
