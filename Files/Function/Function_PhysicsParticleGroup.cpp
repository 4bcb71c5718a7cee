// The particle-group built-ins: the world's group definition and its shape,
// making, joining and deleting groups, and the group queries.
#include "Files/Function/Function_PhysicsInternal.h"
#include "Files/Function/Function_PhysicsParticleInternal.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Physics/Physics.h"
#include "Files/Physics/PhysicsKit.h"
#include "Files/Physics/PhysicsParticleWorld.h"

#include <cmath>

namespace
{

// Builds particle groups in steps and answers queries about them by handle. The world holds one
// group definition and one shape: begin fills the definition, a shape call replaces the shape,
// points may be added to a polygon, and end makes the group and stores it under a handle.
// Definition and shape stay in the world afterwards, so what a new begin or shape call does not
// replace carries over. Join, delete and the queries turn a handle back into a group first.
// Lengths are scaled on the way in and unscaled on the way out.
constexpr float kDegreesToRadians = b2_pi / 180.0f;
// The inverse of the factor above, used by the angle and angular velocity queries.
constexpr float kRadiansToDegrees = 180.0f / b2_pi;

constexpr int kArg0 = 0;
constexpr int kArg1 = 1;
constexpr int kArg2 = 2;
constexpr int kArg3 = 3;
constexpr int kArg4 = 4;
constexpr int kArg5 = 5;
constexpr int kArg6 = 6;
constexpr int kArg7 = 7;
constexpr int kArg8 = 8;
constexpr int kArg9 = 9;
constexpr int kArg10 = 10;
constexpr int kArg11 = 11;

// The definition's shape becomes `shape` (the previous one is destroyed).
void ReplaceShape(CPhysicsWorld* world, b2Shape* shape)
{
    // The world owns the shape, so a shape passed in must come from new and must not be deleted by
    // the caller. Deleting null does nothing, which covers the first shape.
    delete world->particleGroupShape;
    world->particleGroupShape = shape;
    // Updated together with the owning pointer, since the definition would otherwise still point
    // to the deleted shape.
    world->particleGroupDef.shape = shape;
}

// A group query: -1 without a world, 0 for an invalid handle, else the value.
template <typename Get> void GetGroupValue(RValue& result, const char* name, RValue* args, Get get)
{
    // Two failures can be told apart by the result: -1 with an error for a missing world, and a
    // quiet 0 for a bad handle. The getter runs only with a valid group, so the lambdas below need
    // no null test.
    result = RValue_MakeReal(-1.0);
    CPhysicsWorld* world = ParticleWorldOrRaise(name);
    if (world == nullptr)
        return;
    const PhysicsParticleGroup* group = world->ParticleGroup(ZkGI32(args, kArg0));
    result = RValue_MakeReal(group != nullptr ? static_cast<double>(get(world, group)) : 0.0);
}

// The polygon is set again from its vertices; too few or a degenerate hull
// give the kit's fallback box.
void RebuildPolygon(b2PolygonShape* polygon)
{
    // The vertices are copied out first because PhysicsKit_SetPolygon writes to the same polygon
    // they come from.
    b2Vec2 points[b2_maxPolygonVertices];
    const int32_t count = polygon->m_count;
    for (int32_t i = 0; i < count; ++i)
        points[i] = polygon->m_vertices[i];
    PhysicsKit_SetPolygon(polygon, points, count);
}

} // namespace

// ---- The definition ---------------------------------------------------------------------------

void F_PhysicsParticleGroupBegin(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Leaves the shape alone, so a shape from an earlier group is used again unless a shape call
    // follows.
    CPhysicsWorld* world = ParticleWorldOrRaise("physics_particle_group_begin");
    if (world == nullptr)
        return;
    const float s = world->scale;
    PhysicsParticleGroupDef& definition = world->particleGroupDef;
    definition.flags = ZkGU32(args, kArg0);
    definition.groupFlags = ZkGU32(args, kArg1);
    definition.position = b2Vec2(ZkGF(args, kArg2) * s, ZkGF(args, kArg3) * s);
    // The angle changes sign as well as unit: 90 degrees becomes about -1.571 radians.
    definition.angle = -ZkGF(args, kArg4) * kDegreesToRadians;
    definition.linearVelocity = b2Vec2(ZkGF(args, kArg5) * s, ZkGF(args, kArg6) * s);
    // Only the unit changes here; the sign is kept.
    definition.angularVelocity = ZkGF(args, kArg7) * kDegreesToRadians;
    definition.colour = ParticleColourOf(ZkGI32(args, kArg8), ZkGF(args, kArg9));
    definition.strength = ZkGF(args, kArg10);
    // Fixed by this handler, with no script argument for it.
    definition.destroyAutomatically = true;
    definition.userData = ZkGI32(args, kArg11);
}

