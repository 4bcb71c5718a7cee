// Object definitions: the class of a game entity (name, parent, default
// sprite, mask, depth and flags, physics settings) with its event table, and
// the tables built over them: the object table, the per-object instance
// lists, the per-event object lists the step phases walk, the collision pair
// set, and CWithIterator, the walk over the instances a target value names.
//
// For the event dispatch (Files/Run/Event*) and the instance code:
// - EventType and CEventHandler live here; CEventHandler::LoadCode is defined
//   by the event dispatch (it creates the handler's code unit).
// - CObjectDefinition replaces the forward-declared `ObjectDefinition` of
//   Files/Code/Instance.h and InstanceServices.h (kept there as an alias).
// - Inherited and propagated events are copied into each object's table at
//   load, so dispatch never walks the parent chain: FindEvent is enough.
// - The chunk dispatcher's OBJT row calls Object_Load directly; the wiring
//   (Files/Run/Wiring.h) names the object-table reset and the preparation
//   step.
#pragma once

#include "Files/Code/Instance.h"
#include "Files/Code/Variables.h"
#include "Platform/Hash.h"

#include <cstdint>

class CCode;
struct GameDataChunk;

// ---- Event addresses ------------------------------------------------------------

enum EventType : int32_t
{
    kEventCreate = 0,
    kEventDestroy = 1,
    kEventAlarm = 2,
    kEventStep = 3,
    kEventCollision = 4, // event number: the other object's index
    kEventKeyboard = 5,
    kEventMouse = 6,
    kEventOther = 7,
    kEventDraw = 8,
    kEventKeyPress = 9,
    kEventKeyRelease = 10,
    kEventCleanUp = 12,
    kEventGesture = 13,
    kEventPreCreate = 14,
};
constexpr int32_t kEventTypeCount = 15;

// (type << 32) | number, the number sign-extended: a negative number makes the
// high word all ones, so (2, -1) and (5, -1) are the same key.
using EventKey = int64_t;
constexpr EventKey Event_MakeKey(int32_t type, int32_t number)
{
    return static_cast<EventKey>((static_cast<uint64_t>(static_cast<uint32_t>(type)) << 32) |
                                 static_cast<uint64_t>(static_cast<int64_t>(number)));
}
constexpr int32_t Event_KeyType(EventKey key)
{
    return static_cast<int32_t>(static_cast<uint64_t>(key) >> 32);
}
constexpr int32_t Event_KeyNumber(EventKey key)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(key)));
}

// ---- Event handlers ----------------------------------------------------------------

// One entry of an object's event table. An inherited or propagated entry is
// the ancestor's own handler (shared, not copied), so the owner index names
// the object that defines the event.
struct CEventHandler
{
    // An entry with no code unit.
    explicit CEventHandler(int32_t owner) : code(nullptr), ownerObjectIndex(owner) {}

    // Creates the code unit for the code index of the event's action data
    // (-1: none) when the game has code; answers true. Defined by the event
    // dispatch.
    bool LoadCode(int32_t codeIndex);

    CCode* code; // null when the event has no code
    int32_t ownerObjectIndex;
};

// The event table's key policy: the high 32 bits of key * 0x9E3779B97F4A7C55,
// plus 1 (the map keeps 31 bits).
struct EventKeyPolicy
{
    static uint32_t Hash(EventKey key);
    static bool Equals(EventKey a, EventKey b) { return a == b; }
};
using EventTable = HashMap<EventKey, CEventHandler*, EventKeyPolicy>;

// ---- Object definitions ----------------------------------------------------------------

constexpr int32_t kObjectTableBuckets = 512;
// Targets below this name objects; ids from it up name instances.
constexpr int32_t kObjectIndexLimit = kTargetInstanceIdBase;
constexpr int32_t kObjectNone = -1;
constexpr int32_t kObjectChildrenCapacity = 4;
constexpr int32_t kObjectEventTableCapacity = 8;
constexpr const char* kObjectUndefinedName = "<undefined>";
constexpr const char* kObjectInternalNamePrefix = "__ZkInternalObject__";

// Flag bits of CObjectDefinition::flags (solid, visible and persistent are
// kObjectDefFlag* of Files/Code/Instance.h).
constexpr uint32_t kObjectDefFlagHasCollisionEvents = 0x08u; // set by Object_BuildEventLists
constexpr uint32_t kObjectDefFlagIndexedOnDemand = 0x20u;    // see Object_MarkIndexed
constexpr uint32_t kObjectDefFlagCollisionPropagated = 0x40u;
// A new definition is visible only.
constexpr uint32_t kObjectDefFlagsNew = kObjectDefFlagVisible;

