// The phy_ instance variables: the physics body of `self`, read and written
// in the room's units (pixels, degrees, per step) while the body keeps the
// physics world's (metres, radians, per second).
//
// The accessors reach bodies, worlds and contacts only through the body
// interface below, which the physics subsystem fills. An instance has a body
// when its physics object is set and the interface gives the body's values;
// a world is the current room's physics world. Without a body (or, for the
// rows in room units, without a world) a getter gives undefined; a setter
// raises the message of what is missing.
#pragma once

#include <cstdint>

class CInstance;
class CPhysicsObject;
class CPhysicsWorld;

// Body types and flag bits as the physics kit keeps them.
constexpr int32_t kPhysicsBodyStatic = 0;
constexpr int32_t kPhysicsBodyKinematic = 1;
constexpr int32_t kPhysicsBodyDynamic = 2;
constexpr uint32_t kPhysicsBodyFlagAwake = 0x2u;
constexpr uint32_t kPhysicsBodyFlagBullet = 0x8u;
constexpr uint32_t kPhysicsBodyFlagFixedRotation = 0x10u;
constexpr uint32_t kPhysicsBodyFlagActive = 0x20u;

// What a body holds, in the world's units.
struct PhysicsBodyValues
{
    int32_t type;   // kPhysicsBody*
    uint32_t flags; // kPhysicsBodyFlag*
    float positionX, positionY;
    // The physics object's position before the last world step.
    float previousX, previousY;
    float angle;                // radians
    float centreX, centreY;     // centre of mass, world coordinates
    float velocityX, velocityY; // metres per second
    float angularVelocity;      // radians per second
    float linearDamping;
    float angularDamping;
    float mass;
    // Rotational inertia about the body origin (the kit's inertia about the
    // centre of mass plus mass times the squared distance of the local
    // centre): phy_inertia reads it as it is.
    float inertia;
};

// Filled by Wire_PhysicsBodyServices (Files/Run/Wiring.h). A null
// `bodyValues` means no instance has a body; a null `worldScale` means no
// room has a world; a null operation does nothing; null contact queries
// report no contact.
struct PhysicsBodyServices
{
    // The world's scale, metres per pixel.
    float (*worldScale)(const CPhysicsWorld* world);
    // The values of the physics object's body; false when it has none.
    bool (*bodyValues)(const CPhysicsObject* object, PhysicsBodyValues* out);
    // The angle, keeping the position.
    void (*setAngle)(CPhysicsObject* object, float radians);
    // Sets the awake flag and clears the sleep time.
    void (*wake)(CPhysicsObject* object);
    void (*setAngularVelocity)(CPhysicsObject* object, float radiansPerSecond);
    // CPhysicsObject::SetPosition: moves the body keeping its angle, wakes it.
    void (*setPosition)(CPhysicsObject* object, float x, float y);
    // CPhysicsObject::SetLinearVelocity: wakes the body for a velocity not 0.
    void (*setLinearVelocity)(CPhysicsObject* object, float vx, float vy);
    void (*setLinearDamping)(CPhysicsObject* object, float damping);
    void (*setAngularDamping)(CPhysicsObject* object, float damping);
    // The kit's switches of the body.
    void (*setBullet)(CPhysicsObject* object, bool on);
    void (*setFixedRotation)(CPhysicsObject* object, bool on);
    void (*setActive)(CPhysicsObject* object, bool on);
    // The collision now being reported: the number of contact points the
    // instance takes part in (0 when none), and point [index] in room pixels
    // (CPhysicsWorld::GetCollisionPoint) or its contact normal
    // (CPhysicsWorld::GetCollisionNormal); false when the instance takes no
    // part or the point does not exist.
    int32_t (*collisionPointCount)(CPhysicsWorld* world, CInstance* instance);
    bool (*collisionPoint)(CPhysicsWorld* world, CInstance* instance, int32_t index, float* x, float* y);
    bool (*collisionNormal)(CPhysicsWorld* world, CInstance* instance, int32_t index, float* x, float* y);
};

// Copies the table; null restores "no bodies, no worlds".
void PhysicsBody_SetServices(const PhysicsBodyServices* services);
const PhysicsBodyServices& PhysicsBody_Services();

// The steps per second that per-step speeds use: the game's frame rate for
// data whose header version is above 1, otherwise the current room's speed
// (0 without a room).
double PhysicsVariables_StepRate();

// Installs the accessors of the 28 phy_ rows (before or after the table is
// registered); false when the registry refused them. The runner calls it
// once at start-up.
bool PhysicsVariables_Install();
