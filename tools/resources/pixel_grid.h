// SPDX-License-Identifier: MIT
// A small indexed-colour canvas for drawing the button pictures pixel by pixel.
// Shapes are given as predicates over pixel centres, so every picture is exactly
// reproducible and needs no font or anti-aliasing.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace zarvin::resources {

class PixelGrid {
  public:
    PixelGrid(int width, int height, std::uint8_t fill);

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
    std::uint8_t At(int x, int y) const { return pixels_[Index(x, y)]; }
    void Set(int x, int y, std::uint8_t colour);

    // Fills the pixels whose centre (x + 0.5, y + 0.5) lies in the shape; the pixels
    // of the shape that touch its outside (4-neighbourhood) get the outline colour.
    using Shape = std::function<bool(double x, double y)>;
    void Fill(const Shape& shape, std::uint8_t colour, std::uint8_t outline);
    void Fill(const Shape& shape, std::uint8_t colour) { Fill(shape, colour, colour); }

    void Rect(int x0, int y0, int x1, int y1, std::uint8_t colour);  // inclusive corners

  private:
    std::size_t Index(int x, int y) const { return static_cast<std::size_t>(y * width_ + x); }

    int width_;
    int height_;
    std::vector<std::uint8_t> pixels_;
};

// Shape helpers (pixel coordinates; the centre of pixel (x, y) is (x + 0.5, y + 0.5)).
PixelGrid::Shape Disc(double cx, double cy, double radius);
PixelGrid::Shape Box(double x0, double y0, double x1, double y1);
// A convex or concave polygon, even-odd rule.
PixelGrid::Shape Polygon(std::vector<std::pair<double, double>> points);
// A thick line segment with round ends.
PixelGrid::Shape Stroke(double x0, double y0, double x1, double y1, double halfWidth);

}  // namespace zarvin::resources
