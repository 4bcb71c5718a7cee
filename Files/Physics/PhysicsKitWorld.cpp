// Worlds: creation with the kit's contact filter, stepping and the step
// recorder.
#include "Files/Physics/PhysicsKitChecks.h"

namespace
{
// Decides every contact from the fixtures' records; the library's own 16-bit
// filter data is left open on every fixture. Never throws.
class KitContactFilter final : public b2ContactFilter
{
  public:
    bool ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB) override
    {
        return PhysicsKit_ShouldCollide(PhysicsKit_FixtureRecord(fixtureA), PhysicsKit_FixtureRecord(fixtureB));
    }
};

// Shared by the worlds created here, which keep only its address; it has no fields, so they cannot
// affect one another through it.
KitContactFilter g_contactFilter;
PhysicsKitStepRecorder g_stepRecorder = nullptr;
} // namespace

b2World* PhysicsKit_CreateWorld(b2Vec2 gravity)
{
    // Gravity that is not finite becomes zero, and the world is still created.
    if (!KitCheck(KitFinite(gravity), kKitCheckNotFinite))
        gravity.SetZero();
    auto* world = new b2World(gravity);
    // Forces now last across steps until PhysicsKit_ClearForces is called, so several steps can
    // run under the same force; without that call they keep adding up.
    world->SetAutoClearForces(false);
    world->SetContactFilter(&g_contactFilter);
    return world;
}

void PhysicsKit_DestroyWorld(b2World* world)
{
    // A locked world is left alive, and its pointer stays valid for the caller.
    if (world == nullptr || !KitCheckUnlocked(world))
        return;
    delete world;
}

void PhysicsKit_SetGravity(b2World* world, b2Vec2 gravity)
{
    if (KitCheck(world != nullptr, kKitCheckMissing) && KitCheck(KitFinite(gravity), kKitCheckNotFinite))
        world->SetGravity(gravity);
}

void PhysicsKit_SetContactListener(b2World* world, b2ContactListener* listener)
{
    if (KitCheck(world != nullptr, kKitCheckMissing))
        world->SetContactListener(listener);
}

void PhysicsKit_SetDebugDraw(b2World* world, b2Draw* draw)
{
    if (KitCheck(world != nullptr, kKitCheckMissing))
        world->SetDebugDraw(draw);
}

void PhysicsKit_DrawDebugData(b2World* world)
{
    if (KitCheckUnlocked(world))
        world->DebugDraw();
}

void PhysicsKit_Step(b2World* world, float timeStep, int32_t velocityIterations, int32_t positionIterations)
{
    // Infinity would pass the sign test, so finiteness is asked separately. A step of 0 is
    // accepted.
    if (!KitCheckUnlocked(world) || !KitCheck(KitFinite(timeStep), kKitCheckNotFinite) ||
        !KitCheck(timeStep >= 0.0f, kKitCheckTimeStep))
        return;
    world->Step(timeStep, velocityIterations, positionIterations);
    // Runs after the step and only for steps that were carried out; one recorder serves all
    // worlds, and null turns recording off.
    if (g_stepRecorder != nullptr)
        g_stepRecorder(timeStep);
}

void PhysicsKit_SetStepRecorder(PhysicsKitStepRecorder recorder)
{
    g_stepRecorder = recorder;
}

void PhysicsKit_ClearForces(b2World* world)
{
    if (KitCheckUnlocked(world))
        world->ClearForces();
}
