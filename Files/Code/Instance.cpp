// The instance record: construction, destruction and the collector slots it
// overrides (destructor, deleting destructor, Mark, Release,
// ReleaseMembersInto, ClearWeakRefs).
#include "Files/Code/Instance.h"

#include "Files/Code/GC.h"
#include "Files/Code/InstanceServices.h"
#include "Files/Object/InstanceLoop.h"
#include "Platform/MemoryManager.h"

namespace
{
constexpr float kUnitScale = 1.0f;
constexpr float kOpaqueAlpha = 1.0f;
constexpr float kNoAngle = 0.0f;
constexpr float kDefaultDepth = 0.0f;

// The instance bits an object definition decides.
constexpr uint32_t kInstanceDefinitionBits = kInstanceFlagSolid | kInstanceFlagVisible | kInstanceFlagPersistent;

ZkObjectBase* g_instancePrototype = nullptr;

// The end of a run releases the permanent roots, the shared prototype among
// them; the next run makes a new one.
void ForgetInstancePrototype()
{
    g_instancePrototype = nullptr;
}

void InstallCollectorHooks()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    GC_SetInstanceRootRemovedHook(&Instance_RootRemoved);
    GC_AddGlobalRootsReleaseCallback(&ForgetInstancePrototype);
}
} // namespace

// ---- Path and timeline state, list nodes ----------------------------------------

void PathTimelineState_SetDefaults(PathTimelineState* state)
{
    *state = PathTimelineState{};
    state->pathIndex = kInstanceNoPath;
    state->timelineIndex = kInstanceNoTimeline;
    state->timelineSpeed = 1.0f;
}

PathTimelineState* PathTimelineState_New()
{
    auto* state = static_cast<PathTimelineState*>(ZK_ALLOC_ZEROED(sizeof(PathTimelineState)));
    if (state != nullptr)
        PathTimelineState_SetDefaults(state);
    return state;
}

void InstanceListNode_Reset(InstanceListNode* node)
{
    node->next = node;
    node->prev = node;
    node->owner = nullptr;
}

// ---- Prototype -------------------------------------------------------------------

ZkObjectBase* Instance_Prototype()
{
    if (g_instancePrototype == nullptr && Instance_Code().newMethodPrototype != nullptr)
    {
        g_instancePrototype = Instance_Code().newMethodPrototype();
        if (g_instancePrototype != nullptr)
            g_instancePrototype->className = kInstancePrototypeClassName;
    }
    return g_instancePrototype;
}

// ---- Construction ------------------------------------------------------------------

CInstance::CInstance(int32_t newId, int32_t newObjectIndex, bool addToObjectList, float newX, float newY)
    : ZkObjectBase(ZkObjectBase_NewObjectSlotCount(), kRValueUnset), createStamp(0), objectDef(nullptr),
      physicsObject(nullptr), skeleton(nullptr), sequenceInstance(nullptr), instanceFlags(0), id(0), objectIndex(0),
      spriteIndex(kInstanceNoSprite), frameSequencePosition(0.0f), frameSequencePositionPrevious(0.0f),
      frameSequenceDirection(1.0f), imageIndex(0.0f), imageSpeed(1.0f), imageXScale(kUnitScale),
      imageYScale(kUnitScale), imageAngle(kNoAngle), imageAlpha(kOpaqueAlpha), imageBlend(kInstanceImageBlendWhite),
      x(newX), y(newY), xStart(newX), yStart(newY), xPrevious(newX), yPrevious(newY), direction(0.0f), speed(0.0f),
      friction(0.0f), gravityDirection(kInstanceGravityDirection), gravity(0.0f), hspeed(0.0f), vspeed(0.0f),
      bboxLeft(0.0f), bboxTop(0.0f), bboxRight(0.0f), bboxBottom(0.0f), alarms{}, pathTimeline(nullptr),
      creationCode(nullptr), preCreationCode(nullptr), relinkObjectDef(nullptr), layerId(kInstanceNoLayer),
      maskIndex(kInstanceNoMask), eventFlags(kInstanceInitialEventFlags), roomPrev(nullptr),
      roomNext(nullptr), listNodes{}, depth(kDefaultDepth), linkedDepth(0.0f), lastFrameCount(kInstanceNoFrameCount),
      tailWord(kInstanceTailWordInitial)
{
    InstallCollectorHooks();
    const InstanceGameLoopServices& loop = Instance_GameLoop();
    createStamp = loop.iterationCounter != nullptr ? loop.iterationCounter() : 0;
    for (InstanceListNode& node : listNodes)
        InstanceListNode_Reset(&node);

    try
    {
        SetObjectIndex(newObjectIndex, addToObjectList);

        id = newId;
        for (int32_t& alarm : alarms)
            alarm = kInstanceAlarmOff;

        ZkObjectBase_Register(this);
        kind = kObjectKindInstance;
        prototype = Instance_Prototype();
        GC_WriteBarrier(this, prototype);
    }
    catch (...)
    {
        // The destructor does not run for a constructor that throws: leave
        // the object lists and the slot table before the record is freed.
        Teardown();
        throw;
    }
}

