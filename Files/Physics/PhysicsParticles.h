// The particle system of a physics world: liquid and soft-body particles
// that move with the world, collide with its bodies' fixtures and with each
// other. The rigid-body library has none; this one is the project's own,
// kept behind the same kind of interface as the kit.
//
// Particles live in parallel arrays indexed by particle index. A group's
// particles are contiguous: [firstIndex, lastIndex). Destroying a particle
// marks it (the zombie flag); the next step removes marked particles and
// compacts the arrays, keeping order, so indices change only at a step, a
// group creation (appended at the end) or a join.
//
// Units: metres, radians, seconds, as the world.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>

// Particle flags as scripts pass them.
constexpr uint32_t kParticleWater = 0;
constexpr uint32_t kParticleZombie = 2;
constexpr uint32_t kParticleWall = 4;
constexpr uint32_t kParticleSpring = 8;
constexpr uint32_t kParticleElastic = 16;
constexpr uint32_t kParticleViscous = 32;
constexpr uint32_t kParticlePowder = 64;
constexpr uint32_t kParticleTensile = 128;
constexpr uint32_t kParticleColourMixing = 256;
// Group flags.
constexpr uint32_t kParticleGroupSolid = 1;
constexpr uint32_t kParticleGroupRigid = 2;

// The system's defaults, in one place.
constexpr float kParticleDefaultRadius = 1.0f;  // metres
constexpr float kParticleDefaultDensity = 1.0f; // kg per square metre
constexpr float kParticleDefaultGravityScale = 1.0f;
constexpr float kParticleDefaultDamping = 1.0f;
constexpr int32_t kParticleDefaultMaxCount = 0; // 0: no limit
// Groups fill their shape on a grid of this many diameters.
constexpr float kParticleStride = 0.75f;

struct PhysicsParticleColour
{
    uint8_t r, g, b, a;
};

// The rigid-body library's vectors start uninitialised even in a
// definition made with {}; the definitions' own start at zero.
struct PhysicsParticleDef
{
    uint32_t flags;
    b2Vec2 position = b2Vec2(0.0f, 0.0f);
    b2Vec2 velocity = b2Vec2(0.0f, 0.0f);
    PhysicsParticleColour colour;
    int32_t userData;
};

// A group definition; `shape` is the caller's (null: no group can be made).
struct PhysicsParticleGroupDef
{
    uint32_t flags;
    uint32_t groupFlags;
    b2Vec2 position = b2Vec2(0.0f, 0.0f);
    float angle;
    b2Vec2 linearVelocity = b2Vec2(0.0f, 0.0f);
    float angularVelocity;
    PhysicsParticleColour colour;
    float strength;
    const b2Shape* shape;
    bool destroyAutomatically;
    int32_t userData;
};

// A group of contiguous particles. Owned by the system; it stays valid,
// possibly empty, until it is released (ReleaseGroup, or the system's
// destruction) or, when it goes automatically, until the removal of marked
// particles finds it empty: the first step that removes a marked particle,
// of any group, once it has none.
struct PhysicsParticleGroup
{
    int32_t firstIndex;
    int32_t lastIndex;
    uint32_t groupFlags;
    float strength;
    int32_t userData;
    bool destroyAutomatically;
    // The group's transform: set from the definition, moved with the group
    // when it is rigid.
    b2Transform transform;
};

class CPhysicsParticleSystem
{
  public:
    explicit CPhysicsParticleSystem(b2World* world);
    ~CPhysicsParticleSystem();
    CPhysicsParticleSystem(const CPhysicsParticleSystem&) = delete;
    CPhysicsParticleSystem& operator=(const CPhysicsParticleSystem&) = delete;

    // Settings. A maximum count of 0 is no limit (a negative one counts as
    // 0); a radius that is not a positive finite number is ignored.
    int32_t MaxCount() const;
    void SetMaxCount(int32_t count);
    float Radius() const;
    void SetRadius(float radius);
    float Density() const;
    void SetDensity(float density);
    // The share of the closing speed, per unit of contact weight, that each
    // step takes out of particles closing on a neighbour or a fixture
    // (PhysicsParticleDamping.cpp); free flight is never damped.
    float Damping() const;
    void SetDamping(float damping);
    float GravityScale() const;
    void SetGravityScale(float scale);

