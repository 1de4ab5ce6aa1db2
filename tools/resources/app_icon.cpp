// SPDX-License-Identifier: MIT
#include "app_icon.h"

#include <QConicalGradient>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace zarvin::resources {

QImage MakeAppIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 256.0, size / 256.0);

    // The film frame.
    QLinearGradient body(0, 16, 0, 240);
    body.setColorAt(0, QColor(48, 40, 96));
    body.setColorAt(1, QColor(16, 12, 40));
    p.setPen(QPen(QColor(8, 6, 20), 6));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(14, 14, 228, 228), 36, 36);

    // Perforations down both sides; below 48 pixels they would be a blur of a pixel or
    // two, so the small sizes keep the frame, the wheel and the triangle only, drawn
    // larger.
    const bool small = size < 48;
    if (!small) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(236, 232, 220));
        for (int i = 0; i < 6; ++i) {
            const double y = 36 + i * 33;
            p.drawRoundedRect(QRectF(28, y, 20, 18), 4, 4);
            p.drawRoundedRect(QRectF(208, y, 20, 18), 4, 4);
        }
    }

    // The picture: a colour wheel, the 256 colours of a movie palette.
    QConicalGradient wheel(128, 128, 90);
    const QColor stops[] = {QColor(255, 60, 60),  QColor(255, 200, 40), QColor(60, 220, 90),
                            QColor(40, 200, 230), QColor(70, 80, 255),  QColor(220, 60, 230),
                            QColor(255, 60, 60)};
    for (int i = 0; i < 7; ++i) wheel.setColorAt(i / 6.0, stops[i]);
    p.setBrush(wheel);
    p.setPen(QPen(QColor(8, 6, 20), small ? 10 : 4));
    const double radius = small ? 96 : 72;
    p.drawEllipse(QPointF(128, 128), radius, radius);

    // The play triangle.
    p.setBrush(QColor(255, 255, 255, 235));
    p.setPen(QPen(QColor(8, 6, 20), small ? 12 : 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const double grow = radius / 72;
    p.drawPolygon(
        QPolygonF({QPointF(128 - 22 * grow, 128 - 38 * grow),
                   QPointF(128 - 22 * grow, 128 + 38 * grow), QPointF(128 + 40 * grow, 128)}));
    p.end();
    return image;
}

}  // namespace zarvin::resources
