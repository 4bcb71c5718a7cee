// The built-ins that push the calling instance's body, override its mass and
// test it for overlap. Room units become metres through the current world's
// scale; forces, impulses, torques and masses pass unconverted.
#include "Files/Function/Function_PhysicsInternal.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Instance.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/Variables.h"
#include "Files/Object/Object.h"
#include "Files/Physics/Physics.h"

namespace
{

constexpr float kDegreesToRadians = b2_pi / 180.0f;

// The calling instance's physics object and the current world; false after
// the runtime error of what is missing (the object is checked first).
bool BodyAndWorld(CInstance* self, CPhysicsObject** object, CPhysicsWorld** world)
{
    *object = self != nullptr ? self->physicsObject : nullptr;
    if (*object == nullptr)
    {
        RaiseRuntimeError("%s", kPhysicsNoObjectText);
        return false;
    }
    *world = Physics_CurrentWorld();
    if (*world == nullptr)
    {
        RaiseRuntimeError("%s", kPhysicsNoWorldText);
        return false;
    }
    return true;
}

// A point in room units, arguments 0 and 1, as metres.
b2Vec2 PointArg(const RValue* a, float scale)
{
    return b2Vec2(ZkGF(a, 0) * scale, ZkGF(a, 1) * scale);
}

// A force or impulse, arguments 2 and 3, unconverted.
b2Vec2 VectorArg(const RValue* a)
{
    return b2Vec2(ZkGF(a, 2), ZkGF(a, 3));
}

using PointOperation = void (CPhysicsObject::*)(b2Vec2, b2Vec2);

void ApplyAtPoint(CInstance* self, int argc, RValue* args, PointOperation operation)
{
    BuiltinArgs<4> a(argc, args);
    CPhysicsObject* object;
    CPhysicsWorld* world;
    if (!BodyAndWorld(self, &object, &world))
        return;
    const b2Vec2 point = PointArg(a, world->scale);
    const b2Vec2 vector = VectorArg(a);
    (object->*operation)(point, vector);
}

struct OverlapQuery
{
    CPhysicsWorld* world;
    CInstance* self;
    b2Vec2 position;
    float angle;
};

bool Overlaps(const OverlapQuery& query, int32_t target, CInstance* other)
{
    CWithIterator walk;
    walk.Init(target, query.self, other, false);
    for (CInstance* instance = walk.Current(); instance != nullptr; instance = walk.Current())
    {
        walk.Next();
        if ((instance->instanceFlags & (kInstanceFlagDestroyed | kInstanceFlagDeactivated)) != 0)
            continue;
        if (query.world->TestOverlap(query.self, query.position, query.angle, instance))
            return true;
    }
    return false;
}

} // namespace

void F_PhysicsApplyForce(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    ApplyAtPoint(self, argc, args, &CPhysicsObject::ApplyForce);
}

void F_PhysicsApplyImpulse(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    ApplyAtPoint(self, argc, args, &CPhysicsObject::ApplyImpulse);
}

void F_PhysicsApplyLocalForce(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    ApplyAtPoint(self, argc, args, &CPhysicsObject::ApplyLocalForce);
}

void F_PhysicsApplyLocalImpulse(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    ApplyAtPoint(self, argc, args, &CPhysicsObject::ApplyLocalImpulse);
}

void F_PhysicsApplyAngularImpulse(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<1> a(argc, args);
    CPhysicsObject* object;
    CPhysicsWorld* world;
    if (BodyAndWorld(self, &object, &world))
        object->ApplyAngularImpulse(ZkGF(a, 0));
}

// The one force built-in that needs no world.
void F_PhysicsApplyTorque(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<1> a(argc, args);
    CPhysicsObject* object = self != nullptr ? self->physicsObject : nullptr;
    if (object == nullptr)
    {
        RaiseRuntimeError("%s", kPhysicsNoObjectText);
        return;
    }
    object->ApplyTorque(ZkGF(a, 0));
}

void F_PhysicsMassProperties(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<4> a(argc, args);
    CPhysicsObject* object;
    CPhysicsWorld* world;
    if (!BodyAndWorld(self, &object, &world))
        return;
    const float mass = ZkGF(a, 0);
    const b2Vec2 centre(ZkGF(a, 1) * world->scale, ZkGF(a, 2) * world->scale);
    const float inertia = ZkGF(a, 3);
    object->SetMassProperties(mass, centre.x, centre.y, inertia);
}

// 1 when the caller's body, put at (x, y) turned by angle degrees, overlaps
// the body of any live instance the target names; -1 names the caller.
void F_PhysicsTestOverlap(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    BuiltinArgs<4> a(argc, args);
    result = RValue_MakeReal(0.0);
    CPhysicsObject* object;
    CPhysicsWorld* world;
    if (!BodyAndWorld(self, &object, &world))
        return;
    OverlapQuery query;
    query.world = world;
    query.self = self;
    query.position = PointArg(a, world->scale);
    query.angle = ZkGF(a, 2) * kDegreesToRadians;
    int32_t target = ZkGI32(a, 3);
    if (target == kTargetSelf)
        target = self->id;
    if (Overlaps(query, target, other))
        result = RValue_MakeReal(1.0);
}
