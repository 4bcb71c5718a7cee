// One room step of a physics world: path following, the body pass, the kit's
// sub-steps, the write-back into the instances and the contact replay.
//
// A deactivated instance takes no part: its path does not advance, its body
// is switched off by the body pass (it neither moves nor touches nor holds
// anything, its velocity kept) and on again once the instance is active, and
// it is not written back.
#include "Files/Physics/Physics.h"

#include "Files/Code/Instance.h"
#include "Files/Code/InstanceLoopServices.h"
#include "Files/Debug/ProfilerPhases.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"
#include "Files/Run/Event.h"
#include "Files/Run/Step.h"

#include <cmath>

namespace
{

constexpr float kHalfTurnDegrees = 180.0f;
constexpr float kPi = 3.14159265358979f;
constexpr uint32_t kInstanceNotLive = kInstanceFlagDestroyed | kInstanceFlagDeactivated;

bool IsDeactivated(const CInstance* instance)
{
    return (instance->instanceFlags & kInstanceFlagDeactivated) != 0;
}

// Advances one instance along its path; a body that is not dynamic follows
// its instance, keeping its angle.
void FollowPath(const CPhysicsWorld* world, CInstance* instance)
{
    if (instance->AdvancePath())
        PerformEventSafe(instance, instance, kEventOther, kOtherEndOfPath);
    CPhysicsObject* object = instance->physicsObject;
    if (object != nullptr && object->body != nullptr && object->body->GetType() != b2_dynamicBody)
        object->SetPosition(instance->x * world->scale, instance->y * world->scale);
}

// Every live instance of the current room that has path state, in list
// order; one destroyed or deactivated earlier in the step is passed over.
void FollowPaths(const CPhysicsWorld* world)
{
    CRoomRecord* room = Room_Current();
    if (room == nullptr)
        return;
    for (CInstance* instance = room->activeFirst; instance != nullptr;)
    {
        CInstance* next = instance->roomNext;
        if (instance->pathTimeline != nullptr && (instance->instanceFlags & kInstanceNotLive) == 0)
            FollowPath(world, instance);
        instance = next;
    }
}

// Switches the body of a deactivated instance off, and on again once the
// instance is active. A body the scripts switched off stays off.
void FollowActivation(const CInstance* instance, CPhysicsObject* object)
{
    if (IsDeactivated(instance))
    {
        if (object->body->IsEnabled())
        {
            PhysicsKit_SetEnabled(object->body, false);
            object->dormant = true;
        }
    }
    else if (object->dormant)
    {
        PhysicsKit_SetEnabled(object->body, true);
        object->dormant = false;
    }
}

// Instances marked destroyed lose their physics before the step; the others'
// bodies follow their instances' activation and note where they start from.
void BodyPass(b2World* world)
{
    for (b2Body* body = world->GetBodyList(); body != nullptr;)
    {
        b2Body* next = body->GetNext();
        CInstance* instance = PhysicsKit_BodyInstance(body);
        CPhysicsObject* object = instance != nullptr ? instance->physicsObject : nullptr;
        if (object != nullptr && object->body == body)
        {
            if ((instance->instanceFlags & kInstanceFlagDestroyed) != 0)
            {
                PhysicsObject_Destroy(instance);
            }
            else
            {
                FollowActivation(instance, object);
                object->previousX = body->GetPosition().x;
                object->previousY = body->GetPosition().y;
            }
        }
        body = next;
    }
}

// ceil(r) kit steps for r = update speed / room speed: whole steps of
// 1 / update speed, the last one the fraction left. The ratio is kept in
// double precision so that subtracting 1 always makes progress. Each step
// solves the particles and then the bodies, as the kit's world step does.
void SubSteps(CPhysicsWorld* world, int32_t roomSpeed)
{
    if (world->updateSpeed <= 0)
        return;
    double ratio = static_cast<double>(world->updateSpeed) / static_cast<double>(roomSpeed);
    const float step = 1.0f / static_cast<float>(world->updateSpeed);
    while (ratio > 0.0)
    {
        const float timeStep = ratio > 1.0 ? step : static_cast<float>(step * ratio);
        if (world->particles != nullptr)
            world->particles->StepWorld(timeStep, world->iterations, world->iterations);
        else
            PhysicsKit_Step(world->world, timeStep, world->iterations, world->iterations);
        ratio -= 1.0;
    }
}

} // namespace

void PhysicsWorldUpdate(CPhysicsWorld* world, int32_t roomSpeed, bool anyPath)
{
    ProfilerPhaseScope node(kPhasePhysicsWorldUpdate);
    if (world == nullptr || roomSpeed <= 0)
        return;
    if (anyPath)
        FollowPaths(world);
    if (world->paused)
        return;
    BodyPass(world->world);
    SubSteps(world, roomSpeed);
    PhysicsKit_ClearForces(world->world);
    world->UpdateInstances();
    world->ProcessContacts();
}

void CPhysicsWorld::UpdateInstances()
{
    const float k = 1.0f / scale;
    for (b2Body* body = world->GetBodyList(); body != nullptr; body = body->GetNext())
    {
        CInstance* instance = PhysicsKit_BodyInstance(body);
        if (instance == nullptr || IsDeactivated(instance))
            continue;
        const CPhysicsObject* object = instance->physicsObject;
        const float angle = body->GetAngle();
        float ox = object != nullptr ? object->offsetX : 0.0f;
        float oy = object != nullptr ? object->offsetY : 0.0f;
        if (ox != 0.0f || oy != 0.0f)
        {
            const float c = std::cos(angle);
            const float s = std::sin(angle);
            const float rx = ox * c - oy * s;
            oy = ox * s + oy * c;
            ox = rx;
        }
        const b2Vec2 position = body->GetPosition();
        instance->x = ox + position.x * k;
        instance->y = oy + position.y * k;
        instance->SetImageAngle(-(angle * kHalfTurnDegrees) / kPi);
        instance->instanceFlags |= kInstanceFlagBBoxDirty;
        instance->MarkSpatialDirty();
    }
}