// A node of an instance list; the list owns its nodes, never the instances.
struct ObjectInstanceNode
{
    ObjectInstanceNode* next;
    ObjectInstanceNode* previous;
    CInstance* instance;
};

struct ObjectInstanceList
{
    ObjectInstanceNode* head;
    ObjectInstanceNode* tail;
    int32_t count;
};

using ObjectChildMap = HashMap<int32_t, CObjectDefinition*, HashIntKey>;

class CObjectDefinition
{
  public:
    // The defaults of a new definition with that index: no name, no parent,
    // empty lists, children map of capacity 4, event table of capacity 8.
    explicit CObjectDefinition(int32_t index);
    // Frees the name, the points, both instance lists' nodes, the maps, and
    // the handlers this object owns (with their code units).
    ~CObjectDefinition();
    CObjectDefinition(const CObjectDefinition&) = delete;
    CObjectDefinition& operator=(const CObjectDefinition&) = delete;

    CEventHandler* FindEvent(int32_t type, int32_t number) const;
    bool HasEvent(int32_t type, int32_t number) const;
    // The handler only when this object defines it itself.
    CEventHandler* FindOwnEvent(int32_t type, int32_t number) const;
    // Inserts or replaces (a replacement keeps the count).
    void InsertEvent(EventKey key, CEventHandler* handler);
    // Deletes every entry defined by another object.
    void RemoveInheritedEvents();

    // Appends the instance to this object's own list and to the
    // instances-with-descendants list of this object and every ancestor.
    void AddInstance(CInstance* instance);
    // Removes the first node holding the instance from each of those lists.
    void RemoveInstance(CInstance* instance);

    // Fields, in this order.
    char* name;                // owned copy, or null
    CObjectDefinition* parent; // null: none or missing
    ObjectChildMap children;   // direct children by index
    EventTable events;
    float* physicsPoints; // owned, pointCount pairs (x, y)
    uint8_t physicsEnabled;
    uint8_t physicsSensor;
    uint8_t physicsAwake;
    uint8_t physicsKinematic;
    int32_t physicsShape; // ObjectPhysicsShape
    int32_t physicsGroup;
    float physicsDensity;
    float physicsRestitution;
    float physicsLinearDamping;
    float physicsAngularDamping;
    float physicsFriction;
    int32_t physicsPointCount;
    ObjectInstanceList instances;                // deactivated ones excepted
    ObjectInstanceList instancesWithDescendants; // this object's and every descendant's
    uint32_t flags;
    int32_t spriteIndex; // -1 none
    int32_t depth;
    int32_t parentIndex; // -1 none
    int32_t maskIndex;   // -1: the sprite is the mask
    int32_t objectIndex;
};

// ---- The object table ---------------------------------------------------------------------

// Deletes every definition and empties the table, then makes it again empty
// (512 buckets). The main pass runs it before the chunk walk.
void Object_ResetTable();
// Loads "OBJT" with the layout of the header's format version; false (the
// load fails) on bad data.
bool Object_Load(const GameDataChunk& chunk);
// The same with an explicit format version.
bool Object_LoadLayout(const GameDataChunk& chunk, int32_t formatVersion);

// The marker word of the sprite indices read from OBJT (bit 31 of a sprite
// word with none of bits 28..30 set); the debug overlay shows it.
uint32_t Object_SpriteMarker();
// Whether that marker is set (the overlay's asterisk).
bool Object_SpriteMarkerSet();

// Number of object slots (indices 0 .. count - 1; a slot may be empty).
int32_t Object_Count();
// The definition at an index, or null.
CObjectDefinition* Object_Get(int32_t index);
// Calls visit(definition, context) for every definition in table order
// (bucket order, then chain order).
void Object_ForEachDefinition(void (*visit)(CObjectDefinition* definition, void* context), void* context);
bool Object_Exists(int32_t index);
// The name, or "<undefined>".
const char* Object_Name(int32_t index);
// The first object in bucket order, then chain order, named exactly so; -1.
int32_t Object_Find(const char* name);
// Whether `ancestorIndex` occurs along the definition's parent chain (the
// definition itself not included).
bool Object_IsDescendant(const CObjectDefinition* definition, int32_t ancestorIndex);
// Appends "__ZkInternalObject__<index>" at index = count; -1 when there is no
// table or no memory.
int32_t Object_AddInternal();
// The internal object added at load, or -1.
int32_t Object_InternalIndex();
// Unlinks and destroys the definition; nothing for an index without one.
void Object_Delete(int32_t index);
// At shutdown: the internal object, then every definition and the table.
void Object_FreeAll();
// The preparation step: prints "Preparing %d objects:\n" on the debug console.
void Object_Prepare();
// Empties both instance lists of every object (the instances stay).
void Object_ClearInstanceLists();
// Sets flag 0x20 on the definition and its subtree; a definition that already
// has 0x08 or 0x20 is left alone with its subtree.
void Object_MarkIndexed(CObjectDefinition* definition);

