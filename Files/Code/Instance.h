// CInstance: one instance of a game object. It is the `self` and `other` of
// every event and built-in, and a collected script object (object kind 1)
// whose members are the instance's user variables.
//
// The record holds what every subsystem reads directly (position, motion,
// image, alarms, flags, links into the engine's lists). Its behaviour in the
// game loop (events, motion, collision, deactivation) is built on top of it
// elsewhere; what this record needs from those subsystems comes through the
// narrow services of Files/Code/InstanceServices.h.
#pragma once

#include "Files/Code/ZkObjectBase.h"
#include "Platform/ChainedHash.h"

#include <cstdint>

class IBuffer;
// Object definitions (Files/Object/Object.h); the old name stays an alias.
class CObjectDefinition;
using ObjectDefinition = CObjectDefinition;
struct ObjectDefinitionInfo;
struct tagIConsole;
class CPhysicsObject;
class CSkeletonAnimation;
class CCode;
struct CRoom;
struct OrientedBox; // Files/Object/Collision.h

// ---- Flag bits of CInstance::instanceFlags ------------------------------------

constexpr uint32_t kInstanceFlagDestroyed = 0x1u; // marked for destruction
// The Destroy and Clean-up events have run (or are running): an instance is
// destroyed once.
constexpr uint32_t kInstanceFlagDestroyEventsRun = 0x80u;
constexpr uint32_t kInstanceFlagDeactivated = 0x2u;
constexpr uint32_t kInstanceFlagBBoxDirty = 0x8u;   // recompute before reading or saving
constexpr uint32_t kInstanceFlagVisible = 0x10u;    // visible
constexpr uint32_t kInstanceFlagSolid = 0x20u;      // solid
constexpr uint32_t kInstanceFlagPersistent = 0x40u; // persistent
constexpr uint32_t kInstanceFlagOnLayer = 0x400u;
constexpr uint32_t kInstanceFlagTimelineRunning = 0x800u; // timeline_running
constexpr uint32_t kInstanceFlagTimelineLoop = 0x1000u;   // timeline_loop
constexpr uint32_t kInstanceFlagPlainDrawing = 0x4000u;   // unit scales, no angle, opaque, white
constexpr uint32_t kInstanceFlagInCollisionTree = 0x8000u;
constexpr uint32_t kInstanceFlagInSequence = 0x20000u;          // in_sequence
constexpr uint32_t kInstanceFlagPreciseShape = 0x200u;          // the shape sprite asks for precise collision
constexpr uint32_t kInstanceFlagObjectChangePending = 0x40000u; // re-linked by the next flush

// Bits of an object definition's flag word that a new instance takes over.
constexpr uint32_t kObjectDefFlagSolid = 0x1u;
constexpr uint32_t kObjectDefFlagVisible = 0x2u;
constexpr uint32_t kObjectDefFlagPersistent = 0x4u;

// ---- Defaults ----------------------------------------------------------------

constexpr int32_t kInstanceAlarmCount = 12;
constexpr int32_t kInstanceAlarmOff = -1;
constexpr int32_t kInstanceListNodeCount = 3;
// The list node that links the instance into the interpreter's instance list.
constexpr int32_t kInstanceInterpreterListNode = 2;
constexpr int32_t kInstanceNoLayer = -1;
constexpr int32_t kInstanceNoSprite = -1;
constexpr int32_t kInstanceNoMask = -1;
constexpr int32_t kInstanceInitialEventFlags = 2;
constexpr float kInstanceGravityDirection = 270.0f;
constexpr uint32_t kInstanceImageBlendWhite = 0xFFFFFFu;
constexpr float kInstanceNoFrameCount = -1.0f;
constexpr int32_t kInstanceTailWordInitial = -1;
// The class name of the shared instance prototype.
constexpr char kInstancePrototypeClassName[] = "[[Instance]]";

// ---- Path and timeline state ---------------------------------------------------

