// SPDX-License-Identifier: MIT
// The about picture: 320 x 240, 256 colours of its own, the title and a credit line
// in metallic letters over a marbled, many-coloured background.
#pragma once

#include <QString>

#include "bitmap_file.h"

namespace zarvin::resources {

inline constexpr int kAboutWidth = 320;
inline constexpr int kAboutHeight = 240;

// `fontFamily` names a font already added to the application's font database.
IndexedPicture MakeAboutPicture(const QString& fontFamily);

}  // namespace zarvin::resources
