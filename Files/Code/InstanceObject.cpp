// An instance's object: taking one over at once (SetObject), the two-phase
// change of the object-changing command (ChangeObject, then RelinkByDepth at
// the flush), physics set-up, and unlinking before deletion.
#include "Files/Code/Instance.h"
#include "Files/Code/InstanceLoopServices.h"
#include "Files/Code/InstanceServices.h"
#include "Files/Code/Variable_BuiltInInstanceOps.h"
#include "Files/Object/InstanceLoop.h"
#include "Files/Object/Object.h"
#include "Files/Runner/GameData.h"

namespace
{
// An object index of -1 is stored as object 0.
constexpr int32_t kNoObjectIndex = -1;
constexpr int32_t kFirstObjectIndex = 0;

// The record is cleared first, so a failed lookup leaves default values in it instead of stale
// ones.
bool Describe(ObjectDefinition* definition, ObjectDefinitionInfo* out)
{
    *out = ObjectDefinitionInfo{};
    const InstanceGameLoopServices& loop = Instance_GameLoop();
    return definition != nullptr && loop.describeObject != nullptr && loop.describeObject(definition, out);
}

ObjectDefinition* FindObject(int32_t objectIndex)
{
    const InstanceGameLoopServices& loop = Instance_GameLoop();
    return loop.findObject != nullptr ? loop.findObject(objectIndex) : nullptr;
}

void AddToObject(ObjectDefinition* definition, CInstance* instance)
{
    if (definition != nullptr && Instance_GameLoop().addInstance != nullptr)
        Instance_GameLoop().addInstance(definition, instance);
}

void RemoveFromObject(ObjectDefinition* definition, CInstance* instance)
{
    if (definition != nullptr && Instance_GameLoop().removeInstance != nullptr)
        Instance_GameLoop().removeInstance(definition, instance);
}

// Data files of the older format keep depth with the object and re-sort the
// room's list on an object change; newer ones keep the instance's depth.
bool OlderDataFormat()
{
    return !GameData_IsMajorVersion2();
}

bool SpriteIsValid(int32_t sprite)
{
    BuiltinSpriteInfo info{};
    const InstanceVariableServices& services = InstanceVariables_Services();
    return services.describeSprite != nullptr && services.describeSprite(sprite, &info);
}

bool ObjectUsesPhysics(int32_t objectIndex)
{
    const InstanceLoopServices& services = InstanceLoop_Services();
    return services.objectUsesPhysics != nullptr && services.objectUsesPhysics(objectIndex);
}

CRoom* CurrentRoom()
{
    const InstanceLoopServices& services = InstanceLoop_Services();
    return services.currentRoom != nullptr ? services.currentRoom() : nullptr;
}
} // namespace

void CInstance::TakeObjectDefaults(const ObjectDefinitionInfo& info)
{
    if ((info.flags & kObjectDefFlagSolid) != 0)
    {
        // Turning solid flags the box and the spatial entry as dirty, so both get refreshed.
        instanceFlags |= kInstanceFlagSolid | kInstanceFlagBBoxDirty;
        MarkSpatialDirty();
    }
    else
    {
        instanceFlags &= ~kInstanceFlagSolid;
        const InstanceVariableServices& services = InstanceVariables_Services();
        // An instance that is not solid leaves the spatial index unless the service asks to keep
        // it; without that service it is not kept.
        const bool keep = services.keepInSpatialIndex != nullptr && services.keepInSpatialIndex(this);
        if (!keep && Instance_GameLoop().removeFromSpatialIndex != nullptr)
            Instance_GameLoop().removeFromSpatialIndex(this);
    }

    // Both bits are cleared first, so the new object's settings replace the old ones instead of
    // adding to them.
    instanceFlags &= ~(kInstanceFlagVisible | kInstanceFlagPersistent);
    if ((info.flags & kObjectDefFlagVisible) != 0)
        instanceFlags |= kInstanceFlagVisible;
    if ((info.flags & kObjectDefFlagPersistent) != 0)
        instanceFlags |= kInstanceFlagPersistent;
    // StoreSprite would restart an out-of-range frame and rebuild the skeleton, so it runs only
    // when the sprite really differs.
    if (info.spriteIndex != spriteIndex)
        StoreSprite(info.spriteIndex);
}