constexpr int32_t kInstanceNoPath = -1;
constexpr int32_t kInstanceNoTimeline = -1;
// What timeline_position reads on an instance without path and timeline state.
constexpr float kInstanceNoTimelinePosition = -1.0f;

// Created on first use by the path and timeline variables.
struct PathTimelineState
{
    int32_t pathIndex;          // -1
    float pathPosition;         // 0, kept within 0..1 by copies and loads
    float pathPositionPrevious; // 0
    float pathSpeed;            // 0
    float pathScale;            // 0
    float pathOrientation;      // 0
    int32_t pathEndAction;      // 0
    float pathOriginX;          // 0
    float pathOriginY;          // 0
    int32_t timelineIndex;      // -1
    float timelinePlaybackMark; // 0: used by timeline playback
    float timelinePosition;     // 0
    float timelineSpeed;        // 1
};

// A new state with the defaults above (engine allocator).
PathTimelineState* PathTimelineState_New();
// The defaults above, written over an existing state.
void PathTimelineState_SetDefaults(PathTimelineState* state);

// ---- Intrusive list node ---------------------------------------------------------

// A link in one of the engine's circular lists. A node outside every list is
// linked to itself with no owner; a node in a list names that list's head as
// its owner.
struct InstanceListNode
{
    InstanceListNode* next;
    InstanceListNode* prev;
    InstanceListNode* owner;
};

// Makes `node` a node (or list head) linked to itself, owner 0.
void InstanceListNode_Reset(InstanceListNode* node);

// ---- The instance record -----------------------------------------------------------

class CInstance : public ZkObjectBase
{
  public:
    // Base with the instance-variable slot count, default kind unset and no
    // slot array; every field at its initial value; SetObjectIndex (adding
    // the instance to its object's lists when `addToObjectList` is set); id,
    // image, motion and alarm defaults; registration in the object-slot
    // table; object kind 1; the shared "[[Instance]]" prototype.
    CInstance(int32_t id, int32_t objectIndex, bool addToObjectList, float x, float y);
    // Slot 0. Unlinks the instance from the engine's lists and subsystems,
    // frees its path and timeline state, gives its object slot back.
    ~CInstance() override;

    // Slot 4: the base marking; a marked instance also queues its sequence
    // instance.
    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    // Slot 7: clears the weak references, releases the members and destroys
    // the instance (instances are never recycled).
    void Release(bool keepSmallMap) override;
    // Slot 8: releases the members into `collector`, then destroys the
    // instance. Runs on the collector thread after ClearWeakRefs has run.
    void ReleaseMembersInto(ReleaseCollector* collector, bool keepSmallMap) override;
    // Slot 9: unlinks the instance as the destructor does, then clears its
    // weak references. Main thread.
    void ClearWeakRefs() override;

