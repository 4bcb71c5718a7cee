// The kit's own checks: the texts its failure handler receives and the tests
// each function runs before calling the rigid-body library.
#pragma once

#include "Files/Physics/PhysicsKit.h"

// ---- Texts of failed checks ------------------------------------------------------------------

inline constexpr const wchar_t* kKitCheckLocked = L"the physics world is locked during its step";
inline constexpr const wchar_t* kKitCheckNotFinite = L"a physics value is not a finite number";
inline constexpr const wchar_t* kKitCheckMissing = L"no physics world, body, fixture or joint was given";
inline constexpr const wchar_t* kKitCheckTimeStep = L"the physics time step is negative";
inline constexpr const wchar_t* kKitCheckBodyType = L"a body's type is not static, kinematic or dynamic";
inline constexpr const wchar_t* kKitCheckDamping = L"a body's damping is negative";
inline constexpr const wchar_t* kKitCheckInertia = L"the body's inertia is not above its mass times its squared centre";
inline constexpr const wchar_t* kKitCheckPolygonCount = L"a polygon needs 3 to 8 points";
inline constexpr const wchar_t* kKitCheckPolygonHull = L"the polygon's points make no convex shape with an area";
inline constexpr const wchar_t* kKitCheckChainCount = L"a chain needs 2 points and a closed chain 3";
inline constexpr const wchar_t* kKitCheckChainClose = L"two neighbouring chain points are too close together";
inline constexpr const wchar_t* kKitCheckShape = L"the fixture's shape is empty or invalid";
inline constexpr const wchar_t* kKitCheckDensity = L"a fixture's density is negative";
inline constexpr const wchar_t* kKitCheckFriction = L"a fixture's friction is negative";
inline constexpr const wchar_t* kKitCheckForeign = L"the body, fixture or joint belongs elsewhere";
inline constexpr const wchar_t* kKitCheckSameBody = L"a joint needs two different bodies";
inline constexpr const wchar_t* kKitCheckLimits = L"a joint's lower limit is above its upper limit";
inline constexpr const wchar_t* kKitCheckNegative = L"a joint's force, torque, length or spring value is negative";
inline constexpr const wchar_t* kKitCheckPulleyRatio = L"a pulley's ratio is 0 or less";
inline constexpr const wchar_t* kKitCheckGear = L"a gear joins only revolute and prismatic joints";
inline constexpr const wchar_t* kKitCheckJointKind = L"the joint has no such setting";

// The largest length a distance joint takes (the library clamps to it).
inline constexpr float kKitLargestLength = 100000.0f * b2_lengthUnitsPerMeter;

// ---- Tests -----------------------------------------------------------------------------------

// Reports `text` unless `ok`; returns `ok`. The handler may throw, so every
// caller runs its checks before changing anything.
bool KitCheck(bool ok, const wchar_t* text);
inline bool KitFinite(float value)
{
    return b2IsValid(value);
}
inline bool KitFinite(b2Vec2 value)
{
    return value.IsValid();
}
// The world is there and not in its step.
bool KitCheckUnlocked(const b2World* world);

// The polygon's vertices as the library would keep them: welded, wrapped in
// a hull of 3 to 8 points, each edge longer than the library's epsilon and an
// area above it. False for non-finite points.
bool KitPolygonHull(const b2Vec2* points, int32_t count, b2Vec2* hull, int32_t* hullCount);
// The polygon's area as the library's mass computation finds it.
float KitPolygonArea(const b2Vec2* vertices, int32_t count);
// The shape can go into a fixture: finite geometry, a polygon with an area,
// a chain with points.
bool KitShapeUsable(const b2Shape* shape);

// Whether the library's mass reset would keep a positive inertia about the
// centre for the body as it would be: `type`, `fixedRotation`, plus the
// `added` shape at `addedDensity` (null: none), less the parts of `removed`.
struct KitMassChange
{
    b2BodyType type;
    bool fixedRotation;
    const b2Shape* added = nullptr;
    float addedDensity = 0.0f;
    const PhysicsFixtureRecord* removed = nullptr;
};
KitMassChange KitMassAsIs(const b2Body* body);
bool KitMassResetKeepsInertia(const b2Body* body, const KitMassChange& change);
