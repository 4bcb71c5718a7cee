// Position, motion, identity, alarms, flags and depth of `self`.
#include "Files/Code/Instance.h"
#include "Files/Code/InstanceServices.h"
#include "Files/Code/Variable_BuiltInConvert.h"
#include "Files/Code/Variable_BuiltInInstanceOps.h"
#include "Files/Code/Variable_BuiltInRows.h"

namespace
{
// What `id` reads on a `self` that is not an instance (a plain struct).
constexpr int32_t kNoInstanceId = -1;

// Changes only Bit and leaves the other instance flags alone. BuiltinReal_FlagNonZero decides what
// counts as set, whereas SetFlagRounded for the timeline flags tests for a rounded value of at
// least 1.
template <uint32_t Bit> bool SetFlagNonZero(CInstance* self, int32_t, RValue* value)
{
    CInstance* instance;
    double x;
    if (!BuiltinSetterInput(self, value, &instance, &x))
        return false;
    if (BuiltinReal_FlagNonZero(x))
        instance->instanceFlags |= Bit;
    else
        instance->instanceFlags &= ~Bit;
    return true;
}

// SetPosition takes both coordinates, so SetX and SetY each pass the other one back unchanged.
// They are plain functions of instance and float so that BuiltinSetThrough can take them as its
// argument.
void SetX(CInstance* instance, float x)
{
    instance->SetPosition(x, instance->y);
}

void SetY(CInstance* instance, float y)
{
    instance->SetPosition(instance->x, y);
}

bool GetObjectIndex(CInstance* self, int32_t, RValue* out)
{
    CInstance* instance = BuiltinSelf(self);
    if (instance == nullptr)
        return false;
    BuiltinOut_Real(out, instance->objectIndex);
    return true;
}

bool GetId(CInstance* self, int32_t, RValue* out)
{
    CInstance* instance = BuiltinSelf(self);
    if (instance != nullptr)
    {
        BuiltinOut_Real(out, instance->id);
        return true;
    }
    // Any other object has no instance id: it reads -1 rather than a field
    // it does not have.
    BuiltinOut_Real(out, kNoInstanceId);
    // A struct that is not an instance reads -1 successfully. A null self fails the read, even
    // though -1 has been written to out.
    return self != nullptr;
}

bool GetAlarm(CInstance* self, int32_t index, RValue* out)
{
    CInstance* instance = BuiltinSelf(self);
    if (instance == nullptr)
        return false;
    // Reader and writer both pass the index through BuiltinIndex_Alarm, so the same script index
    // reaches the same alarm slot in each.
    BuiltinOut_Real(out, instance->GetAlarm(BuiltinIndex_Alarm(index)));
    return true;
}

bool SetAlarm(CInstance* self, int32_t index, RValue* value)
{
    CInstance* instance;
    double x;
    if (!BuiltinSetterInput(self, value, &instance, &x))
        return false;
    instance->SetAlarm(BuiltinIndex_Alarm(index), BuiltinReal_Truncated(x));
    return true;
}

// Turning solid on and off is not symmetrical. On marks the box and the spatial entry as out of
// date; off clears the bit and may take the instance out of the spatial index.
bool SetSolid(CInstance* self, int32_t, RValue* value)
{
    CInstance* instance;
    double x;
    if (!BuiltinSetterInput(self, value, &instance, &x))
        return false;
    if (BuiltinReal_FlagNonZero(x))
    {
        // The dirty bit set along with solid makes the next bbox read recompute the box. It is set
        // even when the instance was solid already.
        instance->instanceFlags |= kInstanceFlagSolid | kInstanceFlagBBoxDirty;
        instance->MarkSpatialDirty();
        return true;
    }
    // Cleared before keepInSpatialIndex is asked, because that service answers for a non-solid
    // instance.
    instance->instanceFlags &= ~kInstanceFlagSolid;
    const InstanceVariableServices& services = InstanceVariables_Services();
    // A missing service counts as "do not keep", so the instance is then removed if the game loop
    // offers a removal hook.
    const bool keep = services.keepInSpatialIndex != nullptr && services.keepInSpatialIndex(instance);
    if (!keep && Instance_GameLoop().removeFromSpatialIndex != nullptr)
        Instance_GameLoop().removeFromSpatialIndex(instance);
    return true;
}

// Two-phase: the new depth is stored now and the instance listed; the step
// re-sorts the listed instances later.
bool SetDepth(CInstance* self, int32_t, RValue* value)
{
    CInstance* instance;
    double x;
    if (!BuiltinSetterInput(self, value, &instance, &x))
        return false;
    // Narrowed before the comparison because the stored depth is a float. The double 0.1 differs
    // from its float form, so comparing x itself would list the instance again on each write of
    // 0.1.
    const float depth = BuiltinReal_Float(x);
    if (depth == instance->depth)
        return true;
    // Stored at once, so a read of depth straight afterwards gives the new value although the
    // re-sort is still to come. Two changes before the re-sort leave one list entry and the later
    // depth.
    instance->depth = depth;
    DepthChangeList_Add(instance);
    return true;
}
} // namespace

