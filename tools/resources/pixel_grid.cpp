// SPDX-License-Identifier: MIT
#include "pixel_grid.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace zarvin::resources {

PixelGrid::PixelGrid(int width, int height, std::uint8_t fill)
    : width_(width), height_(height), pixels_(static_cast<std::size_t>(width * height), fill) {}

// Points outside the grid are silently ignored, which lets Rect and Greyed run over the border; At
// has no such check.
void PixelGrid::Set(int x, int y, std::uint8_t colour) {
    if (Contains(x, y)) pixels_[Index(x, y)] = colour;
}

void PixelGrid::Fill(const Shape& shape, std::uint8_t colour, std::uint8_t outline) {
    auto inside = [&](int x, int y) { return shape(x + 0.5, y + 0.5); };
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            if (!inside(x, y)) continue;
            // Neighbours are tested against the shape, not the painted grid, so earlier drawing
            // has no influence and a shape cut off by the border gets no outline there. Parts one
            // pixel wide become all outline.
            const bool edge =
                !inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) || !inside(x, y + 1);
            Set(x, y, edge ? outline : colour);
        }
    }
}

void PixelGrid::Rect(int x0, int y0, int x1, int y1, std::uint8_t colour) {
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) Set(x, y, colour);
}

PixelGrid::Shape Disc(double cx, double cy, double radius) {
    return [=](double x, double y) {
        return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
    };
}

PixelGrid::Shape Box(double x0, double y0, double x1, double y1) {
    return [=](double x, double y) { return x >= x0 && x <= x1 && y >= y0 && y <= y1; };
}

PixelGrid::Shape Polygon(std::vector<std::pair<double, double>> points) {
    // The points move into the returned function, which therefore does not depend on the caller's
    // list. With no points the loop never runs and nothing is inside.
    return [pts = std::move(points)](double x, double y) {
        bool in = false;
        for (std::size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
            const auto [xi, yi] = pts[i];
            const auto [xj, yj] = pts[j];
            // Counts the edges crossed to the right of the point. A horizontal edge fails the
            // first test, so yj - yi is never zero in the division. For Play's triangle, (10.5,
            // 10.5) crosses only the lower slanting edge, at x = 15.73, and is inside.
            if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
        }
        return in;
    };
}

PixelGrid::Shape Stroke(double x0, double y0, double x1, double y1, double halfWidth) {
    return [=](double x, double y) {
        const double dx = x1 - x0;
        const double dy = y1 - y0;
        const double len2 = dx * dx + dy * dy;
        // A segment of no length is treated as its start point, which makes the stroke a disc.
        double t = len2 > 0 ? ((x - x0) * dx + (y - y0) * dy) / len2 : 0.0;
        // Limiting t to the segment is what rounds the ends; without it the stroke would run on
        // endlessly in both directions.
        t = std::clamp(t, 0.0, 1.0);
        const double px = x0 + t * dx - x;
        const double py = y0 + t * dy - y;
        return px * px + py * py <= halfWidth * halfWidth;
    };
}

}  // namespace zarvin::resources
