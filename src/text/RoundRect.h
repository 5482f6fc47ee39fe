// The outline of a rectangle with circular corners, for the label's box and border: one closed
// counter-clockwise subpath (y up) that starts and ends at the middle of the top edge.
#pragma once

#include <memory>

#include "platform/Drawing.h"
#include "platform/Geometry.h"

// A new path holding the rounded rectangle (nothing for an empty rectangle). radius in points;
// a radius of half the shorter side or more is clamped to that half.
std::shared_ptr<platform::BezierPath> bezierPathWithRoundedRect(platform::Rect rect, float radius);

// Appends the rounded rectangle to path: nothing when width or height is 0 or less; the plain
// rectangle when the radius is 0 or less or not a number.
void appendBezierPathWithRoundedRect(platform::BezierPath& path, platform::Rect rect, float radius);
