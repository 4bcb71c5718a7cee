// Not built yet: every function here stops the program.
#include "Files/Function/Function_PhysicsInternal.h"
#include "Files/Physics/Physics.h"

#include <cstdlib>

#pragma GCC diagnostic ignored "-Wunused-parameter"

// Stops the process as soon as a listener is constructed or one of the world's contact methods
// here is entered, before a contact, manifold or out pointer is read.
CRunnerContactListener::CRunnerContactListener(CPhysicsWorld* world)
{
    std::abort();
}

CRunnerContactListener::~CRunnerContactListener()
{
    std::abort();
}

void CRunnerContactListener::BeginContact(b2Contact* contact)
{
    std::abort();
}

// Box2D also calls this outside a step, when a touching contact goes with its body or fixture, so
// code here cannot count on being inside `Step`.
void CRunnerContactListener::EndContact(b2Contact* contact)
{
    std::abort();
}

void CRunnerContactListener::PreSolve(b2Contact* contact, const b2Manifold* oldManifold)
{
    std::abort();
}

void CRunnerContactListener::PostSolve(b2Contact* contact, const b2ContactImpulse* impulse)
{
    std::abort();
}

void CPhysicsWorld::PushContact(b2Contact* contact)
{
    std::abort();
}

void CPhysicsWorld::ProcessContacts()
{
    std::abort();
}

void CPhysicsWorld::ClearFixtureContacts(const PhysicsFixtureRecord* fixture)
{
    std::abort();
}

int32_t CPhysicsWorld::GetCollisionPointCount(const CInstance* instance) const
{
    std::abort();
}

// `x` and `y` stay unwritten, and an index out of range brings back no false.
bool CPhysicsWorld::GetCollisionPoint(const CInstance* instance, int32_t index, float* x, float* y) const
{
    std::abort();
}

bool CPhysicsWorld::GetCollisionNormal(const CInstance* instance, int32_t index, float* x, float* y) const
{
    std::abort();
}