    // Leaves the lists of the object the instance is registered with (and
    // drops a pending object change), sets the object index and the object
    // definition, takes sprite, mask and depth from the definition, forgets
    // the frame count, drops the skeleton state, sets the solid (with the box
    // out of date), visible and persistent bits from the definition, and
    // with `addToObjectList` adds the instance to its object's instance
    // lists. An index without a definition leaves no definition, sprite and
    // mask -1, depth 0 and none of the three bits.
    void SetObjectIndex(int32_t objectIndex, bool addToObjectList);
    // Queues the instance for re-insertion into the collision tree.
    void MarkSpatialDirty();
    // Queues the instance for the collision-event phase when its object has
    // collision events (Files/Object/SpatialIndex.cpp).
    void MarkCollisionDirty();
    // Recomputes kInstanceFlagPlainDrawing from the image fields.
    void UpdatePlainDrawing();
    // Without `rehash` only stores the id; with it, also moves the instance's
    // node of the instance-id map from the old id to the new one.
    void SetId(int32_t newId, bool rehash);
    // Copies the source's state into this (new) instance; see Instance
    // copying in InstanceCopy.cpp. The id is copied too.
    void CopyFrom(const CInstance* source, bool addToObjectList);
    // Gives the instance its physics fixture from its object's physics
    // settings when `room` has a physics world.
    void CreatePhysicsFixture(CRoom* room);
    // Writes the instance's record of saved room state into `buffer`: the
    // identity, flags, image, motion and bounding-box fields (the box is
    // recomputed first when out of date), the persistent word, the alarms,
    // the path and timeline state when present, the layer and every member
    // of the member map with its variable id.
    void SaveState(IBuffer* buffer);
    // Reads a record written by SaveState. The whole record is read and
    // checked before anything changes: a truncated or damaged record gives
    // false, leaves the instance as it was and puts the buffer's position
    // back. On success the stored flags replace the live ones (the on-layer
    // bit stays the live one; solid and visible follow the object
    // definition), the object index goes through SetObjectIndex (adding the
    // instance to its object's lists when `addToObjectList` is set and the
    // stored flags do not mark it deactivated) and the members are stored in
    // the slots of their variable ids.
    bool LoadState(IBuffer* buffer, bool addToObjectList);
    // The path and timeline state, created with the defaults when absent.
    PathTimelineState* GetOrCreatePathTimeline();
    // Path following (Files/Path/PathFollow.cpp). StartPath attaches a path
    // (a negative index ends following); relative keeps the instance where
    // it is, absolute moves it onto the path. AdvancePath moves the instance
    // one step along its path; true when it reached an end with a non-zero
    // speed.
    PathTimelineState* StartPath(int32_t pathIndex, bool relative, int32_t endAction, float speed, float scale,
                                 float orientation);
    bool AdvancePath();
    // Deletes the physics object (the physics subsystem removes its body and
    // joints) and clears the field.
    void DeletePhysicsObject();

    // ---- Game-loop operations (InstanceMotion.cpp, InstanceImage.cpp,
    // InstanceObject.cpp, InstanceActivation.cpp) ----
    // Every setter compares with the stored value first; a change of
    // position, shape or motion marks the box out of date (flag 0x8) and
    // queues the instance for the spatial index (MarkDirty).

    // Flag 0x8 and MarkSpatialDirty.
    void MarkDirty();
    // A skeletal sprite gets its skeleton state first; with a skeleton state
    // the position always counts as changed.
    void SetPosition(float newX, float newY);
    void SetHSpeed(float value);
    void SetVSpeed(float value);
    // Kept within 0 <= direction < 360.
    void SetDirection(float degrees);
    void SetSpeed(float value);
    // hspeed += cos(d) s, vspeed -= sin(d) s.
    void AddMotion(float degrees, float amount);
    // After hspeed or vspeed changed: direction and speed from them (values
    // within 0.0001 of a whole number snap to it).
    void ComputeSpeedDirection();
    // After speed or direction changed: hspeed and vspeed from them.
    void ComputeHVSpeed();
    // Friction towards speed 0, then gravity; the movement phase calls it.
    void ApplyFrictionAndGravity();
    // Alarm n for n < 12, else -1; the setter ignores n of 12 or more.
    int32_t GetAlarm(uint32_t n) const;
    void SetAlarm(uint32_t n, int32_t value);

    void SetSpriteIndex(int32_t sprite);
    void SetMaskIndex(int32_t mask);
    // Stores the frame; a sprite animated by a sequence also gets its
    // sequence frame position. Does not mark the box.
    void SetImageIndex(float frame);
    // The image index, rescaled once when the frame count of a skeletal or
    // changed sprite differs from the one last seen.
    float GetImageIndex();
    float GetImageNumber();
    // The skeleton state, made first for a valid skeletal sprite.
    CSkeletonAnimation* GetSkeleton();
    // Each keeps kInstanceFlagPlainDrawing up to date.
    void SetImageXScale(float scale);
    void SetImageYScale(float scale);
    void SetImageAngle(float degrees);

