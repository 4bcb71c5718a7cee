// The debug-drawing built-ins: the whole world through the kit's walk, or
// the calling instance's own fixtures and joints.
#include "Files/Function/Function_PhysicsInternal.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Instance.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Physics/Physics.h"

void F_PhysicsWorldDrawDebug(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<1> a(argc, args);
    CPhysicsWorld* world = Physics_CurrentWorld();
    if (world == nullptr)
    {
        RaiseRuntimeError("%s", kPhysicsNoWorldText);
        return;
    }
    const uint32_t flags = PhysicsDebug_KitFlags(ZkGU32(a, 0));
    CPhysicsDebugRender* render = world->debugRender;
    if (render == nullptr || flags == 0)
        return;
    render->SetFlags(flags);
    PhysicsKit_DrawDebugData(world->world);
    render->SetFlags(0);
}

void F_PhysicsDrawDebug(RValue&, CInstance* self, CInstance*, int, RValue*)
{
    CPhysicsWorld* world = Physics_CurrentWorld();
    if (world == nullptr)
    {
        RaiseRuntimeError("%s", kPhysicsNoWorldText);
        return;
    }
    if (self == nullptr || self->physicsObject == nullptr)
        return;
    self->physicsObject->DrawDebug(1.0f / world->scale);
}