void F_PhysicsParticleGroupCircle(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CPhysicsWorld* world = ParticleWorldOrRaise("physics_particle_group_circle");
    if (world == nullptr)
        return;
    b2CircleShape* circle = new b2CircleShape();
    circle->m_p.SetZero();
    // A negative radius counts as its positive size: -50 at a scale of 0.1 gives 5.
    circle->m_radius = std::fabs(ZkGF(args, kArg0) * world->scale);
    ReplaceShape(world, circle);
}

// A half extent of 0 counts as 1.
void F_PhysicsParticleGroupBox(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CPhysicsWorld* world = ParticleWorldOrRaise("physics_particle_group_box");
    if (world == nullptr)
        return;
    float halfWidth = ZkGF(args, kArg0);
    float halfHeight = ZkGF(args, kArg1);
    if (halfWidth == 0.0f)
        halfWidth = 1.0f;
    if (halfHeight == 0.0f)
        halfHeight = 1.0f;
    b2PolygonShape* box = new b2PolygonShape();
    // The replacement of 0 by 1 happens before scaling, so a half width of 0 at a scale of 0.1
    // becomes 0.1 and not 1.
    box->SetAsBox(world->scale * halfWidth, world->scale * halfHeight);
    ReplaceShape(world, box);
}

// Starts an empty polygon that the add-point handler fills. It must be called before the points,
// since it throws away the earlier shape together with its points.
void F_PhysicsParticleGroupPolygon(RValue&, CInstance*, CInstance*, int, RValue*)
{
    CPhysicsWorld* world = ParticleWorldOrRaise("physics_particle_group_polygon");
    if (world == nullptr)
        return;
    b2PolygonShape* polygon = new b2PolygonShape();
    polygon->m_count = 0;
    ReplaceShape(world, polygon);
}

// Appended without a check; the hull is made when the group is.
void F_PhysicsParticleGroupAddPoint(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CPhysicsWorld* world = ParticleWorldOrRaise("physics_particle_group_add_point");
    if (world == nullptr)
        return;
    b2Shape* shape = world->particleGroupShape;
    // Without a shape, or with a circle, the point is ignored. A box is also of polygon type, so
    // points can be added after its four corners.
    if (shape == nullptr || shape->GetType() != b2Shape::e_polygon)
        return;
    b2PolygonShape* polygon = static_cast<b2PolygonShape*>(shape);
    // The vertex array has a fixed size, so points beyond the limit are dropped without an error.
    if (polygon->m_count >= b2_maxPolygonVertices)
        return;
    const float s = world->scale;
    // Stores the point in physics units and raises the count in one step. The polygon's other
    // data, such as its normals, does not match until RebuildPolygon runs.
    polygon->m_vertices[polygon->m_count++] = b2Vec2(ZkGF(args, kArg0) * s, ZkGF(args, kArg1) * s);
}

// ---- Groups -----------------------------------------------------------------------------------

void F_PhysicsParticleGroupEnd(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    result = RValue_MakeReal(-1.0);
    CPhysicsWorld* world = ParticleWorldOrRaise("physics_particle_group_end");
    if (world == nullptr)
        return;
    b2Shape* shape = world->particleGroupShape;
    // The points were only appended, so the polygon must be set properly before the system uses it
    // as a shape. A box also passes through here, from its own corners.
    if (shape != nullptr && shape->GetType() == b2Shape::e_polygon)
        RebuildPolygon(static_cast<b2PolygonShape*>(shape));
    // Set again from the owning pointer so that the definition and the world agree when the group
    // is made; it may be null if no shape call was made.
    world->particleGroupDef.shape = shape;
    PhysicsParticleGroup* group = world->particles->CreateGroup(world->particleGroupDef);
    if (group == nullptr)
        return;
    // The script knows a group only by this handle. A negative value means that it could not be
    // stored.
    const int32_t handle = PhysicsParticleWorld_StoreGroup(world, group);
    if (handle < 0)
    {
        // A group without a handle could never be reached or deleted by the script, so its
        // particles are destroyed and the group is released, in that order, and the result stays
        // -1.
        world->particles->DestroyParticlesInGroup(group);
        world->particles->ReleaseGroup(group);
        return;
    }
    result = RValue_MakeReal(handle);
}

// A group joined with itself is left as it is.
void F_PhysicsParticleGroupJoin(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CPhysicsWorld* world = ParticleWorldOrRaise("physics_particle_group_join");
    if (world == nullptr)
        return;
    const int32_t handleA = ZkGI32(args, kArg0);
    const int32_t handleB = ZkGI32(args, kArg1);
    PhysicsParticleGroup* a = world->ParticleGroup(handleA);
    PhysicsParticleGroup* b = world->ParticleGroup(handleB);
    // The pointers are compared and not the handles, so two handles to one group would be caught
    // too.
    if (a == nullptr || b == nullptr || a == b)
        return;
    // The second group is merged into the first, so handleA stays in use and handleB is given up.
    // Both groups must still be valid here, so the slot is released only afterwards.
    world->particles->JoinGroups(a, b);
    PhysicsParticleWorld_ReleaseSlot(world, handleB);
}

