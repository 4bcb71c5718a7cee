// The physics_fixture_* built-ins that make and edit fixture definitions.
// Binding them to instances is in Function_PhysicsBody.cpp.
//
// Every built-in here that takes a fixture id, except the deletion, reports
// the missing-fixture error for an unknown id and does nothing more. Shape
// lengths are room units: they enter the definition times the current
// world's scale, so those setters need the current room to have a world.
#include "Files/Function/Function_PhysicsInternal.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Physics/Physics.h"

#include <cstdint>

namespace
{
// Creates, edits and deletes fixture definitions, which scripts hold by id. A setter first
// resolves the id through FixtureArg, and one that takes lengths then gets the world through
// WorldForShape; either helper raises its own error and returns null, which ends the call. A
// definition is made first, given a shape and material, and then bound. Polygon points come one at
// a time, after the polygon shape has been chosen.
constexpr int kArgFixture = 0;
// Several names share an index because each built-in has its own argument layout: index 1 is a
// value, an x, a half-width or the first edge x. A new index must stay below the argument count in
// the registration table.
constexpr int kArgValue = 1;
constexpr int kArgX = 1;
constexpr int kArgY = 2;
constexpr int kArgHalfWidth = 1;
constexpr int kArgHalfHeight = 2;
constexpr int kArgEdgeX1 = 1;
constexpr int kArgEdgeY1 = 2;
constexpr int kArgEdgeX2 = 3;
constexpr int kArgEdgeY2 = 4;

constexpr const char* kAddPointFailedText =
    "The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points";

// The definition named by the first argument, or null after the error.
CPhysicsFixture* FixtureArg(RValue* args)
{
    CPhysicsFixture* fixture = PhysicsFixture_Find(ZkGI32(args, kArgFixture));
    if (fixture == nullptr)
        RaiseRuntimeError("%s", kPhysicsNoFixtureText);
    return fixture;
}

// The current room's world, or null after the error.
CPhysicsWorld* WorldForShape()
{
    CPhysicsWorld* world = Physics_CurrentWorld();
    if (world == nullptr)
        RaiseRuntimeError("%s", kPhysicsNoWorldText);
    return world;
}
} // namespace

void F_PhysicsFixtureCreate(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    const CPhysicsFixture* fixture = PhysicsFixture_Create();
    // A failed creation gives the script -1 and raises no error here.
    result = RValue_MakeReal(fixture != nullptr ? fixture->id : -1);
}

void F_PhysicsFixtureDelete(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    PhysicsFixture_Delete(ZkGI32(args, kArgFixture));
}

// Takes no on/off argument and can only turn the setting on. Like awake and the two dampings, it
// sits beside the Box2D fixture definition and not inside it, because in Box2D these belong to the
// body.
void F_PhysicsFixtureSetKinematic(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CPhysicsFixture* fixture = FixtureArg(args))
        fixture->kinematic = true;
}

void F_PhysicsFixtureSetAwake(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CPhysicsFixture* fixture = FixtureArg(args))
        fixture->awake = ZkGB(args, kArgValue);
}

void F_PhysicsFixtureSetDensity(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Stored as given; the kit checks it when the definition is bound.
    if (CPhysicsFixture* fixture = FixtureArg(args))
        fixture->definition.density = ZkGF(args, kArgValue);
}

void F_PhysicsFixtureSetRestitution(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CPhysicsFixture* fixture = FixtureArg(args))
        fixture->definition.restitution = ZkGF(args, kArgValue);
}

void F_PhysicsFixtureSetFriction(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CPhysicsFixture* fixture = FixtureArg(args))
    {
        // Clamped at 0 like the setter for bound fixtures: -2 is stored as 0.
        const float friction = ZkGF(args, kArgValue);
        fixture->definition.friction = friction < 0.0f ? 0.0f : friction;
    }
}

