// What the instance record needs from the subsystems built on top of it: the
// game loop (object definitions, instance lists, the spatial index, the
// iteration counter), assets (skeleton states), physics,
// rooms and the code records (the method-prototype struct).
//
// The wiring fills each table (Wire_InstanceGameLoopServices,
// Wire_InstanceAssetServices, Wire_InstancePhysicsServices,
// Wire_InstanceRoomServices and Wire_InstanceCodeServices in
// Files/Run/Wiring.h). Every entry may be null, and a null entry means "not
// available": lookups find nothing, removals have nothing to remove, and
// counts and depths read their plain defaults.
#pragma once

#include <cstdint>

class CInstance;
class ZkObjectBase;
// Object definitions (Files/Object/Object.h); the old name stays an alias.
class CObjectDefinition;
using ObjectDefinition = CObjectDefinition;
class CPhysicsObject;
class CPhysicsWorld;
class CSkeletonAnimation;
struct CRoom;

// Physics shape kinds of an object definition.
enum ObjectPhysicsShape : int32_t
{
    kObjectPhysicsCircle = 0,
    kObjectPhysicsBox = 1,
    kObjectPhysicsPolygon = 2,
};

// The physics settings of an object definition.
struct ObjectPhysicsSettings
{
    uint8_t sensor;
    uint8_t awake;
    uint8_t kinematic;
    int32_t shape; // ObjectPhysicsShape
    int32_t collisionGroup;
    float density;
    float restitution;
    float linearDamping;
    float angularDamping;
    float friction;
    int32_t pointCount;
    const float* points; // pointCount pairs (x, y) in pixels; owned by the definition
};

// What the instance code reads from an object definition.
struct ObjectDefinitionInfo
{
    const char* name;
    uint32_t flags; // kObjectDefFlagSolid, kObjectDefFlagVisible, kObjectDefFlagPersistent
    int32_t spriteIndex;
    int32_t maskIndex;
    float depth;
    ObjectPhysicsSettings physics;
};

struct InstanceGameLoopServices
{
    // The definition of an object index, or null.
    ObjectDefinition* (*findObject)(int32_t objectIndex);
    // Fills `out` from a definition; false when it cannot.
    bool (*describeObject)(const ObjectDefinition* definition, ObjectDefinitionInfo* out);
    // Appends the instance to, or removes it from, the object's own instance
    // list and the descendant lists of the object and its ancestors.
    void (*addInstance)(ObjectDefinition* definition, CInstance* instance);
    void (*removeInstance)(ObjectDefinition* definition, CInstance* instance);
    // Removes the instance from the room's active and deactivated lists and
    // from its room; harmless when it is in none. (The game loop's pending
    // lists, Files/Object/InstanceLoop.h, are left by the instance itself.)
    void (*removeFromLists)(CInstance* instance);
    // Removes the instance from the collision tree and the dirty queues;
    // harmless when it is in none.
    void (*removeFromSpatialIndex)(CInstance* instance);
    // Queues the instance so its box is re-inserted into the collision tree.
    void (*markSpatialDirty)(CInstance* instance);
    // The instance-iteration counter (0 when absent).
    int64_t (*iterationCounter)();
    // Recomputes the instance's bounding box from its sprite or mask and
    // clears kInstanceFlagBBoxDirty; absent, the stored box is used as it is.
    void (*computeBoundingBox)(CInstance* instance);
};

struct InstanceAssetServices
{
    // Disposes a per-instance skeleton state and frees the record.
    void (*deleteSkeleton)(CSkeletonAnimation* skeleton);
    // A new per-instance skeleton state rebuilt from another instance's.
    CSkeletonAnimation* (*copySkeleton)(const CSkeletonAnimation* source);
};

// Shape of a fixture the instance code builds.
enum InstanceFixtureShape : int32_t
{
    kInstanceFixtureNoShape = 0,
    kInstanceFixturePolygon = 1,
    kInstanceFixtureCircle = 2,
};

// A fixture record as the physics fixture built-ins would build it: the
// shape in metres and the object's physics settings.
struct InstanceFixture
{
    int32_t shape; // InstanceFixtureShape
    float radius;  // circle, metres
    int32_t pointCount;
    const float* points; // polygon: pointCount pairs (x, y) in metres
    float linearDamping;
    float angularDamping;
    uint8_t sensor;
    int32_t collisionGroup;
    float density;
    float restitution;
    float friction;
    uint8_t awake;
    uint8_t kinematic;
};

struct InstancePhysicsServices
{
    // Removes the instance's body and joints from the world and frees the
    // physics object.
    void (*deletePhysicsObject)(CPhysicsObject* physicsObject);
    // The room's physics world, or null.
    CPhysicsWorld* (*roomWorld)(CRoom* room);
    // The world's pixel-to-metre scale.
    float (*pixelToMetre)(CPhysicsWorld* world);
    // Creates the instance's body when it has none and attaches a fixture
    // built from `fixture` at the offset (pixels). The record stays the
    // caller's.
    void (*bindFixture)(CPhysicsWorld* world, const InstanceFixture* fixture, CInstance* instance, float offsetX,
                        float offsetY);
};

struct InstanceRoomServices
{
    // The current default drawing depth (0 when absent).
    float (*currentDrawDepth)();
};

struct InstanceCodeServices
{
    // A new method-prototype struct, registered as a permanent root.
    ZkObjectBase* (*newMethodPrototype)();
};

// Each setter copies the table; null restores "nothing available".
void Instance_SetGameLoopServices(const InstanceGameLoopServices* services);
void Instance_SetAssetServices(const InstanceAssetServices* services);
void Instance_SetPhysicsServices(const InstancePhysicsServices* services);
void Instance_SetRoomServices(const InstanceRoomServices* services);
void Instance_SetCodeServices(const InstanceCodeServices* services);

const InstanceGameLoopServices& Instance_GameLoop();
const InstanceAssetServices& Instance_Assets();
const InstancePhysicsServices& Instance_Physics();
const InstanceRoomServices& Instance_Rooms();
const InstanceCodeServices& Instance_Code();