CInstance* CInstance_New(int32_t id, int32_t objectIndex, bool addToObjectList, float x, float y)
{
    // A constructor that throws hands the record back to the allocator.
    return new CInstance(id, objectIndex, addToObjectList, x, y);
}

void CInstance::SetObjectIndex(int32_t newObjectIndex, bool addToObjectList)
{
    // A live instance taking an object (a loaded state) first leaves the
    // lists of the object it is registered with; a change still waiting for
    // the flush is dropped, or the flush would add it a second time.
    if (objectDef != nullptr || relinkObjectDef != nullptr)
    {
        InstancePendingList_Remove(InstanceLoop_ObjectChangeList(), this);
        instanceFlags &= ~kInstanceFlagObjectChangePending;
        LeaveObject();
    }
    const InstanceGameLoopServices& loop = Instance_GameLoop();
    objectIndex = newObjectIndex;
    objectDef = loop.findObject != nullptr ? loop.findObject(newObjectIndex) : nullptr;

    ObjectDefinitionInfo info{};
    const bool known = objectDef != nullptr && loop.describeObject != nullptr && loop.describeObject(objectDef, &info);
    spriteIndex = known ? info.spriteIndex : kInstanceNoSprite;
    maskIndex = known ? info.maskIndex : kInstanceNoMask;
    depth = known ? info.depth : kDefaultDepth;
    lastFrameCount = kInstanceNoFrameCount;
    DeleteSkeleton();

    const uint32_t definitionFlags = known ? info.flags : 0;
    instanceFlags &= ~kInstanceDefinitionBits;
    if ((definitionFlags & kObjectDefFlagVisible) != 0)
        instanceFlags |= kInstanceFlagVisible;
    if ((definitionFlags & kObjectDefFlagPersistent) != 0)
        instanceFlags |= kInstanceFlagPersistent;
    if ((definitionFlags & kObjectDefFlagSolid) != 0)
    {
        instanceFlags |= kInstanceFlagSolid | kInstanceFlagBBoxDirty;
        MarkSpatialDirty();
    }

    if (addToObjectList && objectDef != nullptr && loop.addInstance != nullptr)
        loop.addInstance(objectDef, this);
}

void CInstance::MarkSpatialDirty()
{
    if (Instance_GameLoop().markSpatialDirty != nullptr)
        Instance_GameLoop().markSpatialDirty(this);
}

void CInstance::UpdatePlainDrawing()
{
    const bool plain = imageXScale == kUnitScale && imageYScale == kUnitScale && imageAngle == kNoAngle &&
                       imageAlpha == kOpaqueAlpha && imageBlend == kInstanceImageBlendWhite;
    if (plain)
        instanceFlags |= kInstanceFlagPlainDrawing;
    else
        instanceFlags &= ~kInstanceFlagPlainDrawing;
}

PathTimelineState* CInstance::GetOrCreatePathTimeline()
{
    if (pathTimeline == nullptr)
        pathTimeline = PathTimelineState_New();
    return pathTimeline;
}

// ---- Unlinking and destruction ----------------------------------------------------------