// Values beyond 16 bits wrap: 65535 becomes -1, 65536 becomes 0 and -3 stays -3. The sign matters
// in Box2D: fixtures that share a positive group always collide, those that share a negative one
// never do, and 0 leaves the choice to the category and mask bits.
void F_PhysicsFixtureSetCollisionGroup(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // The low 16 bits of the group, as a signed number.
    if (CPhysicsFixture* fixture = FixtureArg(args))
        fixture->definition.filter.groupIndex =
            static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(ZkGI32(args, kArgValue))));
}

void F_PhysicsFixtureSetSensor(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // A Box2D sensor reports contacts but does not push other bodies.
    if (CPhysicsFixture* fixture = FixtureArg(args))
        fixture->definition.isSensor = ZkGB(args, kArgValue);
}

void F_PhysicsFixtureSetLinearDamping(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CPhysicsFixture* fixture = FixtureArg(args))
        fixture->linearDamping = ZkGF(args, kArgValue);
}

void F_PhysicsFixtureSetAngularDamping(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CPhysicsFixture* fixture = FixtureArg(args))
        fixture->angularDamping = ZkGF(args, kArgValue);
}

// The radius is converted at the time of the call: 32 room units at a scale of 0.1 are passed on
// as 3.2. The fixture is not told the scale, so a later change of world does not convert the
// length again. The fixture is looked up before the world, so only one error is raised when both
// are missing.
void F_PhysicsFixtureSetCircleShape(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CPhysicsFixture* fixture = FixtureArg(args);
    if (fixture == nullptr)
        return;
    const CPhysicsWorld* world = WorldForShape();
    if (world == nullptr)
        return;
    fixture->SetCircleShape(ZkGF(args, kArgValue) * world->scale);
}

void F_PhysicsFixtureSetBoxShape(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CPhysicsFixture* fixture = FixtureArg(args);
    if (fixture == nullptr)
        return;
    const CPhysicsWorld* world = WorldForShape();
    if (world == nullptr)
        return;
    fixture->SetBoxShape(ZkGF(args, kArgHalfWidth) * world->scale, ZkGF(args, kArgHalfHeight) * world->scale);
}

void F_PhysicsFixtureSetEdgeShape(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CPhysicsFixture* fixture = FixtureArg(args);
    if (fixture == nullptr)
        return;
    const CPhysicsWorld* world = WorldForShape();
    if (world == nullptr)
        return;
    // Both end points use the same factor; at 0.1, an edge from (0, 0) to (50, 20) becomes (0, 0)
    // to (5, 2).
    const float scale = world->scale;
    fixture->SetEdgeShape(b2Vec2(ZkGF(args, kArgEdgeX1) * scale, ZkGF(args, kArgEdgeY1) * scale),
                          b2Vec2(ZkGF(args, kArgEdgeX2) * scale, ZkGF(args, kArgEdgeY2) * scale));
}

// Needs no world because it passes no lengths; each point is scaled when it is added.
void F_PhysicsFixtureSetPolygonShape(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CPhysicsFixture* fixture = FixtureArg(args))
        fixture->SetPolygonShape();
}

// The second argument is read as a boolean and passed on; with no length to convert, no world is
// needed here either.
void F_PhysicsFixtureSetChainShape(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CPhysicsFixture* fixture = FixtureArg(args))
        fixture->SetChainShape(ZkGB(args, kArgValue));
}

void F_PhysicsFixtureAddPoint(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CPhysicsFixture* fixture = FixtureArg(args);
    if (fixture == nullptr)
        return;
    const CPhysicsWorld* world = WorldForShape();
    if (world == nullptr)
        return;
    // Scaled before the fixture sees it, so AddPoint judges the point in the world's units. One
    // error text covers every refusal, so the script is not told which condition failed.
    const b2Vec2 point(ZkGF(args, kArgX) * world->scale, ZkGF(args, kArgY) * world->scale);
    if (!fixture->AddPoint(point))
        RaiseRuntimeError("%s", kAddPointFailedText);
}
