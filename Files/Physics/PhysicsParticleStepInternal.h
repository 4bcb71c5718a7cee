// The parts of a particle step, shared by the step's files and their tests.
//
// Speeds are often given in critical speeds: the diameter per step, the
// speed at which a particle crosses one diameter in one step. Strengths
// "per step" take that share of an error away in one step.
#pragma once

#include "Files/Physics/PhysicsParticlesInternal.h"

#include <bit>
#include <vector>

// Water pressure: a particle whose contact weights (with neighbours and
// fixtures, each 1 - distance / diameter) sum above the rest weight (about
// the sum on the group-filling grid) is compressed, by its excess up to the
// largest weight; each contact pushes apart by the pressure strength, in
// critical speeds, times its weight and the excesses on its two sides.
constexpr float kParticlePressureStrength = 0.05f;
constexpr float kParticleRestWeight = 1.0f;
constexpr float kParticleMaxWeight = 5.0f;
// The share of a contact's relative velocity, per unit of weight, that
// viscous particles exchange at each step.
constexpr float kParticleViscosity = 0.25f;
// The strengths of the solvers below, the kit's defaults (the system keeps
// no way to change them).
constexpr float kParticleSpringStrength = 0.25f;         // a pair's distance, per step
constexpr float kParticleElasticStrength = 0.25f;        // a triad's shape, per step
constexpr float kParticlePowderStrength = 0.5f;          // powder repulsion, critical speeds
constexpr float kParticleTensilePressureStrength = 0.1f; // surface tension's pressure, critical speeds
constexpr float kParticleTensileNormalStrength = 0.2f;   // surface tension's smoothing, critical speeds
constexpr float kParticleEjectionStrength = 0.5f;        // out of solid groups, per step
constexpr float kParticleColourMixingStrength = 0.5f;    // of the colour difference, per contact and step
// Powder particles repel from the weight a pair has on the group-filling
// grid (1 - stride) on: closer than that, they push apart.
constexpr float kParticlePowderMinWeight = 1.0f - kParticleStride;
// No particle moves faster than one critical speed.
constexpr float kParticleMaxDiametersPerStep = 1.0f;
// A particle stopped at a fixture's surface stays this far out of it (the
// rigid-body library's linear slop).
constexpr float kParticleCollisionSlop = b2_linearSlop;
// A particle's inverse mass is this over density x diameter^2: the inverse
// of the grid spacing squared, 1 / 0.75^2, in the kit's rounding.
constexpr float kParticleInverseMassPerDiameterSquared = 1.777777f;

// ---- The neighbour search (PhysicsParticleContacts.cpp) -----------------------------------

// The search's tags: 4096 rows of a diameter in the high 12 bits, 2^20
// columns of 1/256 diameter in the low 20, 2048 diameters each way of the
// origin. Beyond that a position takes the nearest row or column.
constexpr float kTagRowOffset = 2048.0f;
constexpr float kTagColumnsPerDiameter = 256.0f;
constexpr float kTagColumnOffset = kTagColumnsPerDiameter * kTagRowOffset;
constexpr uint32_t kTagLastRow = 4095;
constexpr uint32_t kTagLastColumn = (uint32_t{1} << 20) - 1;
constexpr int kTagRowShift = 20;
// The search's tag of a point given in diameters, and of a point in metres
// at the system's radius (defined below).
inline uint32_t PhysicsParticles_Tag(float x, float y);
inline uint32_t PhysicsParticles_TagOf(const CPhysicsParticleSystem::Storage* storage, b2Vec2 position);
// 1 / sqrt(x) to within 0.2 % for x > 0, as the kit computes contact
// weights and normals: one Newton step from a guess read off the float's
// bits (defined below).
inline float PhysicsParticles_InverseSqrt(float x);
// The neighbour search of a step: tags every particle at its position,
// sorts the proxies by tag (from the order the last search left them in)
// and sweeps them once, each proxy against the later ones of its own row up
// to one diameter to its right and those of the next row from one diameter
// to its left to one to its right. Every pair closer than a diameter goes
// into buffers.contacts once, in the sweep's order.
void PhysicsParticles_UpdateContacts(CPhysicsParticleSystem::Storage* storage);
// The same pairs for a caller of its own (group connections, depths), in
// the order of a sort from index order; the system's proxies stay as they
// are.
void PhysicsParticles_FindContacts(const CPhysicsParticleSystem::Storage* storage,
                                   std::vector<PhysicsParticleContact>* contacts);