    // Deactivation is two-phase: the bit changes now, the room's lists at the
    // flush (through the pending activation list).
    void Activate();
    void Deactivate();
    // As the two above without the pending activation list.
    void SetDeactivated(bool deactivated);

    // Takes over a new object at once (its lists only with `addToLists`).
    void SetObject(int32_t newObjectIndex, bool addToLists);
    // The object-changing command: fields now, lists at the next flush
    // (pending object-change list; relinkObjectDef bridges the two).
    void ChangeObject(int32_t newObjectIndex);
    // The flush's half of ChangeObject: the object lists follow the new
    // object, and the instance is re-sorted into the room's depth order.
    void RelinkByDepth();
    // Builds the physics body when the object uses physics, the room is given
    // and the sprite is valid.
    void SetupPhysics(CRoom* room);
    // Drops the body, then SetupPhysics.
    void ResetPhysics(CRoom* room);
    // Writes the instance's fields, one "name = value" line each, then its
    // set variables, through the sink's Output.
    void Dump(tagIConsole* sink);
    // An instance about to be deleted leaves the pending lists, the spatial
    // index and its object's lists; the definition pointer becomes null.
    void Unlink();

    // ---- Collision tests (Files/Object/Collision*.cpp) ----
    // Each prepares the box first; corners may come in any order. `precise`
    // asks for the per-pixel test when the shape sprite has one.
    bool CollidePoint(bool precise, float px, float py);
    bool CollideRect(bool precise, float x1, float y1, float x2, float y2);
    // The ellipse inscribed in the rectangle.
    bool CollideEllipse(bool precise, float x1, float y1, float x2, float y2);
    bool CollideLine(bool precise, float x1, float y1, float x2, float y2);
    // The shape sprite's box rotated and placed; false (and `out` untouched)
    // without a shape sprite.
    bool GetOrientedBox(OrientedBox* out) const;

    // Fields, in this order (after the object base).
    int64_t createStamp;            // instance-iteration counter at creation
    ObjectDefinition* objectDef;    // set with the object index
    CPhysicsObject* physicsObject;  // or null
    CSkeletonAnimation* skeleton;   // or null
    ZkObjectBase* sequenceInstance; // sequence instance it belongs to, or null
    uint32_t instanceFlags;
    int32_t id;
    int32_t objectIndex;
    int32_t spriteIndex;
    float frameSequencePosition;         // playback position of the sprite's frame sequence; 0
    float frameSequencePositionPrevious; // 0
    float frameSequenceDirection;        // factor on image_speed; 1
    float imageIndex;                    // 0
    float imageSpeed;                    // 1
    float imageXScale;                   // 1
    float imageYScale;                   // 1
    float imageAngle;                    // 0
    float imageAlpha;                    // 1
    uint32_t imageBlend;                 // 0xFFFFFF
    float x;
    float y;
    float xStart;
    float yStart;
    float xPrevious;
    float yPrevious;
    float direction;        // 0
    float speed;            // 0
    float friction;         // 0
    float gravityDirection; // 270
    float gravity;          // 0
    float hspeed;           // 0
    float vspeed;           // 0
    float bboxLeft;
    float bboxTop;
    float bboxRight;
    float bboxBottom;
    int32_t alarms[kInstanceAlarmCount]; // all -1
    PathTimelineState* pathTimeline;     // created on first use
    CCode* creationCode;                 // the room's creation code for the instance
    CCode* preCreationCode;              // the room's pre-creation code
    ObjectDefinition* relinkObjectDef;   // used by the game loop when it relinks the instance
    int32_t layerId;                     // -1
    int32_t maskIndex;                   // set with the object index
    int32_t eventFlags;                  // used by event dispatch; 2
    CInstance* roomPrev;                 // set when linked into the room's list
    CInstance* roomNext;
    InstanceListNode listNodes[kInstanceListNodeCount];
    // The collision-event pass that last took the instance from the
    // collision queue; -1 (never) so a new instance matches no pass.
    int32_t collisionPassStamp = -1;
    float depth;          // set with the object index
    float linkedDepth;    // 0
    float lastFrameCount; // -1: none
    int32_t tailWord;     // -1

