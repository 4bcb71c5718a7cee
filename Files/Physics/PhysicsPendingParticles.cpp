// Not built yet: every function here stops the program.
#include "Files/Physics/Physics.h"
#include "Files/Physics/PhysicsParticlesInternal.h"

#include <cstdlib>

#pragma GCC diagnostic ignored "-Wunused-parameter"

// Halts the program when a particle system is constructed, or when one of its settings, particles,
// groups or data arrays is used. The constructor's body runs after the members' default
// initialisation and then aborts, so new does not hand back a system and the kit world is not
// touched. The methods and the two storage helpers at the end likewise consist of one std::abort
// call. Because that call does not return, the value-returning ones need no return statement.
CPhysicsParticleSystem::CPhysicsParticleSystem(b2World* world)
{
    std::abort();
}

int32_t CPhysicsParticleSystem::MaxCount() const
{
    std::abort();
}

// The count is not compared with the particles already present, so lowering the limit removes
// none.
void CPhysicsParticleSystem::SetMaxCount(int32_t count)
{
    std::abort();
}

float CPhysicsParticleSystem::Radius() const
{
    std::abort();
}

void CPhysicsParticleSystem::SetRadius(float radius)
{
    std::abort();
}

float CPhysicsParticleSystem::Density() const
{
    std::abort();
}

void CPhysicsParticleSystem::SetDensity(float density)
{
    std::abort();
}

float CPhysicsParticleSystem::Damping() const
{
    std::abort();
}

void CPhysicsParticleSystem::SetDamping(float damping)
{
    std::abort();
}

float CPhysicsParticleSystem::GravityScale() const
{
    std::abort();
}

void CPhysicsParticleSystem::SetGravityScale(float scale)
{
    std::abort();
}

// No index is handed out, and there is no special value for a full system.
int32_t CPhysicsParticleSystem::CreateParticle(const PhysicsParticleDef& definition)
{
    std::abort();
}

void CPhysicsParticleSystem::DestroyParticle(int32_t index)
{
    std::abort();
}

// The shape and transform are separate arguments, and neither is read. The returned number would
// be a count or code for the caller, but none is produced.
int32_t CPhysicsParticleSystem::DestroyParticlesInShape(const b2Shape& shape, const b2Transform& transform)
{
    std::abort();
}

PhysicsParticleGroup* CPhysicsParticleSystem::CreateGroup(const PhysicsParticleGroupDef& definition)
{
    std::abort();
}

// Both parameters have the same type, so the compiler does not notice if the two groups are
// swapped.
void CPhysicsParticleSystem::JoinGroups(PhysicsParticleGroup* a, PhysicsParticleGroup* b)
{
    std::abort();
}

void CPhysicsParticleSystem::DestroyParticlesInGroup(PhysicsParticleGroup* group)
{
    std::abort();
}

// Separate from DestroyParticlesInGroup, which takes the same pointer. Neither frees the group
// here, so ownership does not change.
void CPhysicsParticleSystem::ReleaseGroup(PhysicsParticleGroup* group)
{
    std::abort();
}

int32_t CPhysicsParticleSystem::GroupCount(const PhysicsParticleGroup* group) const
{
    std::abort();
}

// A group without particles is not handled apart, and no division by a particle count takes place.
float CPhysicsParticleSystem::GroupMass(const PhysicsParticleGroup* group) const
{
    std::abort();
}

float CPhysicsParticleSystem::GroupInertia(const PhysicsParticleGroup* group) const
{
    std::abort();
}

b2Vec2 CPhysicsParticleSystem::GroupCentre(const PhysicsParticleGroup* group) const
{
    std::abort();
}

b2Vec2 CPhysicsParticleSystem::GroupLinearVelocity(const PhysicsParticleGroup* group) const
{
    std::abort();
}

float CPhysicsParticleSystem::GroupAngularVelocity(const PhysicsParticleGroup* group) const
{
    std::abort();
}

b2Vec2 CPhysicsParticleSystem::GroupPosition(const PhysicsParticleGroup* group) const
{
    std::abort();
}

float CPhysicsParticleSystem::GroupAngle(const PhysicsParticleGroup* group) const
{
    std::abort();
}

void CPhysicsParticleSystem::SetGroupFlags(PhysicsParticleGroup* group, uint32_t flags)
{
    std::abort();
}

int32_t CPhysicsParticleSystem::Count() const
{
    std::abort();
}

// The index is not checked against Count, so a negative one is not caught here as a separate case.
uint32_t CPhysicsParticleSystem::Flags(int32_t index) const
{
    std::abort();
}

void CPhysicsParticleSystem::SetFlags(int32_t index, uint32_t flags)
{
    std::abort();
}

b2Vec2 CPhysicsParticleSystem::Position(int32_t index) const
{
    std::abort();
}

b2Vec2 CPhysicsParticleSystem::Velocity(int32_t index) const
{
    std::abort();
}

PhysicsParticleColour CPhysicsParticleSystem::Colour(int32_t index) const
{
    std::abort();
}

int32_t CPhysicsParticleSystem::UserData(int32_t index) const
{
    std::abort();
}

// The array getters return pointers to const data, so callers cannot write through them without a
// cast. No pointer is produced here, null or otherwise.
const uint32_t* CPhysicsParticleSystem::FlagsArray() const
{
    std::abort();
}

const b2Vec2* CPhysicsParticleSystem::PositionArray() const
{
    std::abort();
}

const PhysicsParticleColour* CPhysicsParticleSystem::ColourArray() const
{
    std::abort();
}

const int32_t* CPhysicsParticleSystem::UserDataArray() const
{
    std::abort();
}

// A free function, so it reaches the particles only through the storage pointer and has no system
// object to consult.
void PhysicsParticles_RemoveMarked(CPhysicsParticleSystem::Storage* storage)
{
    std::abort();
}

// The storage is const here, unlike in PhysicsParticles_RemoveMarked, so a call cannot change the
// settings through this pointer.
float PhysicsParticles_Mass(const CPhysicsParticleSystem::Storage* storage)
{
    std::abort();
}
