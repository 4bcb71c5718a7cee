// The built-ins that bind fixture definitions to instances, remove bound
// fixtures and read and set a bound fixture's material.
//
// Targets are resolved as for a with-statement; instances marked destroyed or
// deactivated are skipped.
#include "Files/Function/Function_PhysicsInternal.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Instance.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Object/Object.h"
#include "Files/Physics/Physics.h"

namespace
{

// Turns script calls into work on instances' physics objects. Binding looks up a fixture
// definition and has the current world attach it to each live target, which yields a fixture
// number; removal and the material calls take such a number. Binding and removal share one target
// walk and can reach many instances, while the material calls go through CallerObject and touch
// only the calling instance. A result of -1 marks a call that could not do its work.
constexpr const char* kBindNoWorldText = "Cannot bind a fixture if no physics world exists for the current room";

constexpr int kArgFixtureId = 0;
constexpr int kArgBindTarget = 1;
constexpr int kArgOffsetX = 2;
constexpr int kArgOffsetY = 3;
constexpr int kArgRemoveTarget = 0;
constexpr int kArgRemoveNumber = 1;
constexpr int kArgNumber = 0;
constexpr int kArgValue = 1;

constexpr uint32_t kSkippedFlags = kInstanceFlagDestroyed | kInstanceFlagDeactivated;

// Calls visit(instance) for every live instance the target names; `self` and
// `other` stand for the keywords.
template <typename Visit> void ForEachTarget(int32_t target, CInstance* self, CInstance* other, Visit visit)
{
    CWithIterator it;
    it.Init(target, self, other, false);
    for (CInstance* instance = it.Current(); instance != nullptr; instance = it.Current())
    {
        // Steps on before the visit, so the walk has already left this instance when visit changes
        // it. The flags are read at each instance's own turn, so a change made by an earlier visit
        // counts.
        it.Next();
        if ((instance->instanceFlags & kSkippedFlags) == 0)
            visit(instance);
    }
}

void Bind(RValue& result, CInstance* self, RValue* args, float offsetX, float offsetY)
{
    // Failure is written first, so both early returns leave -1. The definition is checked before
    // the world: when both are missing, the script gets the fixture error alone.
    result = RValue_MakeReal(-1.0);
    CPhysicsFixture* definition = PhysicsFixture_Find(ZkGI32(args, kArgFixtureId));
    if (definition == nullptr)
    {
        RaiseRuntimeError("%s", kPhysicsNoFixtureText);
        return;
    }
    CPhysicsWorld* world = Physics_CurrentWorld();
    if (world == nullptr)
    {
        RaiseRuntimeError("%s", kBindNoWorldText);
        return;
    }
    // Holds the number of the last successful bind, and a failed one does not overwrite it.
    // Targets that give 0, -1 and 2 end with 2; those that give 3 and then -1 end with 3; no live
    // target leaves -1.
    int32_t last = -1;
    ForEachTarget(ZkGI32(args, kArgBindTarget), self, self,
                  [&](CInstance* instance)
                  {
                      const int32_t number = world->BindFixture(definition, instance, false, offsetX, offsetY);
                      if (number >= 0)
                          last = number;
                  });
    result = RValue_MakeReal(last);
}

// The calling instance's physics object; without one the error, result -1.
CPhysicsObject* CallerObject(RValue& result, CInstance* self)
{
    CPhysicsObject* object = self != nullptr ? self->physicsObject : nullptr;
    if (object == nullptr)
    {
        result = RValue_MakeReal(-1.0);
        RaiseRuntimeError("%s", kPhysicsNoObjectText);
    }
    return object;
}

template <typename Get> void GetValue(RValue& result, CInstance* self, RValue* args, Get get)
{
    if (CPhysicsObject* object = CallerObject(result, self))
        result = RValue_MakeReal(get(object, ZkGI32(args, kArgNumber)));
}

// A result of 0 says only that the caller had a physics object, since nothing is read back from
// the setter. Without an object, set is not run and the -1 from CallerObject stays.
template <typename Set> void SetValue(RValue& result, CInstance* self, RValue* args, Set set)
{
    if (CPhysicsObject* object = CallerObject(result, self))
    {
        set(object, ZkGI32(args, kArgNumber), ZkGF(args, kArgValue));
        result = RValue_MakeReal(0.0);
    }
}

} // namespace

void F_PhysicsFixtureBind(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    Bind(result, self, args, 0.0f, 0.0f);
}

// The offsets go on as the script gave them, with no world scale applied here. The plain bind is
// the same call with both at 0.
void F_PhysicsFixtureBindExt(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    Bind(result, self, args, ZkGF(args, kArgOffsetX), ZkGF(args, kArgOffsetY));
}

void F_PhysicsRemoveFixture(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    result = RValue_MakeReal(-1.0);
    if (Physics_CurrentWorld() == nullptr)
    {
        RaiseRuntimeError("%s", kPhysicsNoWorldText);
        return;
    }
    const int32_t number = ZkGI32(args, kArgRemoveNumber);
    // Each target that has a physics object overwrites the result, so it speaks for the last one:
    // a successful removal followed by a failed one gives 0. If no target has an object, the -1
    // stays.
    ForEachTarget(ZkGI32(args, kArgRemoveTarget), self, other,
                  [&](CInstance* instance)
                  {
                      if (instance->physicsObject != nullptr)
                          result = RValue_MakeReal(instance->physicsObject->RemoveFixture(number) ? 1.0 : 0.0);
                  });
}

void F_PhysicsGetFriction(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    GetValue(result, self, args, [](CPhysicsObject* o, int32_t n) { return o->GetFixtureFriction(n); });
}

void F_PhysicsGetDensity(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    GetValue(result, self, args, [](CPhysicsObject* o, int32_t n) { return o->GetFixtureDensity(n); });
}

void F_PhysicsGetRestitution(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    GetValue(result, self, args, [](CPhysicsObject* o, int32_t n) { return o->GetFixtureRestitution(n); });
}

// A negative friction is raised to 0 before it is passed on, so -0.5 becomes 0 and 0.3 stays 0.3.
// The density and restitution setters pass their value as given.
void F_PhysicsSetFriction(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    SetValue(result, self, args,
             [](CPhysicsObject* o, int32_t n, float value) { o->SetFixtureFriction(n, value < 0.0f ? 0.0f : value); });
}

void F_PhysicsSetDensity(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    SetValue(result, self, args,
             [](CPhysicsObject* o, int32_t n, float value)
             {
                 o->SetFixtureDensity(n, value);
                 // In Box2D a new fixture density leaves the body's mass as it was until the mass
                 // data is recomputed. Without this step the body would keep moving with its old
                 // mass.
                 PhysicsKit_ResetMassData(o->body);
             });
}

void F_PhysicsSetRestitution(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    SetValue(result, self, args, [](CPhysicsObject* o, int32_t n, float value) { o->SetFixtureRestitution(n, value); });
}
