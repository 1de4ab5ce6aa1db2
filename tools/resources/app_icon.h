// The application icon: a film frame with a colour wheel and a play triangle.
#pragma once

#include <QImage>

namespace zarvin::resources {

// Drawn afresh at each size rather than scaled, so small sizes stay sharp.
QImage MakeAppIcon(int size);

}  // namespace zarvin::resources