// Moves the proxies' indices through `newIndex` (old index to new one, -1
// for a particle removed), dropping removed ones and keeping the order.
void PhysicsParticles_RemapProxies(CPhysicsParticleSystem::Storage* storage, const std::vector<int32_t>& newIndex);
// The first proxy of the sorted [begin, end) whose tag is not below `tag`,
// and the first whose tag is above it: binary searches that probe as the
// standard library's lower and upper bounds do.
const PhysicsParticleProxy* PhysicsParticles_FirstFrom(const PhysicsParticleProxy* begin,
                                                       const PhysicsParticleProxy* end, uint32_t tag);
const PhysicsParticleProxy* PhysicsParticles_FirstAfter(const PhysicsParticleProxy* begin,
                                                        const PhysicsParticleProxy* end, uint32_t tag);
// Calls visit(index) for every particle inside `box` (metres) among the
// proxies whose tags lie between the box's corners': the sorted ones found
// by binary search, then those made since the last search (or all, after a
// new radius), one by one. Tags are those of the last search, or of where a
// particle was made. (The kit's proxy of a particle made since its last
// search holds whatever its memory held, so such a particle, and now and
// then the last sorted ones, can be missed: a new particle could pass
// through a fixture in its first step. Here every particle is found.)
template <typename Visit>
void PhysicsParticles_VisitInBox(const CPhysicsParticleSystem::Storage* storage, const b2AABB& box, Visit visit);

// ---- Fixtures (PhysicsParticleBodyContacts.cpp) ------------------------------------------

// The non-sensor fixtures whose boxes overlap `box`, in the world's query
// order, each once: a chain bound as two windings counts as its first.
void PhysicsParticles_GatherFixtures(b2World* world, const b2AABB& box, std::vector<b2Fixture*>* fixtures);
// The contacts of the particles with the fixtures near them, fixture by
// fixture: buffers.bodyContacts.
void PhysicsParticles_UpdateBodyContacts(b2World* world, CPhysicsParticleSystem::Storage* storage);
// A particle's inverse mass (0 when the density is not a positive finite
// number: such particles exchange nothing with bodies).
float PhysicsParticles_InverseMass(const CPhysicsParticleSystem::Storage* storage);

// ---- Collision and rigid groups ----------------------------------------------------------

// Each particle against each fixture near it, as a point: a ray from where
// it is, carried along by the body's last motion, to where its velocity
// takes it in this step. On a crossing its velocity becomes the one that
// takes it to the crossing (plus the slop along the surface's normal) and
// the body takes the particle's change of momentum along the normal there.
void PhysicsParticles_Collide(b2World* world, CPhysicsParticleSystem::Storage* storage, float timeStep);
// Before and after a world's body step: the bodies' transforms.
void PhysicsParticles_NoteBodiesBefore(b2World* world, CPhysicsParticleSystem::Storage* storage);
void PhysicsParticles_NoteBodiesAfter(CPhysicsParticleSystem::Storage* storage);
// Where the body was before its last step, seen from now: that step's
// starting transform when the body is where the step left it, else (a body
// made or moved by hand since) its present one.
b2Transform PhysicsParticles_PreviousTransform(const CPhysicsParticleSystem::Storage* storage, const b2Body* body);
// Each rigid group moves as one body: its particles take the rigid motion
// of the group's mean velocity and angular velocity about its centre, and
// the group's transform follows (PhysicsParticleRigid.cpp).
void PhysicsParticles_MoveRigidGroups(CPhysicsParticleSystem::Storage* storage, float timeStep);

// ---- Forces between particles and at fixtures ---------------------------------------------

// Adds -change to a's velocity and change to b's: the way every pair force
// acts (wall particles too: their velocities are cleared before they move).
inline void PhysicsParticles_PushPair(CPhysicsParticleSystem::Storage* storage, int32_t a, int32_t b, b2Vec2 change)
{
    storage->velocities[size_t(a)] -= change;
    storage->velocities[size_t(b)] += change;
}
// Exchanges the impulse `impulse` across a body contact: the particle's
// velocity changes by -impulse x its inverse mass, and a dynamic body takes
// +impulse at the particle.
void PhysicsParticles_PushBody(CPhysicsParticleSystem::Storage* storage, const PhysicsParticleBodyContact& contact,
                               b2Vec2 impulse, float inverseMass);
