// The debug-drawing built-ins: the whole world through the kit's walk, or
// the calling instance's own fixtures and joints.
#include "Files/Function/Function_PhysicsInternal.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Instance.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Physics/Physics.h"

namespace
{

// The script flag that draws the shapes of fixtures and the particles.
constexpr uint32_t kPhysicsDebugShapes = 1;

} // namespace

void F_PhysicsWorldDrawDebug(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<1> a(argc, args);
    CPhysicsWorld* world = Physics_CurrentWorld();
    if (world == nullptr)
    {
        RaiseRuntimeError("%s", kPhysicsNoWorldText);
        return;
    }
    const uint32_t scriptFlags = ZkGU32(a, 0);
    const uint32_t flags = PhysicsDebug_KitFlags(scriptFlags);
    CPhysicsDebugRender* render = world->debugRender;
    if (render == nullptr || flags == 0)
        return;
    render->SetFlags(flags);
    PhysicsKit_DrawDebugData(world->world);
    // The particles are drawn with the shapes.
    const CPhysicsParticleSystem* particles = world->particles;
    if ((scriptFlags & kPhysicsDebugShapes) != 0 && particles != nullptr)
        render->DrawParticles(particles->PositionArray(), particles->Radius(), particles->ColourArray(),
                              particles->Count());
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