void CInstance::DeletePhysicsObject()
{
    if (physicsObject != nullptr && Instance_Physics().deletePhysicsObject != nullptr)
        Instance_Physics().deletePhysicsObject(physicsObject);
    physicsObject = nullptr;
}

void CInstance::LeaveSpatialIndex()
{
    if (!m_unlinked && Instance_GameLoop().removeFromSpatialIndex != nullptr)
        Instance_GameLoop().removeFromSpatialIndex(this);
}

void CInstance::LeaveObject()
{
    const InstanceGameLoopServices& loop = Instance_GameLoop();
    // While an object change waits for the flush, the instance is still in
    // the lists of the object it was registered with.
    if (relinkObjectDef != nullptr && relinkObjectDef != objectDef && loop.removeInstance != nullptr)
        loop.removeInstance(relinkObjectDef, this);
    relinkObjectDef = nullptr;
    if (objectDef != nullptr && loop.removeInstance != nullptr)
        loop.removeInstance(objectDef, this);
    objectDef = nullptr;
}

void CInstance::DeleteSkeleton()
{
    if (skeleton != nullptr && Instance_Assets().deleteSkeleton != nullptr)
        Instance_Assets().deleteSkeleton(skeleton);
    skeleton = nullptr;
}

void CInstance::LeaveEngineLists()
{
    if (m_unlinked)
        return;
    // The pending object-change, activation and depth lists.
    InstanceLoop_RemoveFromPendingLists(this);
    if (Instance_GameLoop().removeFromLists != nullptr)
        Instance_GameLoop().removeFromLists(this);
    // A dead instance left in the interpreter's list would be written
    // through by the next move of a neighbour.
    InstanceListNode* node = &listNodes[kInstanceInterpreterListNode];
    if (node->owner != nullptr)
    {
        node->prev->next = node->next;
        node->next->prev = node->prev;
        InstanceListNode_Reset(node);
    }
}

CInstance::~CInstance()
{
    Teardown();
}

void CInstance::Teardown()
{
    LeaveEngineLists();
    DeletePhysicsObject();
    if (pathTimeline != nullptr)
        ZK_FREE(pathTimeline);
    pathTimeline = nullptr;
    LeaveSpatialIndex();
    LeaveObject();
    DeleteSkeleton();
    sequenceInstance = nullptr;
    if (slotIndex >= 0)
        ZkObjectBase_Unregister(this);
    slotIndex = -1;
}

// ---- Collector slots ---------------------------------------------------------------------

bool CInstance::Mark(uint32_t* bitmap, int32_t bitCount)
{
    if (!ZkObjectBase::Mark(bitmap, bitCount))
        return false;
    if (sequenceInstance != nullptr)
        GC_MarkObject(sequenceInstance, false);
    return true;
}

void CInstance::ClearWeakRefs()
{
    LeaveEngineLists();
    DeletePhysicsObject();
    LeaveSpatialIndex();
    LeaveObject();
    DeleteSkeleton();
    m_unlinked = true;
    ZkObjectBase::ClearWeakRefs();
}

void CInstance::Release(bool keepSmallMap)
{
    // Weak references must not outlive their target: a main-thread free
    // reaches this slot without the collector clearing them first.
    ClearWeakRefs();
    ReleaseMembers(keepSmallMap, nullptr);
    delete this;
}

void CInstance::ReleaseMembersInto(ReleaseCollector* collector, bool keepSmallMap)
{
    ReleaseMembers(keepSmallMap, collector);
    delete this;
}

// ---- Free functions ------------------------------------------------------------------------

void Instance_RootRemoved(ZkObjectBase* instance)
{
    if (instance != nullptr && instance->kind == kObjectKindInstance)
        static_cast<CInstance*>(instance)->DeletePhysicsObject();
}

float Object_DepthOrCurrent(const ZkObjectBase* object)
{
    if (object != nullptr && object->kind == kObjectKindInstance)
        return static_cast<const CInstance*>(object)->depth;
    const InstanceRoomServices& rooms = Instance_Rooms();
    return rooms.currentDrawDepth != nullptr ? rooms.currentDrawDepth() : kDefaultDepth;
}
