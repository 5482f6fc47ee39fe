// Plain geometry records of the window system: points, sizes and rectangles of doubles.
// In window coordinates and in 2D drawing, y grows upward.
#pragma once

namespace platform {

struct Point {
    double x = 0.0;
    double y = 0.0;
};

struct Size {
    double width = 0.0;
    double height = 0.0;
};

struct Rect {
    Point origin;
    Size size;
};

inline Rect makeRect(double x, double y, double width, double height) {
    return Rect{Point{x, y}, Size{width, height}};
}

}  // namespace platform
