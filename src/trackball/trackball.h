// The virtual trackball: lifts pointer positions onto a sphere sitting on a rectangular area and
// turns a drag into a rotation record; composes rotation records through quaternions.
// No windows, no OpenGL, no allocation. One drag at a time for the whole process.
//
// A rotation record is four floats: the angle in degrees, then the axis x, y, z. It is the same
// rotation as glRotatef with those four arguments; an angle of 0 means no rotation.
#pragma once

#include <cstdint>

// A double truncated toward zero into an int64, the trackball's pointer units, saturating
// instead of overflowing; NaN gives 0.
int64_t truncateToInt64(double v);

// Begins a drag at pointer position (x, y) over the area with origin (originX, originY) and size
// width x height, all in the caller's pointer units. The ball's radius is half the smaller side,
// its centre the middle of the area (truncated toward zero). Any values; no result.
void startTrackball(int64_t x, int64_t y, int64_t originX, int64_t originY, int64_t width,
                    int64_t height);

// Writes into rot[0..3] the rotation that carries the drag's start point onto the point under
// (x, y), measured from the start of the drag. The angle lies in [0, 180] degrees and the axis has
// unit length. Leaves rot untouched while the pointer is back at the start position. Meaningful
// only after startTrackball; every component written is finite.
void rollToTrackball(int64_t x, int64_t y, float rot[4]);

// Replaces the record A by the rotation that applies A first and then dA (both about fixed axes):
// R(A') = R(dA) * R(A). The result has an angle in [0, 360] and a unit axis up to rounding, or is
// the identity record (0, 1, 0, 0). dA is read only.
void addToRotationTrackball(const float dA[4], float A[4]);

// Forgets the drag: centre, radius and the start and end points back at 0.
void resetTrackballForTesting();