  private:
    // The object-dependent part shared by SetObject and ChangeObject: solid
    // and index membership, visible and persistent, the sprite.
    void TakeObjectDefaults(const ObjectDefinitionInfo& info);
    // SetSpriteIndex after its equality test.
    void StoreSprite(int32_t sprite);
    void SetImageField(float* field, float value);

    // The destructor's work: unlinks, frees the path and timeline state,
    // gives the object slot back.
    void Teardown();
    // Removes the instance from the engine's lists, its physics object, the
    // spatial index, its object's lists and its skeleton state. Once done
    // (slot 9), the destructor on the collector thread leaves the game-loop
    // lists and the spatial index alone: they belong to the main thread.
    void LeaveEngineLists();
    void LeaveSpatialIndex();
    void LeaveObject();
    void DeleteSkeleton();

    bool m_unlinked = false;
};

// Recomputes the instance's bounding box from its shape sprite (the mask
// sprite, else the sprite) and clears flag 0x8; with `updateIndex`, the
// spatial index follows. Without a shape the box is the point (x, y).
void Compute_BoundingBox(CInstance* instance, bool updateIndex);
// The game-loop service entry (computeBoundingBox): Compute_BoundingBox with
// the index updated.
void Instance_ComputeBoundingBox(CInstance* instance);

// Allocates an instance and runs the constructor; a constructor that fails
// (throws) leaves nothing allocated.
CInstance* CInstance_New(int32_t id, int32_t objectIndex, bool addToObjectList, float x, float y);

// The depth of an instance; for any other object (or none), the current
// default drawing depth.
float Object_DepthOrCurrent(const ZkObjectBase* object);

// GC_RemoveRoot's hook for instances: deletes the instance's physics object.
void Instance_RootRemoved(ZkObjectBase* instance);

// The shared "[[Instance]]" prototype, made on first use; null when no
// method-prototype maker is available.
ZkObjectBase* Instance_Prototype();

// ---- Instance-id map -----------------------------------------------------------

constexpr int32_t kInstanceIdMapBuckets = 512;

// Deletes an instance through its deleting destructor.
struct InstanceIdMapDelete
{
    static void Delete(CInstance* instance) { delete instance; }
};
using InstanceIdMap = CChainedHash<CInstance, InstanceIdMapDelete>;

// Instance id -> instance; bucket = id & 511. Null buckets until made.
extern InstanceIdMap g_InstanceIdMap;

// Makes the map (512 empty buckets) when it has none; at process exit the
// map deletes whatever it still holds and frees its buckets.
void InstanceIdMap_Init();
// Deletes every instance the map holds and frees every node; the map stays,
// empty.
void InstanceIdMap_DeleteAll();
// Takes the node {id, instance} out of the map and frees it; the instance
// lives on, and another instance with the same id keeps its own node.
// Nothing when the map has no such node.
void InstanceIdMap_Remove(int32_t id, const CInstance* instance);
// Whether the map holds the node {id, instance}.
bool InstanceIdMap_Holds(int32_t id, const CInstance* instance);

// ---- The interpreter's instance list ----------------------------------------------

// The head of the interpreter's instance list (circular, linked to itself
// when empty). The list is walked through the instances' third list node.
extern InstanceListNode g_InterpreterInstanceList;

// Unlinks the instance's third node from the list when it is in it (the
// result is then true) and appends it at the tail of the list.
bool InstanceList_MoveToTail(CInstance* instance);
// Unlinks every node of the list (each linked to itself, owner 0).
void InstanceList_Clear();
