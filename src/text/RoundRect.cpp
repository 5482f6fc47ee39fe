// Rounded rectangles built from four tangent arcs.
#include "text/RoundRect.h"

using platform::BezierPath;
using platform::Point;
using platform::Rect;

std::shared_ptr<BezierPath> bezierPathWithRoundedRect(Rect rect, float radius) {
    auto path = BezierPath::bezierPath();
    appendBezierPathWithRoundedRect(*path, rect, radius);
    return path;
}

void appendBezierPathWithRoundedRect(BezierPath& path, Rect rect, float radius) {
    double width = rect.size.width, height = rect.size.height;
    // Written as negated comparisons so that a NaN width or height is rejected too.
    if (!(width > 0.0) || !(height > 0.0)) return;
    if (radius > 0.0f) {
        double minX = rect.origin.x, maxX = minX + width;
        double minY = rect.origin.y, maxY = minY + height;
        double midX = minX + width / 2.0;
        double shorter = width < height ? width : height;
        // A 57 x 6 rectangle with radius 4 gets 3, so its short ends become half circles; a larger
        // radius would make the arcs overlap.
        float clampedRadius = static_cast<float>(radius < 0.5 * shorter ? radius : 0.5 * shorter);
        Point topLeft{minX, maxY}, topRight{maxX, maxY}, bottomRight{maxX, minY};
        // Each arc takes its incoming direction from the current point, so the corners must follow
        // in this order. Starting at mid-edge gives the first arc a straight run to its corner,
        // and closePath adds the remaining half of the top edge.
        path.moveToPoint({midX, maxY});
        path.appendBezierPathWithArcFromPoint(topLeft, rect.origin, clampedRadius);
        path.appendBezierPathWithArcFromPoint(rect.origin, bottomRight, clampedRadius);
        path.appendBezierPathWithArcFromPoint(bottomRight, topRight, clampedRadius);
        path.appendBezierPathWithArcFromPoint(topRight, topLeft, clampedRadius);
        path.closePath();
    } else {
        path.appendBezierPathWithRect(rect);
    }
}