// Viscous particles share velocity with their neighbours and the fixtures
// they touch (PhysicsParticleViscous.cpp).
void PhysicsParticles_ApplyViscosity(CPhysicsParticleSystem::Storage* storage);
// Powder particles closer than the grid spacing to a neighbour or a
// fixture are pushed away from it (PhysicsParticlePowder.cpp).
void PhysicsParticles_ApplyPowder(CPhysicsParticleSystem::Storage* storage, float timeStep);
// Surface tension between tensile particles (PhysicsParticleTensile.cpp).
void PhysicsParticles_ApplyTension(CPhysicsParticleSystem::Storage* storage, float timeStep);
// Elastic triads turn back toward the shapes they were made with
// (PhysicsParticleElastic.cpp).
void PhysicsParticles_ApplyElasticity(CPhysicsParticleSystem::Storage* storage, float timeStep);
// Spring pairs pull back toward the distances they were made with
// (PhysicsParticleSpring.cpp).
void PhysicsParticles_ApplySprings(CPhysicsParticleSystem::Storage* storage, float timeStep);
// Solid groups push the particles of other groups out of their volume
// (PhysicsParticleSolid.cpp).
void PhysicsParticles_EjectFromSolids(CPhysicsParticleSystem::Storage* storage, float timeStep);
// Colour-mixing neighbours exchange colour (PhysicsParticleColourMixing.cpp).
void PhysicsParticles_MixColours(CPhysicsParticleSystem::Storage* storage);
// Water pressure between neighbours and against fixtures
// (PhysicsParticlePressure.cpp). Powder particles add no pressure of their
// own.
void PhysicsParticles_ApplyPressure(CPhysicsParticleSystem::Storage* storage, float timeStep);
// Takes part of the closing speed out of every contact (the system's
// damping); dynamic bodies get the particles' lost momentum.
void PhysicsParticles_ApplyContactDamping(CPhysicsParticleSystem::Storage* storage);

// A point's signed distance to a shape's child (negative inside) and the
// surface's outward normal there, as the kit measures it: no skin, and
// outside a polygon the largest distance beyond one of its faces. False
// when the shape has no surface to measure.
bool PhysicsParticles_SurfaceDistance(const b2Shape* shape, int32_t child, const b2Transform& transform, b2Vec2 point,
                                      float* distance, b2Vec2* normal);

// ---- Inline definitions ---------------------------------------------------------------------

// floor(value) within [0, last]; below 0 (or not a number) 0.
inline uint32_t PhysicsParticles_TagPart(float value, uint32_t last)
{
    if (value >= 0.0f && value < float(last) + 1.0f)
        return uint32_t(value);
    return value >= 0.0f ? last : 0u;
}

inline uint32_t PhysicsParticles_Tag(float x, float y)
{
    return (PhysicsParticles_TagPart(y + kTagRowOffset, kTagLastRow) << kTagRowShift) +
           PhysicsParticles_TagPart(kTagColumnsPerDiameter * x + kTagColumnOffset, kTagLastColumn);
}

inline uint32_t PhysicsParticles_TagOf(const CPhysicsParticleSystem::Storage* storage, b2Vec2 position)
{
    const float inverseDiameter = 1.0f / (2.0f * storage->radius);
    return PhysicsParticles_Tag(inverseDiameter * position.x, inverseDiameter * position.y);
}

inline float PhysicsParticles_InverseSqrt(float x)
{
    constexpr uint32_t kGuess = 0x5f3759df;
    const float half = 0.5f * x;
    const float guess = std::bit_cast<float>(kGuess - (std::bit_cast<uint32_t>(x) >> 1));
    return guess * (1.5f - half * guess * guess);
}

template <typename Visit>
void PhysicsParticles_VisitInBox(const CPhysicsParticleSystem::Storage* storage, const b2AABB& box, Visit visit)
{
    const float inverseDiameter = 1.0f / (2.0f * storage->radius);
    const uint32_t low = PhysicsParticles_Tag(inverseDiameter * box.lowerBound.x, inverseDiameter * box.lowerBound.y);
    const uint32_t high = PhysicsParticles_Tag(inverseDiameter * box.upperBound.x, inverseDiameter * box.upperBound.y);
    const PhysicsParticleProxy* begin = storage->proxies.data();
    const PhysicsParticleProxy* sortedEnd = begin + storage->sortedProxies;
    const PhysicsParticleProxy* end = begin + storage->proxies.size();
    const b2Vec2* positions = storage->positions.data();
    const auto visitInside = [&](const PhysicsParticleProxy* proxy) {
        const b2Vec2 p = positions[proxy->index];
        if (box.lowerBound.x <= p.x && p.x <= box.upperBound.x && box.lowerBound.y <= p.y && p.y <= box.upperBound.y)
            visit(proxy->index);
    };
    const PhysicsParticleProxy* first = PhysicsParticles_FirstFrom(begin, sortedEnd, low);
    const PhysicsParticleProxy* last = PhysicsParticles_FirstAfter(first, sortedEnd, high);
    for (const PhysicsParticleProxy* proxy = first; proxy != last; ++proxy)
        visitInside(proxy);
    for (const PhysicsParticleProxy* proxy = sortedEnd; proxy != end; ++proxy)
        if (low <= proxy->tag && proxy->tag <= high)
            visitInside(proxy);
}
