// SPDX-License-Identifier: MIT
// Little-endian numbers in bytes: the FLIC file's fields and the settings file's.
#pragma once

#include <cstdint>

namespace zarvin {

inline constexpr std::uint16_t LittleEndianU16(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

inline constexpr std::uint32_t LittleEndianU32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(LittleEndianU16(bytes)) |
           (static_cast<std::uint32_t>(LittleEndianU16(bytes + 2)) << 16);
}

inline constexpr void PutLittleEndianU16(std::uint8_t* bytes, std::uint16_t value) {
    bytes[0] = static_cast<std::uint8_t>(value & 0xFF);
    bytes[1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace zarvin