// ---- Per-event object lists ---------------------------------------------------------------

constexpr int32_t kObjectEventListNumbers = 256;
constexpr int32_t kObjectEventListGrowth = 5;

// The objects (in increasing index) whose tables have (type, number). The
// arrays persist between rebuilds; only the counts are cleared.
struct ObjectEventList
{
    int32_t count;
    int32_t capacity;
    int32_t* objects;
};
extern ObjectEventList g_ObjectEventLists[kEventTypeCount][kObjectEventListNumbers];

// The list for (type, number), or null outside 0..14 x 0..255.
const ObjectEventList* ObjectEventLists_Get(int32_t type, int32_t number);
// Rebuilds the lists and the collision pair set (CreateColPairs).
void Object_BuildEventLists();
// Frees every array and clears the pair set.
void ObjectEventLists_Free();

// Pairs of objects with a collision event between them (physics games only).
bool ObjectCollisionPairs_Contains(int32_t objectA, int32_t objectB);
int32_t ObjectCollisionPairs_Count();

// ---- What the iteration needs from rooms ------------------------------------------------------

// The current room's instance lists (walked along CInstance::roomNext),
// filled by Wire_ObjectRoomServices (Files/Run/Wiring.h). Null members: there
// is no room.
struct ObjectRoomServices
{
    bool (*roomExists)();
    CInstance* (*activeHead)();
    CInstance* (*deactivatedHead)();
};
void Object_SetRoomServices(const ObjectRoomServices* services);
const ObjectRoomServices& Object_Rooms();

// ---- CWithIterator ---------------------------------------------------------------------------

// The other targets (self, all, noone, global) are in Files/Code/Variables.h.
constexpr int32_t kTargetOther = -2;

// Instance flag read by the iteration over the pending activation list (set
// by the room; it moves to Files/Code/Instance.h once the instance code
// defines it there).
constexpr uint32_t kInstanceFlagInDeactivatedList = 0x80000u;

// A walk over the instances a target names; for an object it goes on into
// the instance loop's pending object-change and activation lists
// (Files/Object/InstanceLoop.h). Loop: take Current; stop on
// null; Next; then use the instance taken. Instances are yielded whatever
// their marks: callers skip destroyed and deactivated ones.
struct CWithIterator
{
    void Init(int32_t target, CInstance* self, CInstance* other, bool includeDeactivated);
    CInstance* Current();
    void Next();

    ObjectInstanceNode* listCursor;
    CInstance* allCursor;
    CInstance* deactivatedCursor;
    CObjectDefinition* object;
    CInstance* single;
    int32_t target;
    int32_t state;
    int32_t position;
    uint8_t includeDeactivated;
};

// ---- Target walks -------------------------------------------------------------------------------

// The walks the variable accesses make over the instances a target number
// names (Files/Code/Variables.h, VariableTargetServices). Each stops when the
// visitor returns false and hands out instances whatever their marks.
//
// The current room's active list, in order (nothing without a room).
void Object_ForEachRoomInstance(InstanceVisitor visit, void* context);
// The object's list of its own and its descendants' instances (nothing for
// an index without a definition).
void Object_ForEachInstance(int32_t objectIndex, InstanceVisitor visit, void* context);
// The instance loop's pending object-change list, then its activation list.
void Object_ForEachPendingInstance(InstanceVisitor visit, void* context);
// True when the object at `objectIndex` has `ancestorIndex` along its parent
// chain.
bool Object_IndexDescendsFrom(int32_t objectIndex, int32_t ancestorIndex);
// The object's name; null when there is no such object (or it has no name).
const char* Object_FindName(int32_t objectIndex);

// ---- What other subsystems ask of the objects ----------------------------------------------------

// What the instance record asks of the object table: the definition of an
// object index (null when none), its description (false when it cannot), and
// an instance joining or leaving the object's lists (nothing for a null
// definition); what the instance loop asks: whether the object uses physics.
CObjectDefinition* Object_FindDefinition(int32_t objectIndex);
bool Object_Describe(const CObjectDefinition* definition, ObjectDefinitionInfo* out);
void Object_AddInstanceTo(CObjectDefinition* definition, CInstance* instance);
void Object_RemoveInstanceFrom(CObjectDefinition* definition, CInstance* instance);
bool Object_UsesPhysics(int32_t objectIndex);

// interface settled
