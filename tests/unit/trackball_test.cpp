// The trackball's figures: drags over a 200 x 200 area, compositions, the identity test, the
// degenerate drags, and a seeded run of random drags and compositions.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "trackball/trackball.h"

namespace {

// Checks the trackball against figures worked out by geometry, within tolerances. Each drag test
// calls startTrackball before rollToTrackball, since the start point and area are kept between the
// calls, and several rolls may follow one start. The composition tests pass an increment and a
// record to addToRotationTrackball, which replaces the record. The later tests feed results back
// into the same record or draw random inputs, and check limits that must hold for each of them:
// finite values, angles in range and axes of unit length.
const double kDeg = 180.0 / M_PI;
const float kDeg2RadF = static_cast<float>(M_PI / 180.0);

struct Rotation {
    float angle, x, y, z;
};

// The angle's tolerance grows with its size, because float spacing does: 90 degrees allows 9.1e-5.
// The added 1e-6f keeps some room when the wanted angle is 0. Components are compared one by one,
// so the same turn written as a negated angle about the opposite axis does not pass.
void expectRotation(const float* got, Rotation want, float tolerance = 2e-6f) {
    EXPECT_NEAR(got[0], want.angle, std::fabs(want.angle) * 1e-6f + 1e-6f) << "angle";
    EXPECT_NEAR(got[1], want.x, tolerance) << "axis x";
    EXPECT_NEAR(got[2], want.y, tolerance) << "axis y";
    EXPECT_NEAR(got[3], want.z, tolerance) << "axis z";
}

float lengthOf(const float* r) {
    return std::sqrt(r[1] * r[1] + r[2] * r[2] + r[3] * r[3]);
}

struct RollCase {
    const char* name;
    int64_t startX, startY;
    int64_t x, y;
    Rotation want;
};

// The radius is 100, so a point 60 from the centre sits at height sqrt(100^2 - 60^2) = 80 on the
// sphere. The turn from the pole to it is atan2(60, 80), about 36.87 degrees.
const float kTheta = static_cast<float>(std::atan2(60.0, 80.0) * kDeg);  // just under 37

// GoogleTest finds this through the argument's namespace, so it must stay beside RollCase.
// Failures then show the case's name instead of its raw bytes.
void PrintTo(const RollCase& c, std::ostream* os) {
    *os << c.name;
}

class RollToTrackball : public testing::TestWithParam<RollCase> {};

TEST_P(RollToTrackball, GivesTheRotationFromTheStartPoint) {
    const RollCase& c = GetParam();
    startTrackball(c.startX, c.startY, 0, 0, 200, 200);
    // No case wants -1 for the angle, so a record that was not written fails, even in the case
    // that wants an angle of 0.
    float rot[4] = {-1, -1, -1, -1};
    rollToTrackball(c.x, c.y, rot);
    expectRotation(rot, c.want);
}

// y grows downwards, so a drag below the centre turns about -x. For onto_the_rim the start is (0,
// 0, 100) and the end (60, 80, 0); their cross product (-8000, 6000, 0) normalises to (-0.8, 0.6,
// 0), and their dot product of 0 gives 90 degrees.
INSTANTIATE_TEST_SUITE_P(
    Area200, RollToTrackball,
    testing::Values(RollCase{"right_of_centre", 100, 100, 160, 100, {kTheta, 0, 1, 0}},
                    RollCase{"below_centre", 100, 100, 100, 160, {kTheta, -1, 0, 0}},
                    RollCase{"onto_the_rim", 100, 100, 160, 180, {90, -0.8f, 0.6f, 0}},
                    RollCase{"outside_the_circle", 100, 100, 250, 100, {90, 0, 1, 0}},
                    RollCase{"further_outside", 100, 100, 400, 100, {90, 0, 1, 0}},
                    RollCase{"from_off_centre_start", 150, 100, 250, 100, {60, 0, 1, 0}},
                    // Opposite rim points through the centre turn half a turn about z.
                    RollCase{"opposite_rim_points", 0, 100, 200, 100, {180, 0, 0, 1}},
                    RollCase{"opposite_outside_points", -100, 100, 300, 100, {180, 0, 0, 1}},
                    // The same direction from the centre: no turn, and a finite axis.
                    RollCase{"same_direction_outside", 0, 100, -50, 100, {0, 0, 0, 1}}),
    [](const testing::TestParamInfo<RollCase>& info) { return info.param.name; });

TEST(RollToTrackballDeadZone, LeavesTheRecordUntouchedAtTheStartPosition) {
    startTrackball(100, 100, 0, 0, 200, 200);
    float rot[4] = {12.5f, 0.25f, -0.5f, 3.0f};
    rollToTrackball(100, 100, rot);
    EXPECT_EQ(rot[0], 12.5f);
    EXPECT_EQ(rot[1], 0.25f);
    EXPECT_EQ(rot[2], -0.5f);
    EXPECT_EQ(rot[3], 3.0f);
    // A drag that comes back to its start keeps the last value.
    rollToTrackball(160, 100, rot);
    // Saved after a real turn, so the roll back to the start must preserve a computed rotation and
    // not just the initial filler.
    float before[4] = {rot[0], rot[1], rot[2], rot[3]};
    rollToTrackball(100, 100, rot);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(rot[i], before[i]);
}

TEST(RollToTrackballDeadZone, IsNarrowerThanOnePixel) {
    for (auto [x, y] : {std::pair{101, 100}, {100, 99}}) {
        startTrackball(100, 100, 0, 0, 200, 200);
        float rot[4] = {0, 0, 0, 0};
        rollToTrackball(x, y, rot);
        // One pixel at radius 100 is asin(1 / 100), about 0.57 degrees, just above the limit of
        // 0.5.
        EXPECT_GT(rot[0], 0.5f) << "a one-pixel move to " << x << ", " << y << " turns";
    }
}

TEST(StartTrackball, OddAreaPutsTheCentreOnTheLowerInteger) {
    // 201 x 101: centre (100, 50), radius 50.5, and the start at (0, 0) is (-100, -50, 0).
    startTrackball(0, 0, 0, 0, 201, 101);
    float rot[4] = {};
    rollToTrackball(200, 100, rot);  // (100, 50, 0): exactly opposite the start
    expectRotation(rot, {180, 0, 0, 1});

    rollToTrackball(130, 50, rot);  // (30, 0, sqrt(50.5^2 - 30^2))
    double ez = std::sqrt(50.5 * 50.5 - 900.0);
    // The start is outside the circle, so its own length, sqrt(12500), divides the dot product,
    // while the end lies on the sphere at 50.5. The quotient is about -0.531, an angle of about
    // 122.1 degrees.
    double cosAng = (-100.0 * 30.0) / (std::sqrt(12500.0) * 50.5);
    double angle = std::acos(cosAng) * kDeg;
    // start x end = (-50 ez, 100 ez, 1500), normalised
    double ax = -50.0 * ez, ay = 100.0 * ez, az = 1500.0,
           l = std::sqrt(ax * ax + ay * ay + az * az);
    expectRotation(rot, {float(angle), float(ax / l), float(ay / l), float(az / l)}, 1e-5f);
    EXPECT_NEAR(rot[0], angle, 1e-4);
}

struct ComposeCase {
    const char* name;
    Rotation dA, A, want;
};

void PrintTo(const ComposeCase& c, std::ostream* os) {
    *os << c.name;
}

class AddToRotationTrackball : public testing::TestWithParam<ComposeCase> {};

TEST_P(AddToRotationTrackball, AppliesAFirstAndDAAfter) {
    const ComposeCase& c = GetParam();
    float dA[4] = {c.dA.angle, c.dA.x, c.dA.y, c.dA.z};
    float A[4] = {c.A.angle, c.A.x, c.A.y, c.A.z};
    addToRotationTrackball(dA, A);
    expectRotation(A, c.want, 1e-6f);
}

// Two quarter turns about perpendicular axes give w = cos 45 * cos 45 = 0.5, hence 120 degrees,
// and a vector part of three halves, up to sign, which normalises to this value.
const float kInvSqrt3 = static_cast<float>(1.0 / std::sqrt(3.0));

INSTANTIATE_TEST_SUITE_P(
    Figures, AddToRotationTrackball,
    testing::Values(
        ComposeCase{
            "y_after_x", {90, 0, 1, 0}, {90, 1, 0, 0}, {120, kInvSqrt3, kInvSqrt3, -kInvSqrt3}},
        // Exchanging the arguments flips the sign of the last axis component.
        ComposeCase{
            "x_after_y", {90, 1, 0, 0}, {90, 0, 1, 0}, {120, kInvSqrt3, kInvSqrt3, kInvSqrt3}},
        ComposeCase{"onto_the_zero_record", {kTheta, 0, 1, 0}, {0, 0, 0, 0}, {kTheta, 0, 1, 0}},
        ComposeCase{"two_eighths_about_z", {45, 0, 0, 1}, {45, 0, 0, 1}, {90, 0, 0, 1}},
        ComposeCase{"half_turns_make_a_whole_turn", {180, 0, 0, 1}, {180, 0, 0, 1}, {0, 1, 0, 0}}),
    [](const testing::TestParamInfo<ComposeCase>& info) { return info.param.name; });

// Exact results of the identity test: the record becomes (0, 1, 0, 0) bit for bit.
TEST(AddToRotationTrackballIdentity, InverseAndZeroRecordsGiveTheIdentityExactly) {
    struct Case {
        const char* name;
        float dA[4], A[4];
    } cases[] = {
        {"inverse_about_z", {30, 0, 0, -1}, {30, 0, 0, 1}},  // w = 1 - 2^-24
        {"two_zero_records", {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    // The reference must not be const, because each composition overwrites the case's own A.
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        addToRotationTrackball(c.dA, c.A);
        EXPECT_EQ(c.A[0], 0.0f);
        EXPECT_EQ(c.A[1], 1.0f);
        EXPECT_EQ(c.A[2], 0.0f);
        EXPECT_EQ(c.A[3], 0.0f);
    }
}

// The half-angle cosine a record's angle gives, as the conversion to a quaternion rounds it;
// used only to find inputs whose composed w lands on chosen floats.
float quaternionW(float angle) {
    // The product is rounded to float before it is halved; halving in double is exact. Keeping
    // everything in double could put w on a neighbouring float.
    float half = static_cast<float>(static_cast<double>(angle * kDeg2RadF) * 0.5);
    return static_cast<float>(std::cos(static_cast<double>(half)));
}

// Walks through the floats one at a time from 0.001 and returns the first angle that gives w, or
// -1 if none below 1 does; the caller asserts against that. The two values sought first appear
// near 0.028 and 0.048 degrees.
float angleWithW(float w) {
    for (float a = 0.001f; a < 1.0f; a = std::nextafter(a, 2.0f))
        if (quaternionW(a) == w) return a;
    return -1.0f;
}

TEST(AddToRotationTrackballIdentity, TakesTheLargestFloatBelowOneButNotTheNext) {
    const float justBelow = 1.0f - std::ldexp(1.0f, -24);
    const float nextBelow = 1.0f - std::ldexp(1.0f, -23);
    float a24 = angleWithW(justBelow), a23 = angleWithW(nextBelow);
    ASSERT_GT(a24, 0.0f);
    ASSERT_GT(a23, 0.0f);

    float A[4] = {0, 0, 0, 0};
    float dA[4] = {a24, 1, 0, 0};
    addToRotationTrackball(dA, A);
    EXPECT_EQ(A[0], 0.0f);
    EXPECT_EQ(A[1], 1.0f);

    float B[4] = {0, 0, 0, 0};
    float dB[4] = {a23, 1, 0, 0};
    addToRotationTrackball(dB, B);
    // A w of 1 - 2^-23 stands for about 0.056 degrees, so the result is small but must not
    // collapse to the identity.
    EXPECT_GT(B[0], 0.0f);
    EXPECT_LT(B[0], 0.1f);
    EXPECT_NEAR(B[1], 1.0f, 1e-4f);
    EXPECT_EQ(B[2], 0.0f);
    EXPECT_EQ(B[3], 0.0f);
}

TEST(AddToRotationTrackballIdentity, ExactInversesStayFiniteAtEveryAngle) {
    // Rounding puts some of these compositions just outside [-1, 1].
    for (float a = 0.0f; a < 360.0f; a += 0.37f) {
        static const float axes[][3] = {{0, 0, 1}, {1, 0, 0}, {0.6f, 0.8f, 0}};
        for (const float* axis : axes) {
            float A[4] = {a, axis[0], axis[1], axis[2]};
            float dA[4] = {a, -axis[0], -axis[1], -axis[2]};
            addToRotationTrackball(dA, A);
            ASSERT_TRUE(std::isfinite(A[0]) && std::isfinite(A[1]) && std::isfinite(A[2]) &&
                        std::isfinite(A[3]))
                << "angle " << a;
            // Near a whole turn, rounding may leave the angle slightly above 0 or slightly below
            // 360; both mean no turn.
            ASSERT_TRUE(A[0] < 0.1f || A[0] > 359.9f) << "angle " << a << " gave " << A[0];
        }
    }
}

TEST(TrackballSpin, SmallStepsAccumulatedPastAWholeTurnKeepAUnitAxis) {
    // The spin composes small steps into one record for ever; crossing a whole turn must not
    // leave the axis off unit length.
    float spin[4] = {0, 0, 0, 0};
    for (int i = 0; i < 20000; ++i) {
        float step[4] = {0.15f, 0, 1, 0};
        addToRotationTrackball(step, spin);
        // The axis is checked only while the record turns, since at angle 0 it has no bearing on
        // the rotation.
        if (spin[0] != 0.0f) {
            ASSERT_NEAR(lengthOf(spin), 1.0f, 1e-3f) << "step " << i << " angle " << spin[0];
        }
    }
    // 20000 steps of 0.15 degrees: 3000 degrees, 8 whole turns and 120 degrees, up to rounding.
    EXPECT_NEAR(spin[0], 120.0f, 1.0f);
}

TEST(TrackballRandom, AMillionDragsAndCompositionsStayFinite) {
    std::mt19937_64 random(20261222);
    // Both ends are included, so areas of zero width or height occur, and positions reach far
    // outside the area.
    std::uniform_int_distribution<int64_t> size(0, 4000), position(-3000, 7000);
    std::uniform_real_distribution<float> angle(-720.0f, 720.0f), unit(-1.0f, 1.0f);
    float world[4] = {0, 0, 0, 0};
    for (int i = 0; i < 1000000; ++i) {
        int64_t w = size(random), h = size(random);
        startTrackball(position(random), position(random), 0, 0, w, h);
        float drag[4] = {0, 0, 0, 0};
        rollToTrackball(position(random), position(random), drag);
        ASSERT_TRUE(std::isfinite(drag[0]) && std::isfinite(drag[1]) && std::isfinite(drag[2]) &&
                    std::isfinite(drag[3]))
            << "drag " << i;
        ASSERT_GE(drag[0], 0.0f);
        ASSERT_LE(drag[0], 180.0f);
        // A drag that ends where it started leaves the zero record, whose axis has no length to
        // check.
        if (drag[0] != 0.0f) {
            ASSERT_NEAR(lengthOf(drag), 1.0f, 1e-3f) << "drag " << i;
        }

        float spin[4] = {angle(random), unit(random), unit(random), unit(random)};
        float l = lengthOf(spin);
        // Dividing by a length near zero would magnify rounding, so a very short axis is replaced
        // by x.
        if (l > 0.01f) {
            spin[1] /= l, spin[2] /= l, spin[3] /= l;
        } else {
            spin[1] = 1, spin[2] = 0, spin[3] = 0;
        }
        // Odd steps add the drag and even steps the random spin, all into one record, so errors
        // would build up across the run.
        addToRotationTrackball(i % 2 ? drag : spin, world);
        ASSERT_TRUE(std::isfinite(world[0]) && std::isfinite(world[1]) && std::isfinite(world[2]) &&
                    std::isfinite(world[3]))
            << "composition " << i;
        ASSERT_GE(world[0], 0.0f);
        ASSERT_LE(world[0], 360.0f);
        // Unlike the drag, this needs no test for angle 0: a composition that comes out as the
        // identity is stored with the axis (1, 0, 0).
        ASSERT_NEAR(lengthOf(world), 1.0f, 1e-3f) << "composition " << i << " angle " << world[0];
    }
}

}  // namespace