// An unknown handle is ignored, so deleting a group a second time does nothing as long as its
// handle has not been given out again.
void F_PhysicsParticleGroupDelete(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CPhysicsWorld* world = ParticleWorldOrRaise("physics_particle_group_delete");
    if (world == nullptr)
        return;
    const int32_t handle = ZkGI32(args, kArg0);
    PhysicsParticleGroup* group = world->ParticleGroup(handle);
    if (group == nullptr)
        return;
    // The group pointer is used before its slot is released; after that the handle no longer names
    // this group.
    world->particles->DestroyParticlesInGroup(group);
    PhysicsParticleWorld_ReleaseSlot(world, handle);
}

void F_PhysicsParticleSetGroupFlags(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CPhysicsWorld* world = ParticleWorldOrRaise("physics_particle_set_group_flags");
    if (world == nullptr)
        return;
    // An invalid handle is skipped without an error; only a missing world raises one.
    if (PhysicsParticleGroup* group = world->ParticleGroup(ZkGI32(args, kArg0)))
        world->particles->SetGroupFlags(group, ZkGU32(args, kArg1));
}

// Returns the flags as a real number. A 32-bit value fits a double exactly, so no bit is lost.
void F_PhysicsParticleGetGroupFlags(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    GetGroupValue(result, "physics_particle_get_group_flags", args,
                  [](CPhysicsWorld*, const PhysicsParticleGroup* group) { return group->groupFlags; });
}

// ---- Group queries ----------------------------------------------------------------------------

void F_PhysicsParticleGroupCount(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // A result of 0 can also mean an invalid handle, as in the other group queries.
    GetGroupValue(result, "physics_particle_group_count", args,
                  [](CPhysicsWorld* world, const PhysicsParticleGroup* group)
                  { return world->particles->GroupCount(group); });
}

// The mass is returned as the particle system gives it, without conversion by the world's scale.
void F_PhysicsParticleGroupGetMass(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    GetGroupValue(result, "physics_particle_group_get_mass", args,
                  [](CPhysicsWorld* world, const PhysicsParticleGroup* group)
                  { return world->particles->GroupMass(group); });
}

// Like the mass, the inertia is returned without conversion.
void F_PhysicsParticleGroupGetInertia(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    GetGroupValue(result, "physics_particle_group_get_inertia", args,
                  [](CPhysicsWorld* world, const PhysicsParticleGroup* group)
                  { return world->particles->GroupInertia(group); });
}

void F_PhysicsParticleGroupGetCentreX(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Dividing by the scale turns physics units back into script units: 20 at a scale of 0.1 gives
    // 200.
    GetGroupValue(result, "physics_particle_group_get_centre_x", args,
                  [](CPhysicsWorld* world, const PhysicsParticleGroup* group)
                  { return world->particles->GroupCentre(group).x / world->scale; });
}

void F_PhysicsParticleGroupGetCentreY(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    GetGroupValue(result, "physics_particle_group_get_centre_y", args,
                  [](CPhysicsWorld* world, const PhysicsParticleGroup* group)
                  { return world->particles->GroupCentre(group).y / world->scale; });
}

// A velocity is a length per time, so it is divided by the scale just like a position.
void F_PhysicsParticleGroupGetVelX(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    GetGroupValue(result, "physics_particle_group_get_vel_x", args,
                  [](CPhysicsWorld* world, const PhysicsParticleGroup* group)
                  { return world->particles->GroupLinearVelocity(group).x / world->scale; });
}

void F_PhysicsParticleGroupGetVelY(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    GetGroupValue(result, "physics_particle_group_get_vel_y", args,
                  [](CPhysicsWorld* world, const PhysicsParticleGroup* group)
                  { return world->particles->GroupLinearVelocity(group).y / world->scale; });
}

void F_PhysicsParticleGroupGetAngVel(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Converts radians to degrees: a value of pi gives 180. An angle has no length in it, so the
    // scale plays no part.
    GetGroupValue(result, "physics_particle_group_get_ang_vel", args,
                  [](CPhysicsWorld* world, const PhysicsParticleGroup* group)
                  { return world->particles->GroupAngularVelocity(group) * kRadiansToDegrees; });
}

// Reads the group's position, which is a separate query from the centre used by the centre
// handlers above.
void F_PhysicsParticleGroupGetX(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    GetGroupValue(result, "physics_particle_group_get_x", args,
                  [](CPhysicsWorld* world, const PhysicsParticleGroup* group)
                  { return world->particles->GroupPosition(group).x / world->scale; });
}

void F_PhysicsParticleGroupGetY(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    GetGroupValue(result, "physics_particle_group_get_y", args,
                  [](CPhysicsWorld* world, const PhysicsParticleGroup* group)
                  { return world->particles->GroupPosition(group).y / world->scale; });
}

// Gives the system's angle in degrees with its sign unchanged.
void F_PhysicsParticleGroupGetAngle(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    GetGroupValue(result, "physics_particle_group_get_angle", args,
                  [](CPhysicsWorld* world, const PhysicsParticleGroup* group)
                  { return world->particles->GroupAngle(group) * kRadiansToDegrees; });
}
