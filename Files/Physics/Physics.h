// The physics layer: a room's world, fixture definitions, the bodies of
// instances with their collision categories, contacts replayed as collision
// events, joints and debug drawing. It reaches the rigid-body library only
// through the kit (PhysicsKit.h).
//
// Units: the world works in metres, radians and seconds, rooms in room units,
// degrees and steps. A room value enters the world times the world's scale
// (metres per room unit) and leaves it times 1 / scale; a body angle a is the
// instance's image_angle -a x 180 / pi (the room's y axis points down).
//
// Main thread only.
#pragma once

#include "Files/Physics/PhysicsFilterIndex.h"
#include "Files/Physics/PhysicsKit.h"
#include "Files/Physics/PhysicsParticles.h"

#include <cstdint>

class CInstance;
struct CRoom;
class CPhysicsWorld;

// ---- Fixture definitions ----------------------------------------------------------------------

// Kit shape kinds.
constexpr int32_t kPhysicsShapeCircle = 0;
constexpr int32_t kPhysicsShapeEdge = 1;
constexpr int32_t kPhysicsShapePolygon = 2;
constexpr int32_t kPhysicsShapeChain = 3;
constexpr int32_t kPhysicsPolygonMaxPoints = 8;
constexpr int32_t kPhysicsPointListCapacity = 8;

// A script's description of a piece of a body; lives in the process-wide
// table under its id until deleted. The filter of `definition` is the
// script's: category 1, mask 0xFFFF and a 16-bit group until bound.
class CPhysicsFixture
{
  public:
    CPhysicsFixture();
    ~CPhysicsFixture();
    CPhysicsFixture(const CPhysicsFixture&) = delete;
    CPhysicsFixture& operator=(const CPhysicsFixture&) = delete;

    // Each first drops the current shape and point list. Metres.
    void SetCircleShape(float radius);
    void SetBoxShape(float halfWidth, float halfHeight);
    void SetEdgeShape(b2Vec2 first, b2Vec2 second);
    void SetPolygonShape();
    void SetChainShape(bool closed);
    // False when the point was refused (runtime errors as described there).
    bool AddPoint(b2Vec2 point);
    // Makes the kit shape from the point list before a binding.
    void FinaliseShape(CInstance* instance);

    float linearDamping;
    float angularDamping;
    bool awake;
    int32_t pointCount;
    int32_t pointCapacity;
    b2Vec2* points; // owned, null without a point list
    bool kinematic;
    bool closedChain;
    int32_t id;
    b2FixtureDef definition; // definition.shape owned, null until set
};

CPhysicsFixture* PhysicsFixture_Create();
CPhysicsFixture* PhysicsFixture_Find(int32_t id);
// 1 when the id existed (the definition is freed), else 0.
int32_t PhysicsFixture_Delete(int32_t id);
// Frees every definition (program exit, and tests). Ids keep counting.
void PhysicsFixture_DeleteAll();

// ---- Bodies ---------------------------------------------------------------------------------

// The body of one instance; owned by the instance's physicsObject field.
class CPhysicsObject
{
  public:
    CPhysicsObject(CPhysicsWorld* world, b2Body* body, float offsetX, float offsetY, int32_t categorySlot);
    // Tears the instance's physics down in the body's own world: the records
    // of the body's joints, then the body; frees the fixture records.
    ~CPhysicsObject();
    CPhysicsObject(const CPhysicsObject&) = delete;
    CPhysicsObject& operator=(const CPhysicsObject&) = delete;

    int32_t AddFixture(PhysicsFixtureRecord* fixture);
    bool RemoveFixture(int32_t number);
    // The record of a fixture number, or null.
    PhysicsFixtureRecord* Fixture(int32_t number) const;

    float GetFixtureFriction(int32_t number) const;
    float GetFixtureDensity(int32_t number) const;
    float GetFixtureRestitution(int32_t number) const;
    void SetFixtureFriction(int32_t number, float value);
    void SetFixtureDensity(int32_t number, float value);
    void SetFixtureRestitution(int32_t number, float value);

    // Body state (metres, newtons, degrees where named).
    void SetPosition(float x, float y);
    void SetAngle(float degrees);
    void SetLinearVelocity(float vx, float vy);
    void SetAngularVelocity(float degreesPerSecond);
    void ApplyForce(b2Vec2 point, b2Vec2 force);
    void ApplyImpulse(b2Vec2 point, b2Vec2 impulse);
    void ApplyLocalForce(b2Vec2 localPoint, b2Vec2 localForce);
    void ApplyLocalImpulse(b2Vec2 localPoint, b2Vec2 localImpulse);
    void ApplyTorque(float torque);
    void ApplyAngularImpulse(float impulse);
    void SetMassProperties(float mass, float centreX, float centreY, float inertia);
    // The body's fixtures and joints in room units (k = 1 / scale), in the
    // current drawing colour.
    void DrawDebug(float k) const;