void CInstance::SetObject(int32_t newObjectIndex, bool addToLists)
{
    // This must come before objectDef is overwritten, as the old definition is reached through
    // that pointer.
    RemoveFromObject(objectDef, this);
    objectIndex = newObjectIndex == kNoObjectIndex ? kFirstObjectIndex : newObjectIndex;
    objectDef = FindObject(objectIndex);
    ObjectDefinitionInfo info;
    // For an unknown object the new index and definition pointer are already stored, but the
    // instance joins no object's lists and keeps its mask, depth, flags and sprite.
    if (!Describe(objectDef, &info))
        return;
    if (addToLists)
        AddToObject(objectDef, this);
    maskIndex = info.maskIndex;
    depth = info.depth;
    TakeObjectDefaults(info);
    MarkDirty();
}

// Index, definition and defaults change at once, while the object's instance lists wait for
// RelinkByDepth. Unlike SetObject, this stores the index as given, without turning -1 into 0.
void CInstance::ChangeObject(int32_t newObjectIndex)
{
    InstancePendingList_Add(InstanceLoop_ObjectChangeList(), this);
    objectIndex = newObjectIndex;
    instanceFlags |= kInstanceFlagObjectChangePending;
    // The instance stays in the lists of the object it is registered with
    // until the flush re-links it.
    if (relinkObjectDef == nullptr)
        relinkObjectDef = objectDef;

    objectDef = FindObject(newObjectIndex);
    ObjectDefinitionInfo info;
    if (!Describe(objectDef, &info))
        return;
    maskIndex = info.maskIndex;
    // SetObject takes the object's depth in either format; here the newer format keeps the
    // instance's own.
    if (OlderDataFormat())
        depth = info.depth;
    TakeObjectDefaults(info);
    if (OlderDataFormat())
        DepthChangeList_Add(this);

    // The old fixture goes before a new one is built. CreatePhysicsFixture reads objectDef, so
    // this has to follow the switch to the new definition; after a failed lookup above, the
    // existing physics object stays.
    DeletePhysicsObject();
    CRoom* room = CurrentRoom();
    if (room != nullptr && ObjectUsesPhysics(objectIndex) && SpriteIsValid(spriteIndex))
        CreatePhysicsFixture(room);
    MarkDirty();
}

void CInstance::RelinkByDepth()
{
    if (relinkObjectDef != nullptr)
    {
        RemoveFromObject(relinkObjectDef, this);
        // Clearing the pointer lets the next ChangeObject record its starting definition again.
        relinkObjectDef = nullptr;
    }
    // An instance the room holds as deactivated joins its object's lists
    // when the room activates it again, not before.
    if ((instanceFlags & kInstanceFlagInDeactivatedList) == 0)
        AddToObject(objectDef, this);

    // Either flag ends the work here, as the list re-sorted below is the room's list of active
    // instances.
    if ((instanceFlags & (kInstanceFlagDeactivated | kInstanceFlagInDeactivatedList)) != 0)
        return;
    CRoom* room = CurrentRoom();
    InstanceRoomList list{};
    const InstanceLoopServices& services = InstanceLoop_Services();
    if (room == nullptr || services.roomActiveList == nullptr || !services.roomActiveList(room, &list))
        return;
    // Only an instance already in the active list is moved; one that is absent is not added.
    if (!InstanceRoomList_Contains(list, this))
        return;
    // The depth may have changed since the instance was placed, so it is taken out and inserted
    // afresh at its present depth.
    InstanceRoomList_Unlink(list, this);
    InstanceRoomList_InsertByDepth(list, this);
}

void CInstance::SetupPhysics(CRoom* room)
{
    if (room != nullptr && ObjectUsesPhysics(objectIndex) && SpriteIsValid(spriteIndex))
        CreatePhysicsFixture(room);
}

// The old physics object is deleted even when SetupPhysics then builds nothing, for example with a
// null room or an object that does not use physics.
void CInstance::ResetPhysics(CRoom* room)
{
    DeletePhysicsObject();
    SetupPhysics(room);
}

void CInstance::Unlink()
{
    LeaveEngineLists();
    LeaveSpatialIndex();
    LeaveObject();
}