    // The new particle's index; -1 beyond the maximum count.
    int32_t CreateParticle(const PhysicsParticleDef& definition);
    // Marks the particle (gone at the next step); an index out of range does
    // nothing.
    void DestroyParticle(int32_t index);
    // Marks every particle inside the shape at that transform; the count.
    int32_t DestroyParticlesInShape(const b2Shape& shape, const b2Transform& transform);
    // A group filled from the definition's shape: the points of the stride
    // grid (aligned on multiples of the stride in the shape's frame, the
    // shape's box's upper sides excluded) inside a circle or polygon, as many
    // as the maximum count leaves room for; none for an edge, a chain or no
    // shape (an empty group). Its spring particles are paired with their
    // neighbours and its elastic ones joined in triads, both at the
    // definition's strength. Null, with nothing made, when the shape is too
    // large to fill: over 2^20 grid points, or coordinates that adding the
    // stride no longer moves on (an infinite box, or one too far from the
    // origin for the stride).
    PhysicsParticleGroup* CreateGroup(const PhysicsParticleGroupDef& definition);
    // Moves a's particles, then b's, after all the others, into a; b is left
    // empty. a takes b's group flags as well, spring and elastic particles
    // are connected across the two (at the weaker group's strength), and a
    // solid result has its depths measured again.
    void JoinGroups(PhysicsParticleGroup* a, PhysicsParticleGroup* b);
    void DestroyParticlesInGroup(PhysicsParticleGroup* group);
    // Frees an empty or non-empty group record (its particles stay, without
    // a group).
    void ReleaseGroup(PhysicsParticleGroup* group);
    // Called with each group that goes automatically, just before its record
    // is freed (null: none); it must not change the system.
    using GroupGoodbye = void (*)(void* context, PhysicsParticleGroup* group);
    void SetGroupGoodbye(GroupGoodbye goodbye, void* context);

    // Group queries.
    int32_t GroupCount(const PhysicsParticleGroup* group) const;
    float GroupMass(const PhysicsParticleGroup* group) const;
    float GroupInertia(const PhysicsParticleGroup* group) const;
    b2Vec2 GroupCentre(const PhysicsParticleGroup* group) const;
    b2Vec2 GroupLinearVelocity(const PhysicsParticleGroup* group) const;
    float GroupAngularVelocity(const PhysicsParticleGroup* group) const;
    b2Vec2 GroupPosition(const PhysicsParticleGroup* group) const;
    float GroupAngle(const PhysicsParticleGroup* group) const;
    // A group made solid has its particles' depths measured now.
    void SetGroupFlags(PhysicsParticleGroup* group, uint32_t flags);

    // One step of the world of `timeStep` seconds, as the kit's world step
    // runs it: the particles (Step), then the bodies (the kit's step with
    // these iterations). Without a world, the particles alone.
    void StepWorld(float timeStep, int32_t velocityIterations, int32_t positionIterations);
    // The particles' part of a world step, before the bodies step (order in
    // PhysicsParticleStep.cpp): marked particles go; gravity, collisions
    // with the fixtures (pushing dynamic bodies back), rigid groups and the
    // moves; then the contacts at the new places and the forces they bring:
    // viscosity, powder, surface tension, elastic triads, spring pairs,
    // solid groups, colour mixing, pressure and contact damping.
    void Step(float timeStep);

    // The particles.
    int32_t Count() const;
    uint32_t Flags(int32_t index) const;
    void SetFlags(int32_t index, uint32_t flags);
    b2Vec2 Position(int32_t index) const;
    b2Vec2 Velocity(int32_t index) const;
    PhysicsParticleColour Colour(int32_t index) const;
    int32_t UserData(int32_t index) const;
    // Arrays of Count() entries, for drawing and data (null when empty).
    const uint32_t* FlagsArray() const;
    const b2Vec2* PositionArray() const;
    const PhysicsParticleColour* ColourArray() const;
    const int32_t* UserDataArray() const;

    b2World* world; // not owned

    // The arrays and settings (PhysicsParticlesInternal.h).
    struct Storage;
    Storage* m_storage;
};