    CPhysicsWorld* world; // the world the body lives in
    b2Body* body;
    float offsetX, offsetY;     // room units, body origin to instance origin at angle 0
    float previousX, previousY; // metres, the body position at the latest update
    int32_t categorySlot;       // 0..31, or -1
    int32_t nextFixtureNumber;
    // Fixture number -> record; 16 buckets (number & 15), tail insertion.
    struct FixtureEntry
    {
        int32_t number;
        PhysicsFixtureRecord* fixture;
        FixtureEntry* next;
    };
    static constexpr int32_t kFixtureBuckets = 16;
    FixtureEntry* fixtureBuckets[kFixtureBuckets];
    int32_t fixtureCount;
    // The world's filter index (PhysicsFilterIndex.h): the creation number,
    // the place in the slot's member list (-1 none), and whether the object
    // is flagged for the next refresh.
    int64_t filterSerial;
    int32_t filterMember;
    bool filterFlagged;
    // The world switched the body off because its instance was deactivated;
    // it switches it on again once the instance is active.
    bool dormant;
};

// Tears down and frees the instance's physics object (if any) and clears the
// field.
void PhysicsObject_Destroy(CInstance* instance);

// ---- Contacts -------------------------------------------------------------------------------

constexpr int32_t kPhysicsContactMaxManifolds = 8;
constexpr int32_t kPhysicsContactStackGrowth = 10;
constexpr int32_t kPhysicsContactSlotEmpty = -1;
constexpr int32_t kPhysicsContactFirstSlots = 32;

struct PhysicsWorldManifold
{
    float normalX, normalY;
    float points[b2_maxManifoldPoints][2]; // metres
};

// One pair of bound fixtures touching during an update.
struct PhysicsContactRecord
{
    int32_t manifoldCount;          // 1..8
    PhysicsFixtureRecord* fixtureA; // null once removed
    PhysicsFixtureRecord* fixtureB;
    b2Manifold manifolds[kPhysicsContactMaxManifolds];
    PhysicsWorldManifold worldManifolds[kPhysicsContactMaxManifolds];
};

// The records of one update, with an open-addressing index from a pair of
// fixture records to its record number, so that a contact finds its pair's
// record in constant time however many pairs touch.
struct PhysicsContactStack
{
    PhysicsContactRecord* records; // owned
    int32_t count;
    int32_t capacity;
    int32_t* slots;    // owned; record numbers, kPhysicsContactSlotEmpty where free
    int32_t slotCount; // a power of two, or 0 before the first pair
    int32_t slotsUsed;
};

// Records solved contacts and beginning sensor contacts. Never throws.
class CRunnerContactListener : public b2ContactListener
{
  public:
    explicit CRunnerContactListener(CPhysicsWorld* world);
    ~CRunnerContactListener() override;
    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact* contact) override;
    void PreSolve(b2Contact* contact, const b2Manifold* oldManifold) override;
    void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override;

    CPhysicsWorld* world;
};

// ---- Debug drawing --------------------------------------------------------------------------

// Draws what the kit hands it in room units with the engine's primitives.
// Never throws.
class CPhysicsDebugRender : public b2Draw
{
  public:
    explicit CPhysicsDebugRender(CPhysicsWorld* world);
    ~CPhysicsDebugRender() override;
    void DrawPolygon(const b2Vec2* vertices, int32 vertexCount, const b2Color& color) override;
    void DrawSolidPolygon(const b2Vec2* vertices, int32 vertexCount, const b2Color& color) override;
    void DrawCircle(const b2Vec2& center, float radius, const b2Color& color) override;
    void DrawSolidCircle(const b2Vec2& center, float radius, const b2Vec2& axis, const b2Color& color) override;
    void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& color) override;
    void DrawTransform(const b2Transform& xf) override;
    void DrawPoint(const b2Vec2& p, float size, const b2Color& color) override;
    // Per particle an outline circle of `radius` in its red, green and blue
    // (alpha unused); null colours draw black.
    void DrawParticles(const b2Vec2* centres, float radius, const PhysicsParticleColour* colours, int32_t count);

    CPhysicsWorld* world;
};

// The engine colour (red | green << 8 | blue << 16) of a kit colour: each
// component int(c x 256) kept in 8 bits.
uint32_t PhysicsDebug_Colour(const b2Color& colour);
// Script flags (1 shapes, 2 joints, 4 centres of mass, 8 bounding boxes,
// 64 broad-phase pairs) to the kit's draw flags.
uint32_t PhysicsDebug_KitFlags(uint32_t scriptFlags);