// x, y and the four speed and direction rows are written through functions because a plain store
// would bypass the instance's own handling. Previous and start positions, friction and gravity use
// the plain float setter. Of the accessors defined above, only the alarm pair uses the index
// argument. Collision tree membership, object index and id have no setter.
const BuiltinAccessorEntry kMotionVariableRows[] = {
    {"x", BuiltinGetFloat<&CInstance::x>, BuiltinSetThrough<SetX>},
    {"y", BuiltinGetFloat<&CInstance::y>, BuiltinSetThrough<SetY>},
    {"xprevious", BuiltinGetFloat<&CInstance::xPrevious>, BuiltinSetFloat<&CInstance::xPrevious>},
    {"yprevious", BuiltinGetFloat<&CInstance::yPrevious>, BuiltinSetFloat<&CInstance::yPrevious>},
    {"xstart", BuiltinGetFloat<&CInstance::xStart>, BuiltinSetFloat<&CInstance::xStart>},
    {"ystart", BuiltinGetFloat<&CInstance::yStart>, BuiltinSetFloat<&CInstance::yStart>},
    {"hspeed", BuiltinGetFloat<&CInstance::hspeed>, BuiltinSetThrough<&CInstance::SetHSpeed>},
    {"vspeed", BuiltinGetFloat<&CInstance::vspeed>, BuiltinSetThrough<&CInstance::SetVSpeed>},
    {"direction", BuiltinGetFloat<&CInstance::direction>, BuiltinSetThrough<&CInstance::SetDirection>},
    {"speed", BuiltinGetFloat<&CInstance::speed>, BuiltinSetThrough<&CInstance::SetSpeed>},
    {"friction", BuiltinGetFloat<&CInstance::friction>, BuiltinSetFloat<&CInstance::friction>},
    {"gravity", BuiltinGetFloat<&CInstance::gravity>, BuiltinSetFloat<&CInstance::gravity>},
    {"gravity_direction", BuiltinGetFloat<&CInstance::gravityDirection>, BuiltinSetFloat<&CInstance::gravityDirection>},
    {"in_collision_tree", BuiltinGetFlag<kInstanceFlagInCollisionTree>, nullptr},
    {"object_index", GetObjectIndex, nullptr},
    {"id", GetId, nullptr},
    {"alarm", GetAlarm, SetAlarm},
    {"solid", BuiltinGetFlag<kInstanceFlagSolid>, SetSolid},
    {"visible", BuiltinGetFlag<kInstanceFlagVisible>, SetFlagNonZero<kInstanceFlagVisible>},
    {"persistent", BuiltinGetFlag<kInstanceFlagPersistent>, SetFlagNonZero<kInstanceFlagPersistent>},
    {"depth", BuiltinGetFloat<&CInstance::depth>, SetDepth},
};
// Follows the array's size, so the count cannot drift from the rows.
const int32_t kMotionVariableRowCount = int32_t(sizeof(kMotionVariableRows) / sizeof(kMotionVariableRows[0]));
