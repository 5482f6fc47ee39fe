// The trackball's arithmetic. Stored values, products and sums are single precision; square roots,
// absolute values, the inverse tangent and cosine, sine, cosine, reciprocals and halvings are taken
// in double on the widened float and rounded back, so the results are the same to the last bit on
// every IEEE machine (the build turns off contraction into fused multiply-adds).
#include "trackball/trackball.h"

#include <cmath>
#include <limits>

namespace {

// Dead zone of rollToTrackball, in pointer units: 0.001 as a float, widened for the comparison.
const float kTol = 0.001f;
// Radians to degrees, 180/pi rounded to a float (57.29578).
const float kRad2Deg = static_cast<float>(180.0 / M_PI);
// Degrees to radians, pi/180 rounded to a float (0.017453292).
const float kDeg2Rad = static_cast<float>(M_PI / 180.0);
// Distance of a composed w from 1 below which the composition counts as the identity (double).
const double kIdentityTolerance = 1e-7;

// Centre of the ball in the caller's pointer coordinates.
int64_t gXCenterTrackball = 0, gYCenterTrackball = 0;
// Radius of the ball in pointer units, half the smaller side of the area.
float gRadiusTrackball = 0.0f;
// Where the drag began, on the ball, relative to the centre (x, y, z; z the height above the area).
float gStartPtTrackball[3] = {0.0f, 0.0f, 0.0f};
// The latest point of the drag, relative to the centre.
float gEndPtTrackball[3] = {0.0f, 0.0f, 0.0f};

float dsqrt(float v) {
    return static_cast<float>(std::sqrt(static_cast<double>(v)));
}
float dfabs(float v) {
    return static_cast<float>(std::fabs(static_cast<double>(v)));
}
float recip(float v) {
    return static_cast<float>(1.0 / static_cast<double>(v));
}
float half(float v) {
    return static_cast<float>(static_cast<double>(v) * 0.5);
}

// The pointer's offset from the centre, formed in integer arithmetic (saturating), then a float.
float offsetFromCentre(int64_t v, int64_t centre) {
    int64_t d;
    if (__builtin_sub_overflow(v, centre, &d))
        d = v < centre ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    return static_cast<float>(d);
}

// Height above the area of the point (x, y) relative to the centre: 0 outside the circle,
// sqrt(r^2 - x^2 - y^2) on or inside it.
float heightOnBall(float x, float y) {
    float xxyy = x * x + y * y;
    float rad2 = gRadiusTrackball * gRadiusTrackball;
    if (xxyy > rad2) return 0.0f;
    return dsqrt(rad2 - xxyy);
}

bool allFinite(const float* v, int n) {
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

// The drag's rotation from directions alone, in double; serves only inputs so large that the
// single-precision squares overflow, where the exact float formulas give no finite answer.
void rollInDouble(const float s[3], const float e[3], float rot[4]) {
    double sn = std::hypot(std::hypot(double(s[0]), double(s[1])), double(s[2]));
    double en = std::hypot(std::hypot(double(e[0]), double(e[1])), double(e[2]));
    double a[3] = {s[0] / sn, s[1] / sn, s[2] / sn}, b[3] = {e[0] / en, e[1] / en, e[2] / en};
    double c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    double lc = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
    double cosAng = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    rot[0] = static_cast<float>(std::atan2(lc, cosAng) * (180.0 / M_PI));
    if (lc > 0.0) {
        rot[1] = float(c[0] / lc), rot[2] = float(c[1] / lc), rot[3] = float(c[2] / lc);
    } else {
        rot[1] = 0.0f, rot[2] = 0.0f, rot[3] = 1.0f;
    }
}

// Converts the record A into the quaternion q = (axis * sin(angle/2), cos(angle/2)); the axis is
// taken as it stands, not normalised. The zero record gives (0, 0, 0, 1).
void rotation2Quat(const float A[4], float q[4]) {
    float ang2 = half(A[0] * kDeg2Rad);
    float sinAng2 = static_cast<float>(std::sin(static_cast<double>(ang2)));
    q[0] = A[1] * sinAng2;
    q[1] = A[2] * sinAng2;
    q[2] = A[3] * sinAng2;
    q[3] = static_cast<float>(std::cos(static_cast<double>(ang2)));
}

void setIdentity(float A[4]) {
    A[0] = 0.0f;
    A[1] = 1.0f;
    A[2] = 0.0f;
    A[3] = 0.0f;
}

}  // namespace

int64_t truncateToInt64(double v) {
    if (!(v == v)) return 0;
    if (v >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
    if (v <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(v);
}

void startTrackball(int64_t x, int64_t y, int64_t originX, int64_t originY, int64_t width,
                    int64_t height) {
    float nx = static_cast<float>(width);
    float ny = static_cast<float>(height);
    gRadiusTrackball = nx > ny ? half(ny) : half(nx);
    gXCenterTrackball = truncateToInt64(double(originX) + double(width) * 0.5);
    gYCenterTrackball = truncateToInt64(double(originY) + double(height) * 0.5);
    gStartPtTrackball[0] = offsetFromCentre(x, gXCenterTrackball);
    gStartPtTrackball[1] = offsetFromCentre(y, gYCenterTrackball);
    gStartPtTrackball[2] = heightOnBall(gStartPtTrackball[0], gStartPtTrackball[1]);
}

void rollToTrackball(int64_t x, int64_t y, float rot[4]) {
    const float* s = gStartPtTrackball;
    float* e = gEndPtTrackball;
    e[0] = offsetFromCentre(x, gXCenterTrackball);
    e[1] = offsetFromCentre(y, gYCenterTrackball);
    if (double(dfabs(e[0] - s[0])) < double(kTol) && double(dfabs(e[1] - s[1])) < double(kTol))
        return;
    e[2] = heightOnBall(e[0], e[1]);

    float out[4];
    out[1] = s[1] * e[2] - s[2] * e[1];
    out[2] = s[2] * e[0] - s[0] * e[2];
    out[3] = s[0] * e[1] - s[1] * e[0];
    float ls = recip(dsqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]));
    float le = recip(dsqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]));
    float cosAng = ((s[0] * e[0] + s[1] * e[1] + s[2] * e[2]) * ls) * le;
    float lr = dsqrt(out[1] * out[1] + out[2] * out[2] + out[3] * out[3]);
    float sinAng = (lr * ls) * le;
    out[0] = static_cast<float>(std::atan2(double(sinAng), double(cosAng))) * kRad2Deg;

    if (lr == 0.0f) {
        // Start and end in the same or the opposite direction from the centre: the cross product
        // gives no axis. Opposite rim points turn by 180 degrees about z, as every other
        // rim-to-rim drag does; the same direction gives angle 0 with a finite axis.
        out[1] = 0.0f;
        out[2] = 0.0f;
        out[3] = 1.0f;
        if (!std::isfinite(out[0])) out[0] = 0.0f;  // a zero-sized ball: no direction at all
    } else {
        lr = recip(lr);
        out[1] *= lr;
        out[2] *= lr;
        out[3] *= lr;
    }
    if (!allFinite(out, 4)) rollInDouble(s, e, out);
    if (!allFinite(out, 4)) out[0] = 0.0f, out[1] = 0.0f, out[2] = 0.0f, out[3] = 1.0f;
    for (int i = 0; i < 4; ++i)
        rot[i] = out[i];
}