// ---- Joints ---------------------------------------------------------------------------------

// Kit joint kinds as the engine numbers them.
constexpr int32_t kPhysicsJointRevolute = 1;
constexpr int32_t kPhysicsJointPrismatic = 2;
constexpr int32_t kPhysicsJointDistance = 3;
constexpr int32_t kPhysicsJointPulley = 4;
constexpr int32_t kPhysicsJointGear = 6;
constexpr int32_t kPhysicsJointWheel = 7;
constexpr int32_t kPhysicsJointWeld = 8;
constexpr int32_t kPhysicsJointFriction = 9;
constexpr int32_t kPhysicsJointRope = 10;

// One script-made joint, in the process-wide table under its id.
struct CPhysicsJoint
{
    CPhysicsWorld* world;
    b2Joint* joint;
    int32_t id;
    int32_t kind; // kPhysicsJoint*
    // The script's spring values (distance, wheel, weld), kept as given.
    float frequency;
    float dampingRatio;
};

CPhysicsJoint* PhysicsJoint_Find(int32_t id);
CPhysicsJoint* PhysicsJoint_FindByJoint(const b2Joint* joint);
void PhysicsJoint_EnableMotor(CPhysicsJoint* joint, bool enable);
float PhysicsJoint_GetValue(CPhysicsJoint* joint, int32_t code);
void PhysicsJoint_SetValue(CPhysicsJoint* joint, int32_t code, float value);
// Deletes the records of every joint of `body` (the kit joints go too, and
// the gear joints over them, which read the body).
void PhysicsJoint_DeleteBodyJoints(CPhysicsWorld* world, b2Body* body);
// Deletes the records of every joint of the world.
void PhysicsJoint_DeleteWorldJoints(CPhysicsWorld* world);
// Frees every record (program exit, and tests). Ids keep counting.
void PhysicsJoint_DeleteAll();

// ---- Worlds ---------------------------------------------------------------------------------

// One row of the world's 32 collision categories.
struct CollisionCategorySlot
{
    int32_t objectIndex; // -1 free
    uint32_t categoryBits;
    uint32_t maskBits;
};
constexpr int32_t kPhysicsDefaultIterations = 10;

class CPhysicsWorld
{
  public:
    CPhysicsWorld(int32_t updateSpeed, float scale);
    // The copy a live room gets of its template: update speed, iterations,
    // scale and gravity; no bodies, joints or categories.
    explicit CPhysicsWorld(const CPhysicsWorld& source);
    ~CPhysicsWorld();
    CPhysicsWorld& operator=(const CPhysicsWorld&) = delete;

    void SetGravity(float gx, float gy);
    void UpdateInstances();
    void DestroyBody(CPhysicsObject* object);

    // Binding (the instance code uses mode on with its computed offset).
    int32_t BindFixture(CPhysicsFixture* definition, CInstance* instance, bool instanceOrigin, float offsetX,
                        float offsetY);
    int32_t AssignCollisionCategory(int32_t objectIndex);

    // Contacts.
    void PushContact(b2Contact* contact);
    void ProcessContacts();
    void ClearFixtureContacts(const PhysicsFixtureRecord* fixture);
    int32_t GetCollisionPointCount(const CInstance* instance) const;
    bool GetCollisionPoint(const CInstance* instance, int32_t index, float* x, float* y) const;
    bool GetCollisionNormal(const CInstance* instance, int32_t index, float* x, float* y) const;

    // Joints: the record of a new kit joint (null when the kit refused it),
    // and deletion by id (1 when the id existed) in the joint's own world, gear
    // joints over it first.
    CPhysicsJoint* AddJoint(const b2JointDef& definition, int32_t kind);
    CPhysicsJoint* AddJoint(b2Joint* joint, int32_t kind); // a joint the kit made already
    int32_t DeleteJoint(int32_t id);
    // The joint creators: anchors, translations and lengths in room units,
    // angles in degrees, both bodies in this world; the new id, or -1.
    int32_t CreateDistanceJoint(CPhysicsObject* a, CPhysicsObject* b, b2Vec2 anchorA, b2Vec2 anchorB, bool collide);
    int32_t CreateRopeJoint(CPhysicsObject* a, CPhysicsObject* b, b2Vec2 anchorA, b2Vec2 anchorB, float maxLength,
                            bool collide);
    int32_t CreateRevoluteJoint(CPhysicsObject* a, CPhysicsObject* b, b2Vec2 anchor, float lower, float upper,
                                bool enableLimit, float maxMotorTorque, float motorSpeed, bool enableMotor,
                                bool collide);
    int32_t CreatePrismaticJoint(CPhysicsObject* a, CPhysicsObject* b, b2Vec2 anchor, b2Vec2 axis, float lower,
                                 float upper, bool enableLimit, float maxMotorForce, float motorSpeed, bool enableMotor,
                                 bool collide);
    // The local anchors are metres in each body's frame.
    int32_t CreatePulleyJoint(CPhysicsObject* a, CPhysicsObject* b, b2Vec2 groundA, b2Vec2 groundB, b2Vec2 localAnchorA,
                              b2Vec2 localAnchorB, float ratio, bool collide);
    int32_t CreateWheelJoint(CPhysicsObject* a, CPhysicsObject* b, b2Vec2 anchor, b2Vec2 axis, bool enableMotor,
                             float maxMotorTorque, float motorSpeed, float frequency, float dampingRatio, bool collide);
    int32_t CreateGearJoint(CPhysicsObject* a, CPhysicsObject* b, CPhysicsJoint* first, CPhysicsJoint* second,
                            float ratio);
    int32_t CreateWeldJoint(CPhysicsObject* a, CPhysicsObject* b, b2Vec2 anchor, float referenceAngle, float frequency,
                            float dampingRatio, bool collide);
    int32_t CreateFrictionJoint(CPhysicsObject* a, CPhysicsObject* b, b2Vec2 anchor, float maxForce, float maxTorque,
                                bool collide);

