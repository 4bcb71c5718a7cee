// The physics fuzz target's input, shared with its corpus writer: the
// operations, the values they take and the target's caps.
#pragma once

#include <cstdint>
#include <limits>

namespace physicsfuzz
{

// The operation byte, taken modulo kOperationCount.
enum Operation : uint8_t
{
    kOpWorld,         // [scale u8]: physics_world_create, then the particle cap
    kOpEndWorld,      // the bodies go, then the world (as when its room ends)
    kOpGravity,       // [x i8][y i8] in 1/16 m/s^2
    kOpParticle,      // [flags u16][x i16][y i16][vx i8][vy i8][colour u16][alpha u8][category u8]
    kOpDeleteRegion,  // [x i16][y i16][size i16][circle or box u8][half height i16]
    kOpRadius,        // [u8]: kMinRadius + u8 / 4 room units
    kOpSettings,      // [which u8][value i8]: density, damping or gravity scale
    kOpGroupBegin,    // [flags u16][group flags u8][x i16][y i16][angle i16 /8 degrees][vx i8][vy i8]
                      // [spin i8][colour u16][alpha u8][strength i8][category u8]
    kOpGroupShape,    // [kind u8]: circle [radius i16], box [half width i16][half height i16],
                      // polygon, point [x i16][y i16]
    kOpGroups,        // [what u8][group u8][other group u8]: end, join, delete, flags [u8], queries, count
    kOpParticleFlags, // [index or category u16][flags u16][which u8][index + 1 u16 to delete]
    kOpFixtures,      // [what u8][fixture u8]: create, shape [kind u8 ...], material [which u8][i8], delete
    kOpBodies,        // [what u8][fixture u8][instance u8]: bind, bind with offset [x i16][y i16],
                      // remove [number u8]
    kOpStep,          // [u8]: 1 to 4 world updates
    kOpWild,          // lengths ending in 0xF now pick a value of kWildValues by their bits 4 to 6
    kOpDebugChecks,   // failed checks of the kit raise runtime errors from here on
    kOperationCount
};

// Lengths and positions are i16 / 64 room units.
constexpr double kLengthUnit = 64.0;

inline constexpr double kScales[] = {0.1, 1.0, 0.01, 0.5, 32.0};
inline constexpr double kWildValues[] = {std::numeric_limits<double>::quiet_NaN(),
                                         std::numeric_limits<double>::infinity(),
                                         -std::numeric_limits<double>::infinity(),
                                         1e30,
                                         -1e30,
                                         0.0,
                                         1e-30};

constexpr int32_t kMaxSteps = 24;
constexpr int32_t kMaxParticles = 256;
constexpr int32_t kMaxOperations = 256;
constexpr int32_t kMaxInstances = 4;
// Room units: the least particle radius, the reach of particle and group
// positions and sizes (the particles' spread over their radius bounds the
// grid of a group's triangulation), and of fixture positions and sizes.
constexpr double kMinRadius = 4.0;
constexpr double kParticleReach = 256.0;
constexpr double kReach = 1024.0;

} // namespace physicsfuzz
