// The trackball to the bit: a seeded table of drags and compositions whose results were worked
// out once from the trackball's single- and double-precision steps, written as exact bit
// patterns. Any change of precision or of the order of the steps changes some of them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "trackball/trackball.h"

namespace {

// Replays two fixed tables through the trackball functions and compares each float of a result by
// its bit pattern, so a difference in the last bit or in the sign of a zero fails. A drag row goes
// to startTrackball, which keeps the start point and the area for the rollToTrackball call that
// follows; the second call is given neither, so the order matters. A composition row goes to
// addToRotationTrackball, which overwrites its second argument with the result. Both kinds of
// result are an angle in degrees followed by an axis, and sameBits judges them through bitsOf.
struct DragCase {
    // The rows are filled by position, so swapping two of these fields would still compile and
    // would change the meaning of the table. Start, origin and end (x, y) share one coordinate
    // system, and the centre is the origin plus half the size. In the first row it is (-71 + 197,
    // -27 + 114) = (126, 87), which puts the start at (186, -130) and the end at (-130, -113) from
    // it. Both are outside the circle, so the turn is the angle between the two directions, about
    // 104.05 degrees, and the negative cross product makes the axis -z.
    int64_t startX, startY, originX, originY, width, height, x, y;
    // Element 0 is the angle and elements 1 to 3 are the axis. The literals are doubles, but each
    // fits the 24 significant bits of a float, so storing them here rounds nothing. Zeros carry a
    // sign on purpose: the first row wants 0 for x and -0 for y. Some axes along z end in
    // 0x1.fffffep-1, the float just below 1, where exact arithmetic would give 1; that rounding is
    // part of what is pinned.
    float want[4];
};

// One composition: two rotations and their product, each as angle and axis. As in the drag table,
// the rows are filled by position, and all three arrays have the same type, so the compiler would
// not notice an exchange of dA and A.
struct ComposeCase {
    // A is the rotation applied first and dA the one applied after it. In the first row dA turns
    // by about 98.28 degrees and A by about 77.72, and the dot product of their axes is about
    // -0.713. The cosine of half the resulting angle is cos 49.14 * cos 38.86 + 0.713 * sin 49.14
    // * sin 38.86, about 0.848, which is a turn of about 64.09 degrees, the first element of want.
    // The dot product is symmetric, so only the axis shows which of the two came first.
    float dA[4], A[4], want[4];
};

// Generated once from a seeded generator; the inputs are part of the table.
const DragCase kDrags[] = {
    {312, -43, -71, -27, 394, 228, -4, -26, {0x1.a03468p+6, 0x0p+0, -0x0p+0, -0x1p+0}},
    {212, 166, 45, -52, 156, 517, 139, 454, {0x1.ba09d2p+6, -0x0p+0, 0x0p+0, 0x1p+0}},
    {430,
     306,
     43,
     -77,
     417,
     844,
     64,
     691,
     {0x1.f3c498p+6, -0x1.065a62p-1, -0x1.1b957cp-2, 0x1.a02f58p-1}},
    {125, -285, 33, -90, 193, 867, 219, 481, {0x1.2681d8p+7, -0x0p+0, 0x0p+0, 0x1p+0}},
    {364, -129, -97, 57, 553, 817, 586, 462, {0x1.211d48p+6, 0x0p+0, 0x0p+0, 0x1.fffffep-1}},
    {391,
     183,
     -79,
     84,
     818,
     770,
     508,
     412,
     {0x1.49f93ap+5, -0x1.ad9088p-1, 0x1.f7d7f2p-3, 0x1.f0ffeep-2}},
    {-96, -254, -37, -35, 259, 956, 255, 1052, {0x1.67c736p+7, -0x0p+0, 0x0p+0, -0x1p+0}},
    {876, 385, 64, 94, 862, 508, 287, 92, {0x1.0d48p+7, 0x0p+0, -0x0p+0, -0x1p+0}},
    {83, 971, 64, 82, 190, 729, 272, 592, {0x1.6fceaep+5, 0x0p+0, 0x0p+0, -0x1.fffffep-1}},
    {209, 53, 73, 69, 439, 227, 32, 70, {0x1.0f7fe2p+5, 0x0p+0, 0x0p+0, -0x1p+0}},
    {364,
     410,
     -21,
     -4,
     546,
     579,
     216,
     15,
     {0x1.d40f68p+6, 0x1.d1e0b6p-1, -0x1.2e20bep-3, -0x1.8cf8f8p-2}},
    {1236, 736, 60, 67, 962, 755, -3, 58, {0x1.4edceap+7, 0x0p+0, -0x0p+0, -0x1p+0}},
    {62, 909, -71, 4, 199, 800, -64, 490, {0x1.96422cp+5, 0x0p+0, -0x0p+0, 0x1p+0}},
    {-82, 651, 41, 52, 744, 664, 141, 819, {0x1.da3ffep+4, 0x0p+0, 0x0p+0, -0x1p+0}},
    {907, 82, 30, -59, 747, 397, 464, 409, {0x1.4ee2eap+6, -0x0p+0, 0x0p+0, 0x1p+0}},
    {752, -16, 70, 5, 894, 157, 691, -14, {0x1.92ce9p+2, 0x0p+0, 0x0p+0, -0x1p+0}},
    {74, -14, 81, -75, 53, 118, 101, -43, {0x1.43c1f8p+6, 0x0p+0, 0x0p+0, 0x1p+0}},
    {7, 10, 17, -29, 62, 825, 63, 466, {0x1.600eacp+7, -0x0p+0, 0x0p+0, 0x1p+0}},
    {357, 17, 3, 96, 669, 583, 497, 711, {0x1.2d3fc2p+7, -0x0p+0, 0x0p+0, 0x1p+0}},
    {-7, -89, 45, -58, 790, 592, 730, 149, {0x1.fb01e2p+6, 0x0p+0, 0x0p+0, 0x1p+0}},
    {-178, 177, -41, 28, 603, 543, 659, -10, {0x1.fab84p+6, 0x0p+0, 0x0p+0, 0x1.fffffep-1}},
    {574, -235, -32, -34, 706, 946, 562, -154, {0x1.8ae46ap+0, 0x0p+0, 0x0p+0, 0x1p+0}},
    {-95, 219, 88, 54, 950, 222, -126, 256, {0x1.6a872p+1, 0x0p+0, 0x0p+0, -0x1p+0}},
    {281,
     392,
     -39,
     21,
     340,
     664,
     53,
     -6,
     {0x1.c9338ap+6, 0x1.c31e64p-2, -0x1.880f02p-4, -0x1.c9048ep-1}},
    {271, 264, 56, -77, 205, 832, 182, 598, {0x1.d91d72p+6, -0x0p+0, 0x0p+0, 0x1.fffffep-1}},
    {144, -30, -91, -71, 674, 916, 669, -144, {0x1.a249ecp+5, 0x0p+0, 0x0p+0, 0x1p+0}},
    {163, 91, 16, -27, 829, 177, 193, 172, {0x1.2af77p+4, 0x0p+0, 0x0p+0, -0x1p+0}},
    {635,
     190,
     19,
     -12,
     720,
     763,
     902,
     476,
     {0x1.aabf2ap+5, -0x1.fcb564p-4, 0x1.36cfb8p-1, 0x1.91dddcp-1}},
    {-26, 975, -85, 17, 100, 825, -33, 613, {0x1.495022p-2, 0x0p+0, 0x0p+0, 0x1.fffffep-1}},
    {391, 193, -81, 10, 417, 659, 427, 205, {0x1.380348p+2, 0x0p+0, 0x0p+0, 0x1p+0}},
    {292,
     533,
     -88,
     52,
     616,
     957,
     664,
     431,
     {0x1.33be38p+6, 0x1.bcd8b4p-3, 0x1.f2c46ap-1, -0x1.fbc8ccp-5}},
    {169,
     108,
     20,
     39,
     154,
     223,
     136,
     147,
     {0x1.f66236p+5, -0x1.f3b2eep-2, -0x1.ac503ap-1, 0x1.fe2a92p-3}},
    {186, -9, 12, -26, 215, 221, -32, 132, {0x1.1ecf24p+7, -0x0p+0, -0x0p+0, -0x1p+0}},
    {44, 44, 0, -86, 571, 165, -84, -67, {0x1.4dffc8p+4, 0x0p+0, 0x0p+0, 0x1p+0}},
    {868, 91, 30, -37, 678, 553, 60, 619, {0x1.2345ecp+7, -0x0p+0, -0x0p+0, 0x1p+0}},
    {726,
     317,
     50,
     38,
     865,
     247,
     428,
     72,
     {0x1.165394p+7, 0x1.c5d952p-2, -0x1.62eee2p-1, -0x1.22fbf4p-1}},
    {546, 52, 69, -76, 387, 211, 523, 139, {0x1.23925ep+4, 0x0p+0, 0x0p+0, 0x1.fffffep-1}},
    {600, 917, -38, -59, 978, 867, 575, -65, {0x1.29c3fap+7, 0x0p+0, 0x0p+0, -0x1p+0}},
    {449, 825, -98, 83, 592, 617, 613, 636, {0x1.d66c74p+4, 0x0p+0, 0x0p+0, -0x1.fffffep-1}},
    {206,
     571,
     -81,
     61,
     895,
     785,
     198,
     7,
     {0x1.87a56ap+6, 0x1.a11884p-1, -0x1.3a398p-2, 0x1.f7f2aap-2}},
};

// Generated once from a seeded generator; the inputs are part of the table.
const ComposeCase kCompositions[] = {
    {{0x1.891eb8p+6, -0x1.22f13cp-2, 0x1.65ae92p-1, -0x1.50390ap-1},
     {0x1.36e148p+6, 0x1.8e70d4p-1, -0x1.3e71d8p-1, 0x1.6427b8p-4},
     {0x1.005eb6p+6, -0x1.8df0acp-6, -0x1.201ff6p-3, -0x1.fac14ep-1}},
    {{0x1.7cccccp+5, -0x1.faf23ap-2, 0x1.b0d54ep-1, 0x1.9ade36p-3},
     {0x1.2d5c28p+5, 0x1.6bf9e8p-12, -0x1.4abb64p-1, -0x1.86d87cp-1},
     {0x1.0d8b0ap+5, -0x1.c493e2p-1, 0x1.24b7bep-2, -0x1.7aedb6p-2}},
    {{0x1.9970a4p+5, -0x1.8c3432p-1, -0x1.af33e2p-2, -0x1.e47d5p-2},
     {0x1.ef0a3ep+3, 0x1.e350fap-4, 0x1.419f4p-1, -0x1.89c4a2p-1},
     {0x1.ab7b16p+5, -0x1.3fbedcp-1, -0x1.430278p-2, -0x1.6dd16ap-1}},
    {{0x1.173334p+4, -0x1.378802p-1, -0x1.821ad8p-1, 0x1.fa34e2p-3},
     {0x1.a5c29p+6, -0x1.ae9d98p-1, -0x1.7288fcp-2, -0x1.9bc6f8p-2},
     {0x1.d77cecp+6, -0x1.907468p-1, -0x1.e855d6p-2, -0x1.9aab34p-2}},
    {{0x1.9e51ecp+7, -0x1.880c4p-1, -0x1.d41e0ap-3, 0x1.33cf34p-1},
     {0x1.24bd7p+8, -0x1.2da166p-1, 0x1.1390ap-1, 0x1.3496b8p-1},
     {0x1.909704p+7, 0x1.d20864p-2, 0x1.677efcp-3, -0x1.bef4dap-1}},
    {{0x1.1b9eb8p+7, -0x1.68ec76p-1, -0x1.67d8fap-5, -0x1.6a74p-1},
     {0x1.333334p+8, 0x1.1d8fe8p-1, 0x1.d02476p-3, 0x1.98d1fep-1},
     {0x1.4dd8fep+7, 0x1.787312p-1, 0x1.2224aap-3, 0x1.535d5ap-1}},
    {{0x1.9a8f5cp+4, 0x1.f5390cp-1, 0x1.99fc08p-5, -0x1.953a4ep-3},
     {0x1.f05c28p+6, 0x1.0bb9aep-1, -0x1.4bde72p-2, 0x1.93a644p-1},
     {0x1.0c122ap+7, 0x1.3071d6p-1, -0x1.efa158p-2, 0x1.48b3bap-1}},
    {{0x1.d2a3d8p+6, 0x1.c5b288p-1, -0x1.111056p-5, 0x1.d955ap-2},
     {0x1.3d570ap+7, 0x1.7229a6p-3, 0x1.2e0b7p-2, -0x1.e0634ap-1},
     {0x1.19e948p+7, 0x1.3af602p-3, 0x1.ef889ep-1, -0x1.97bbacp-3}},
    {{0x1.33851ep+7, 0x1.1cbf46p-3, -0x1.23f066p-1, 0x1.9e8baap-1},
     {0x1.da3d7p+7, 0x1.6925e2p-1, 0x1.34c338p-3, -0x1.629f96p-1},
     {0x1.136604p+7, 0x1.539906p-2, 0x1.dba7c6p-1, -0x1.5032bap-3}},
    {{0x1.10d47ap+8, -0x1.29a442p-1, 0x1.205df8p-2, -0x1.86d9ep-1},
     {0x1.eb47aep+7, 0x1.cab46ap-3, 0x1.f288d4p-1, 0x1.55f0fap-5},
     {0x1.1b7fep+7, 0x1.18e6a6p-1, -0x1.a84a58p-1, -0x1.c5b34ep-4}},
    {{0x1.43eb86p+7, 0x1.883f04p-3, 0x1.3b279ep-2, 0x1.dd2d2ap-1},
     {0x1.1de666p+8, 0x1.ee83dap-4, 0x1.38bcbp-1, -0x1.90a5cap-1},
     {0x1.3dc52ap+7, -0x1.43c0b4p-1, -0x1.df4818p-6, -0x1.8c5cfep-1}},
    {{0x1.8d70a4p+4, 0x1.2fe816p-2, 0x1.7b8ebp-1, -0x1.343484p-1},
     {0x1.2f3334p+7, 0x1.bd568ap-4, -0x1.5cac5cp-2, -0x1.de2cf4p-1},
     {0x1.414182p+7, -0x1.1ca2ap-4, -0x1.f0c96ep-3, -0x1.ef6eb2p-1}},
    {{0x1.91eb86p+7, 0x1.b4a062p-1, 0x1.043b8cp-1, 0x1.ebdedap-4},
     {0x1.ec70a4p+7, 0x1.567ff8p-1, -0x1.68602p-1, -0x1.e95d5ap-3},
     {0x1.73f8d4p+7, -0x1.2eb1e8p-1, 0x1.17da6ap-4, -0x1.9b74bap-1}},
    {{0x1.3fdeb8p+8, -0x1.4d09f6p-2, 0x1.7e355ap-4, -0x1.e1cd3p-1},
     {0x1.80ae14p+6, 0x1.955a7ep-1, 0x1.305f22p-1, -0x1.202e22p-3},
     {0x1.fe463ep+7, -0x1.3b84bap-1, -0x1.8100ecp-1, -0x1.df675cp-3}},
    {{0x1.5edc28p+8, 0x1.915ff6p-3, 0x1.ede14ap-1, 0x1.69477ep-3},
     {0x1.3acp+8, -0x1.b9c4fap-1, -0x1.64b332p-3, -0x1.e5eda6p-2},
     {0x1.5176eep+5, 0x1.afa178p-1, -0x1.0fb1e4p-6, 0x1.134216p-1}},
    {{0x1.7d6148p+7, -0x1.ee0cc8p-1, -0x1.fe410ep-3, -0x1.521bd4p-4},
     {0x1.06p+7, -0x1.77c17p-2, 0x1.9a3a1cp-3, -0x1.d11c5cp-1},
     {0x1.c1de7p+7, -0x1.4663b8p-3, -0x1.eb3716p-1, -0x1.dc8baap-3}},
    {{0x1.f1d70ap+6, 0x1.6d54bap-2, -0x1.cefe62p-1, -0x1.e03c76p-3},
     {0x1.23e148p+6, 0x1.4c1abcp-1, 0x1.376c86p-1, 0x1.d47806p-2},
     {0x1.a9cb98p+6, 0x1.73e25p-2, -0x1.998b82p-1, 0x1.e94126p-2}},
    {{0x1.6af5c2p+6, 0x1.a835acp-3, -0x1.384ddp-4, 0x1.f35f5cp-1},
     {0x1.426666p+6, -0x1.207e6ap-2, 0x1.154c5cp-2, 0x1.d749f8p-1},
     {0x1.436cap+7, -0x1.5f8a68p-3, -0x1.1303d4p-3, 0x1.f3b168p-1}},
    {{0x1.6730a4p+8, -0x1.e36ed8p-3, -0x1.6bbf48p-2, 0x1.cf18f4p-1},
     {0x1.6dccccp+7, 0x1.4af93ap-1, -0x1.62a8b4p-1, 0x1.47856cp-2},
     {0x1.62d1fap+7, -0x1.4910e8p-1, 0x1.650c8p-1, -0x1.44cfe4p-2}},
    {{0x1.1a4f5cp+8, -0x1.2d8868p-1, -0x1.f3df1p-2, 0x1.49c764p-1},
     {0x1.05cf5cp+8, -0x1.af4e4cp-2, -0x1.bc4fecp-1, -0x1.0dff18p-2},
     {0x1.28d82ap+7, 0x1.b210aap-1, 0x1.0ee0eap-1, 0x1.2e063ap-5}},
    {{0x1.47e148p+7, 0x1.dac2aep-3, 0x1.f17224p-1, 0x1.894c0ap-5},
     {0x1.494f5cp+8, 0x1.0c6b8ap-4, -0x1.c17464p-1, 0x1.e5d58ep-2},
     {0x1.55ea66p+7, -0x1.65e68ap-4, -0x1.fb8942p-1, -0x1.93f294p-4}},
    {{0x1.52051ep+8, -0x1.5711cep-1, 0x1.362e2ap-3, -0x1.741138p-1},
     {0x1.51f0a4p+7, 0x1.7f0fa8p-3, 0x1.23e12p-2, -0x1.e1536ep-1},
     {0x1.981c7cp+7, -0x1.7eac82p-3, -0x1.b8d88cp-2, 0x1.c41cbp-1}},
    {{0x1.4f8cccp+8, 0x1.339666p-1, -0x1.fb7522p-8, 0x1.994a3ap-1},
     {0x1.c1eb86p+5, 0x1.de7e44p-2, -0x1.64b832p-2, 0x1.a00b58p-1},
     {0x1.4585cp+8, -0x1.06338ap-2, 0x1.fdeeeep-2, -0x1.a83434p-1}},
    {{0x1.1c999ap+8, -0x1.0a70d6p-1, -0x1.51d34ep-1, -0x1.1589b6p-1},
     {0x1.48cf5cp+8, -0x1.f003d2p-1, -0x1.c31a56p-4, 0x1.c6e76cp-3},
     {0x1.74d0f2p+6, 0x1.514d38p-1, 0x1.6c97p-1, 0x1.f12032p-3}},
    {{0x1.08b334p+8, 0x1.d99a08p-2, 0x1.7a14e2p-1, -0x1.f67d14p-2},
     {0x1.220cccp+8, 0x1.d8c902p-4, 0x1.3534f6p-1, -0x1.93c906p-1},
     {0x1.3f5544p+7, -0x1.cfcc8cp-2, -0x1.1e0518p-1, 0x1.63c06ep-1}},
    {{0x1.e18f5cp+6, 0x1.f7e5e2p-1, 0x1.671bc6p-3, -0x1.a25574p-6},
     {0x1.0e7852p+8, -0x1.83f2ccp-4, 0x1.4a8aeep-1, 0x1.83fcaap-1},
     {0x1.bac19p+7, -0x1.2c09bap-1, -0x1.701b5cp-2, 0x1.73d05ap-1}},
    {{0x1.1f30a4p+8, 0x1.b07f82p-1, -0x1.df3a86p-2, 0x1.09e3ep-2},
     {0x1.3f0a3ep+3, 0x1.39a768p-1, -0x1.8d780cp-1, 0x1.3033a6p-3},
     {0x1.284072p+8, 0x1.c150a2p-1, -0x1.abee96p-2, 0x1.e14edcp-3}},
    {{0x1.2f5c28p+1, 0x1.85ac12p-2, 0x1.877e2ep-1, 0x1.0a4d12p-1},
     {0x1.83d70ap+4, 0x1.47124ep-1, 0x1.e4fe6ep-5, 0x1.88bef8p-1},
     {0x1.9ece4p+4, 0x1.4924bcp-1, 0x1.00382ep-3, 0x1.82eaf2p-1}},
    {{0x1.b15c28p+7, 0x1.83f9b4p-2, -0x1.5acef4p-1, 0x1.42db6ap-1},
     {0x1.db6148p+7, -0x1.7be388p-1, -0x1.d0ba2p-2, -0x1.f95086p-2},
     {0x1.0c83a8p+7, 0x1.2fe092p-1, 0x1.c05e98p-3, -0x1.8c8846p-1}},
    {{0x1.b76148p+7, -0x1.94c02ap-1, 0x1.2217fap-1, -0x1.dc1812p-3},
     {0x1.47ccccp+8, 0x1.8add12p-2, -0x1.ef0d2p-2, -0x1.925cdcp-1},
     {0x1.024368p+7, 0x1.2dfd2ap-1, -0x1.71a0c6p-1, 0x1.7285e6p-2}},
    {{0x1.c9c7aep+7, 0x1.508deap-4, -0x1.a94eb6p-1, -0x1.19ef8ap-1},
     {0x1.4bf5c2p+8, -0x1.963394p-1, 0x1.36ccbep-2, -0x1.0e2d2p-1},
     {0x1.07d618p+7, 0x1.3b116cp-3, 0x1.c5a5e8p-1, 0x1.bfda7ep-2}},
    {{0x1.b66666p+3, 0x1.659f96p-3, 0x1.d27a7p-2, 0x1.beef24p-1},
     {0x1.f8ccccp+4, 0x1.9fe19cp-3, -0x1.7117bp-1, -0x1.534566p-1},
     {0x1.4b464ep+4, 0x1.e70b1p-2, -0x1.7a5b08p-1, -0x1.e8a02p-2}},
    {{0x1.5a07aep+8, 0x1.7cdeeap-1, 0x1.555fe2p-1, -0x1.757efep-5},
     {0x1.9947aep+3, -0x1.e15966p-2, 0x1.dd24c4p-2, -0x1.7fcd0ep-1},
     {0x1.55091p+8, 0x1.a4c43cp-1, 0x1.cacf74p-3, 0x1.0c38bcp-1}},
    {{0x1.4363d8p+8, -0x1.0611cep-1, 0x1.5b6752p-2, -0x1.9417d8p-1},
     {0x1.62851ep+8, -0x1.afde1ap-1, -0x1.57d4c8p-2, -0x1.ad527cp-2},
     {0x1.42fd12p+5, 0x1.1df9ecp-1, -0x1.f50404p-3, 0x1.95cc9cp-1}},
    {{0x1.1c429p+7, 0x1.d8ed8p-4, -0x1.c739c2p-1, -0x1.c583c8p-2},
     {0x1.443334p+6, 0x1.09e096p-1, -0x1.0ba194p-1, -0x1.5a28fep-1},
     {0x1.a44058p+7, 0x1.bd0bfep-2, -0x1.bee558p-1, -0x1.c68334p-3}},
    {{0x1.28eb86p+7, 0x1.7a3cb8p-1, 0x1.0a8436p-1, 0x1.b66796p-2},
     {0x1.06ccccp+6, -0x1.bee962p-2, 0x1.a0caf8p-1, -0x1.886766p-2},
     {0x1.2b777ep+7, 0x1.05da8cp-2, 0x1.3982d6p-1, 0x1.7f0806p-1}},
    {{0x1.8f999ap+5, -0x1.53e7aep-1, -0x1.09c17p-4, -0x1.7d7388p-1},
     {0x1.33a666p+8, 0x1.9d5b6ep-2, -0x1.90dc1ep-1, -0x1.e4b956p-2},
     {0x1.260512p+8, 0x1.238d14p-1, -0x1.7af914p-1, 0x1.6e2d9ep-2}},
    {{0x1.f5f5c2p+7, 0x1.ba3398p-1, -0x1.e2413ap-4, -0x1.f5de36p-2},
     {0x1.e7f0a4p+7, 0x1.4e9a08p-1, -0x1.21ef6ep-2, 0x1.676706p-1},
     {0x1.499772p+7, -0x1.b59e88p-1, -0x1.d08f1cp-2, -0x1.024c84p-2}},
    {{0x1.f4d70ap+6, 0x1.296e18p-4, -0x1.c00eeap-1, 0x1.e9ebaep-2},
     {0x1.483d7p+8, -0x1.dc2b6p-1, -0x1.f4946p-3, 0x1.19096ap-2},
     {0x1.e2a91ep+7, -0x1.f1b5aep-3, 0x1.674a9ap-1, -0x1.56e314p-1}},
    {{0x1.c7f5c2p+6, 0x1.33de24p-4, -0x1.fc9ff8p-1, 0x1.628412p-4},
     {0x1.29a3d8p+8, 0x1.00e6c8p-2, 0x1.6775a4p-1, 0x1.553924p-1},
     {0x1.9550f4p+7, -0x1.362ef2p-2, 0x1.d522p-1, 0x1.0c5d98p-2}},
};

// Comparing these integers is stricter than comparing the floats with ==. 0.0f and -0.0f are equal
// as floats but give 0x00000000 and 0x80000000 here, and a NaN, which is unequal even to itself,
// matches another one with the same bits.
uint32_t bitsOf(float f) {
    uint32_t b;
    // Copying the bytes is the defined way to read a float's representation; going through a cast
    // uint32_t pointer would break the aliasing rules and let the optimiser misread it. The copy
    // takes sizeof b bytes, so it relies on float being 32 bits wide.
    std::memcpy(&b, &f, sizeof b);
    return b;
}

::testing::AssertionResult sameBits(const float got[4], const float want[4]) {
    // The array parameters are really pointers, so the 4 in their declarations is not enforced and
    // the caller must supply four readable floats. The loop leaves at the first component that
    // differs, and the failure text prints both values as hexfloat, the notation of the tables,
    // because decimal output at the default precision could show two neighbouring floats as the
    // same number.
    for (int i = 0; i < 4; ++i)
        if (bitsOf(got[i]) != bitsOf(want[i]))
            return ::testing::AssertionFailure()
                   << "component " << i << " is " << std::hexfloat << got[i] << ", not " << want[i];
    // Reached only after all four patterns have matched, so a correct angle cannot hide a wrong
    // axis.
    return ::testing::AssertionSuccess();
}

// Covers the path from screen points to a rotation. The table mixes drags between points outside
// the circle, whose axis lies along z, with drags that have an end inside it, whose axis has x and
// y parts as well.
TEST(TrackballBits, DragsGiveTheirRotationsToTheBit) {
    for (size_t i = 0; i < std::size(kDrags); ++i) {
        const DragCase& c = kDrags[i];
        // The trace stays active until the end of this pass of the loop and adds the row's index
        // to a failure, which otherwise would name only the component. The index counts from 0, so
        // "drag 0" is the first row of kDrags.
        SCOPED_TRACE("drag " + std::to_string(i));
        // The start point and area outlive the call, so each row sets them anew before it rolls.
        // Without this a row would be measured from the start of the row before it.
        startTrackball(c.startX, c.startY, c.originX, c.originY, c.width, c.height);
        // rollToTrackball leaves the record alone when the end equals the start. Each row wants an
        // angle other than zero, so a record left at these zeros fails on component 0 instead of
        // passing unnoticed.
        float rot[4] = {0, 0, 0, 0};
        rollToTrackball(c.x, c.y, rot);
        // EXPECT rather than ASSERT lets the remaining rows run after a mismatch. One run then
        // shows whether a change moved a single drag or the whole table, which helps to tell an
        // edge case from a change of precision.
        EXPECT_TRUE(sameBits(rot, c.want));
    }
}

// Covers the composition separately from the drags, since its inputs come from the table and not
// from rollToTrackball. A failure here together with passing drags therefore points to the
// composition's own steps.
TEST(TrackballBits, CompositionsGiveTheirRotationsToTheBit) {
    for (size_t i = 0; i < std::size(kCompositions); ++i) {
        const ComposeCase& c = kCompositions[i];
        SCOPED_TRACE("composition " + std::to_string(i));
        // The second argument is both input and output, and the table is const, so the row's A is
        // copied into a local array first. The element copies are exact and leave the bits of the
        // input as they are in the table.
        float A[4] = {c.A[0], c.A[1], c.A[2], c.A[3]};
        // The increment comes first and the accumulated rotation second. Exchanging them would
        // compose in the other order, which in general gives the same angle about a different
        // axis, and would also try to write into the const row.
        addToRotationTrackball(c.dA, A);
        // A now holds the composed rotation, no longer the row's input, which is why it is
        // compared with want and not with c.A.
        EXPECT_TRUE(sameBits(A, c.want));
    }
}

}  // namespace