void addToRotationTrackball(const float dA[4], float A[4]) {
    float q0[4], q1[4], q2[4];
    rotation2Quat(A, q0);
    rotation2Quat(dA, q1);

    q2[0] = q1[0] * q0[3] + (q1[3] * q0[0] + (q1[1] * q0[2] - q1[2] * q0[1]));
    q2[1] = q1[1] * q0[3] + (q1[3] * q0[1] + (q1[2] * q0[0] - q1[0] * q0[2]));
    q2[2] = q1[2] * q0[3] + (q1[3] * q0[2] + (q1[0] * q0[1] - q1[1] * q0[0]));
    q2[3] = ((q1[3] * q0[3] - q1[0] * q0[0]) - q1[1] * q0[1]) - q1[2] * q0[2];

    if (std::fabs(double(q2[3]) - 1.0) < kIdentityTolerance) {
        setIdentity(A);
        return;
    }
    // Rounding can carry w just past +-1, where the inverse cosine is undefined; at w = +-1 the
    // sine of the half angle is 0 and the rotation is a whole number of turns: the identity.
    float w = q2[3];
    if (w >= 1.0f || w <= -1.0f || !std::isfinite(w)) {
        setIdentity(A);
        return;
    }
    float theta2 = static_cast<float>(std::acos(double(w)));
    float sinTheta2 = static_cast<float>(1.0 / std::sin(double(theta2)));
    float out[4] = {(theta2 * 2.0f) * kRad2Deg, q2[0] * sinTheta2, q2[1] * sinTheta2,
                    q2[2] * sinTheta2};
    // Near a whole turn w carries few bits of the angle, and sin(acos(w)) no longer measures the
    // vector part: the axis would come out far from unit length, and since every later
    // composition takes the axis as it stands, the accumulated spin would stop being a rotation.
    // Such an axis (off by more than rounding) is brought back to unit length.
    double length =
        std::sqrt(double(out[1]) * out[1] + double(out[2]) * out[2] + double(out[3]) * out[3]);
    if (std::fabs(length - 1.0) > 1e-4 && length > 0.0 && std::isfinite(length)) {
        out[1] = static_cast<float>(out[1] / length);
        out[2] = static_cast<float>(out[2] / length);
        out[3] = static_cast<float>(out[3] / length);
    }
    if (!allFinite(out, 4) || length == 0.0) {
        setIdentity(A);
        return;
    }
    for (int i = 0; i < 4; ++i)
        A[i] = out[i];
}

void resetTrackballForTesting() {
    gXCenterTrackball = gYCenterTrackball = 0;
    gRadiusTrackball = 0.0f;
    for (int i = 0; i < 3; ++i)
        gStartPtTrackball[i] = gEndPtTrackball[i] = 0.0f;
}
