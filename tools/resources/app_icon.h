// SPDX-License-Identifier: MIT
// The application icon: a film frame with a colour wheel and a play triangle.
#pragma once

#include <QImage>

namespace zarvin::resources {

// The sizes of the desktop's icon theme that the installation fills.
inline constexpr int kIconSizes[] = {16, 32, 48, 64, 128, 256};

// Drawn afresh at each size rather than scaled, so small sizes stay sharp.
QImage MakeAppIcon(int size);

}  // namespace zarvin::resources
