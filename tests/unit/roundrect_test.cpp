// Rounded-rectangle outlines as tables of named cases: element kinds and end points, and every
// corner a quarter circle about its centre.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/Drawing.h"
#include "text/RoundRect.h"

namespace {

using platform::BezierPath;
using platform::Point;
using platform::Rect;
using Type = BezierPath::ElementType;

// One outline element reduced to its kind and end point. Control points are left out here; the
// test checks a curve's shape by its distance from the corner's centre instead.
struct Expected {
    Type type;
    Point end;
};

// One rectangle and requested radius with the outline they must give. An empty elements list means
// that nothing may be drawn.
struct PathCase {
    const char* name;
    Rect rect;
    float radius;
    std::vector<Expected> elements;
    // Centre and radius of each corner arc, in order.
    std::vector<Point> centres;
    // The radius really drawn, after clamping to half the shorter side: the 20 by 8 capsule asks
    // for 10 and gets 4. Cases without corners put 0 here, and it is then never read.
    double cornerRadius;
};

Point endOf(const BezierPath::Element& e) {
    // A curve stores its two control points first, so its end is the third point; the other kinds
    // are read from the first.
    return e.type == Type::CurveTo ? e.points[2] : e.points[0];
}

// Evaluates the cubic in Bernstein form: t = 0 gives p0 and t = 1 gives p[2]. An element doesn't
// hold its own start, so the caller passes the previous element's end as p0. Call it for CurveTo
// only, since it reads three points.
Point bezierAt(Point p0, const BezierPath::Element& e, double t) {
    double u = 1 - t;
    const Point* p = e.points;
    return {
        u * u * u * p0.x + 3 * u * u * t * p[0].x + 3 * u * t * t * p[1].x + t * t * t * p[2].x,
        u * u * u * p0.y + 3 * u * u * t * p[0].y + 3 * u * t * t * p[1].y + t * t * t * p[2].y};
}

// Every ordered comparison with NaN is false, so this radius slips past a guard written as radius
// <= 0.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Unlike the rounded outline, this one starts at the corner (x, y), not at the top middle. For (1,
// 2, 20, 8) it runs through (1, 2), (21, 2), (21, 10) and (1, 10), and the close is expected to
// report the starting corner again.
std::vector<Expected> plainRect(double x, double y, double w, double h) {
    return {{Type::MoveTo, {x, y}},
            {Type::LineTo, {x + w, y}},
            {Type::LineTo, {x + w, y + h}},
            {Type::LineTo, {x, y + h}},
            {Type::ClosePath, {x, y}}};
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PathCase; without it a failing case prints as raw bytes.
void PrintTo(const PathCase& c, std::ostream* os) {
    *os << c.name;
}

class RoundedRectPath : public testing::TestWithParam<PathCase> {};

TEST_P(RoundedRectPath, IsOneCounterClockwiseSubpathFromTheTopMiddle) {
    const PathCase& c = GetParam();
    auto path = bezierPathWithRoundedRect(c.rect, c.radius);
    const auto& elements = path->elements();
    // Fatal on purpose: the loop indexes both lists with the same i.
    ASSERT_EQ(elements.size(), c.elements.size());
    Point previous{};
    size_t corner = 0;
    for (size_t i = 0; i < elements.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "element " << i);
        EXPECT_EQ(elements[i].type, c.elements[i].type);
        EXPECT_NEAR(endOf(elements[i]).x, c.elements[i].end.x, 1e-9);
        EXPECT_NEAR(endOf(elements[i]).y, c.elements[i].end.y, 1e-9);
        if (elements[i].type == Type::CurveTo) {
            // Stops before a surplus curve could read past the centres; in the plain rectangle
            // cases, which list none, any curve fails here.
            ASSERT_LT(corner, c.centres.size());
            Point centre = c.centres[corner++];
            // The ends are compared with the table, so only inner points are sampled. A cubic
            // strays from a true quarter circle by about 0.027% of the radius, hence the tolerance
            // of 3e-4 times it. A straight chord would fail clearly: at t = 0.5 with radius 4 it
            // lies about 2.83 from the centre.
            for (double t : {0.25, 0.5, 0.75}) {
                Point q = bezierAt(previous, elements[i], t);
                EXPECT_NEAR(std::hypot(q.x - centre.x, q.y - centre.y), c.cornerRadius,
                            3e-4 * c.cornerRadius);
            }
        }
        // Must come after the curve check, which still needs the old value as the start of this
        // element.
        previous = endOf(elements[i]);
    }
    // Catches missing corners, which the check inside the loop can't see.
    EXPECT_EQ(corner, c.centres.size());
}

// Where the radius takes up a whole side, the straight edge shrinks to a LineTo of zero length but
// is still expected, so every rounded outline has ten elements: a move, four lines, four curves
// and a close.
INSTANTIATE_TEST_SUITE_P(
    Figures, RoundedRectPath,
    testing::Values(
        PathCase{"capsule_20x8_radius_10",
                 platform::makeRect(0, 0, 20, 8),
                 10.0f,
                 {{Type::MoveTo, {10, 8}},
                  {Type::LineTo, {4, 8}},
                  {Type::CurveTo, {0, 4}},
                  {Type::LineTo, {0, 4}},
                  {Type::CurveTo, {4, 0}},
                  {Type::LineTo, {16, 0}},
                  {Type::CurveTo, {20, 4}},
                  {Type::LineTo, {20, 4}},
                  {Type::CurveTo, {16, 8}},
                  {Type::ClosePath, {10, 8}}},
                 {{4, 4}, {4, 4}, {16, 4}, {16, 4}},
                 4.0},
        PathCase{"square_8_radius_4",
                 platform::makeRect(0, 0, 8, 8),
                 4.0f,
                 {{Type::MoveTo, {4, 8}},
                  {Type::LineTo, {4, 8}},
                  {Type::CurveTo, {0, 4}},
                  {Type::LineTo, {0, 4}},
                  {Type::CurveTo, {4, 0}},
                  {Type::LineTo, {4, 0}},
                  {Type::CurveTo, {8, 4}},
                  {Type::LineTo, {8, 4}},
                  {Type::CurveTo, {4, 8}},
                  {Type::ClosePath, {4, 8}}},
                 {{4, 4}, {4, 4}, {4, 4}, {4, 4}},
                 4.0},
        PathCase{"small_radius_inset_frame",
                 platform::makeRect(0.5, 0.5, 19, 7),
                 2.0f,
                 {{Type::MoveTo, {10, 7.5}},
                  {Type::LineTo, {2.5, 7.5}},
                  {Type::CurveTo, {0.5, 5.5}},
                  {Type::LineTo, {0.5, 2.5}},
                  {Type::CurveTo, {2.5, 0.5}},
                  {Type::LineTo, {17.5, 0.5}},
                  {Type::CurveTo, {19.5, 2.5}},
                  {Type::LineTo, {19.5, 5.5}},
                  {Type::CurveTo, {17.5, 7.5}},
                  {Type::ClosePath, {10, 7.5}}},
                 {{2.5, 5.5}, {2.5, 2.5}, {17.5, 2.5}, {17.5, 5.5}},
                 2.0},
        PathCase{"radius_0_is_the_plain_rectangle",
                 platform::makeRect(1, 2, 20, 8),
                 0.0f,
                 plainRect(1, 2, 20, 8),
                 {},
                 0.0},
        PathCase{"negative_radius_is_the_plain_rectangle",
                 platform::makeRect(0, 0, 20, 8),
                 -3.0f,
                 plainRect(0, 0, 20, 8),
                 {},
                 0.0},
        PathCase{"nan_radius_is_the_plain_rectangle",
                 platform::makeRect(0, 0, 20, 8),
                 kNaN,
                 plainRect(0, 0, 20, 8),
                 {},
                 0.0},
        PathCase{"zero_width_is_empty", platform::makeRect(0, 0, 0, 8), 4.0f, {}, {}, 0.0},
        PathCase{"negative_height_is_empty", platform::makeRect(0, 0, 20, -1), 4.0f, {}, {}, 0.0},
        // A frame 1.0 high inset by 0.5 on each side leaves nothing to draw.
        PathCase{"inset_of_a_one_point_frame_is_empty",
                 platform::makeRect(0.5, 0.5, 19, 0),
                 4.0f,
                 {},
                 {},
                 0.0}),
    [](const testing::TestParamInfo<PathCase>& info) { return info.param.name; });

TEST(RoundedRectClamp, DefaultRadiusOnAFiveHighFrameBecomesTwo) {
    // A frame 5.0 high, inset by 0.5: 4.0 high, so the radius 4.0 is clamped to 2.0.
    auto path = bezierPathWithRoundedRect(platform::makeRect(0.5, 0.5, 29, 4), 4.0f);
    // Guards the indexing below. The top edge lies at 0.5 + 4 = 4.5, so with r = 2 the line ends
    // at x = 0.5 + 2 and the curve at y = 4.5 - 2, both 2.5.
    ASSERT_EQ(path->elements().size(), 10u);
    EXPECT_DOUBLE_EQ(endOf(path->elements()[1]).x, 2.5);  // the top edge ends r before the corner
    EXPECT_DOUBLE_EQ(endOf(path->elements()[2]).y, 2.5);  // the corner ends r below the top
}

TEST(RoundedRectAppend, AddsToAnExistingPathAndLeavesItForAnEmptyRect) {
    auto path = BezierPath::bezierPath();
    path->moveToPoint({100, 100});
    appendBezierPathWithRoundedRect(*path, platform::makeRect(0, 0, 0, 0), 4.0f);
    // Only the earlier move remains: the empty rectangle adds no element, not even a stray move.
    EXPECT_EQ(path->elements().size(), 1u);
    appendBezierPathWithRoundedRect(*path, platform::makeRect(0, 0, 20, 8), 2.0f);
    EXPECT_EQ(path->elements().size(), 11u);
    // The ten new elements follow the old one, and the outline opens with its own move, so no line
    // joins it to (100, 100).
    EXPECT_EQ(path->elements()[1].type, Type::MoveTo);
}

}  // namespace