    bool TestOverlap(CInstance* a, b2Vec2 position, float angle, CInstance* b) const;

    // Particles: writes the fields `flags` selects of particles [first, last)
    // into the buffer at its position, which is then set back; nothing when
    // the range is not within the particles.
    void WriteParticleData(int32_t buffer, uint32_t flags, int32_t first, int32_t last);
    // The group of a script handle, or null when the handle is not valid.
    PhysicsParticleGroup* ParticleGroup(int32_t handle) const;

    PhysicsContactStack contacts;
    PhysicsContactRecord* currentContact;
    b2World* world;
    CPhysicsDebugRender* debugRender;
    CRunnerContactListener* contactListener;
    int32_t updateSpeed;
    int32_t iterations;
    float scale;
    bool paused;
    CollisionCategorySlot categories[kPhysicsCategorySlots];
    PhysicsFilterIndex filterIndex;
    // The particle system, stepped before the bodies in every sub-step, and
    // the group definition the group built-ins fill (its shape owned, kept
    // between groups); the group table, indexed by script handle.
    CPhysicsParticleSystem* particles = nullptr;
    PhysicsParticleGroupDef particleGroupDef = {};
    b2Shape* particleGroupShape = nullptr;
    PhysicsParticleGroup** particleGroups = nullptr;
    int32_t particleGroupCapacity = 0;
};

// The update of one room step: sub-steps, write-back, contact replay; path
// following when `anyPath`.
void PhysicsWorldUpdate(CPhysicsWorld* world, int32_t roomSpeed, bool anyPath);
// The update speed a new world of `room` takes: the game speed truncated when
// the game runs at a game-wide speed, else the room's speed.
int32_t Physics_UpdateSpeedFor(const CRoom* room);
// The current room's world, or null.
CPhysicsWorld* Physics_CurrentWorld();

// The game speed, truncated: the frame timer's rate when it is paced, else
// the header's frames-per-second setting when it has one (rooms are loaded
// before the timer starts), else the timer's measured rate.
int32_t Physics_GameSpeed();

// The rooms' and the step's services (Files/Run wires them): a template's
// world from its settings (gravity through SetGravity), a live room's copy,
// the deletion, the flag that some room made a world since the last room
// reset, and the movement phase's update of the room's world (false when the
// room has none; `speed` is truncated to whole steps per second).
CPhysicsWorld* Physics_CreateRoomWorld(int32_t updateSpeed, float pixelsToMetres, int32_t gravityX, int32_t gravityY);
CPhysicsWorld* Physics_CopyRoomWorld(const CPhysicsWorld* source);
void Physics_DestroyRoomWorld(CPhysicsWorld* world);
bool Physics_RoomHasWorld();
void Physics_ClearRoomFlag();
bool Physics_StepRoom(CRoom* room, double speed, bool anyPath);

// The collision queries of the phy_ variables: the world's queries, nothing
// for a null world.
int32_t Physics_CollisionPointCount(CPhysicsWorld* world, CInstance* instance);
bool Physics_CollisionPoint(CPhysicsWorld* world, CInstance* instance, int32_t index, float* x, float* y);
bool Physics_CollisionNormal(CPhysicsWorld* world, CInstance* instance, int32_t index, float* x, float* y);

// Debug mode's handler of the kit's failed checks: the runtime error
// "%ls %s" with the check and the context text.
void Physics_InitErrorHandler();
void Physics_SetErrorContext(const char* text);

// Registers the 98 physics built-ins in their order.
void Physics_RegisterBuiltins();
