// SPDX-License-Identifier: MIT
#include "flic/flic_layout.h"

namespace zarvin {

std::int32_t FliSpeedToMilliseconds(std::int32_t jiffies) {
    // speed * 1000 / 70, rounded to nearest; the remainder of that division is never
    // exactly half (35), so no tie rule is needed. Kept to the low 32 bits like the
    // field it is stored in.
    const std::int64_t scaled = static_cast<std::int64_t>(jiffies) * 1000;
    const std::int64_t magnitude = (scaled < 0 ? -scaled : scaled);
    std::int64_t rounded = (magnitude + kFliTicksPerSecond / 2) / kFliTicksPerSecond;
    if (scaled < 0) rounded = -rounded;
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(static_cast<std::uint64_t>(rounded)));
}

}  // namespace zarvin
