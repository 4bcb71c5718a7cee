// Bone setup data and bone poses exchanged with ds_maps, and the slots of
// an instance's skeleton listed into a ds_list.
#include "Files/Animation/Skeleton.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/SharedString.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Support/DsMap.h"

#include <cmath>

namespace
{

// Moves of the world position smaller than this keep the local position
// that the map gives.
constexpr float kWorldMoveThreshold = 0.01f;

bool MapExists(int32_t map)
{
    // The answer holds just for this moment, as no lock is kept, so ReadKey looks the map up again
    // under its own lock.
    return DsMap_Get(map) != nullptr;
}

// The map's value under `key` as a real; false (and `*out` kept) when the
// map or the key is missing.
bool ReadKey(int32_t map, const char* key, float* out)
{
    // The lock is held until the value is converted, because `pair` points into the table and
    // another thread could change the map in between.
    DsMutexScope lock;
    CDS_Map* table = DsMap_Get(map);
    if (table == nullptr)
        return false;
    RValue name = RValue_MakeUndefined();
    RValue_InitString(&name, key);
    const DsMapPair* pair = table->Find(&name);
    // The temporary key string is released before the null test, so a missing key does not leak
    // it.
    RValue_DropRef(&name);
    if (pair == nullptr)
        return false;
    *out = static_cast<float>(RValue_ToReal(&pair->value));
    return true;
}

void AddReal(int32_t map, const char* key, float value)
{
    DsMap_AddReal(map, key, double(value));
}

} // namespace

bool CSkeletonAnimation::GetBoneData(const char* boneName, int32_t map)
{
    // A missing skeleton, a null name and an unknown bone end alike in null, so one test below
    // covers them.
    const SkelBone* bone =
        skeleton != nullptr && boneName != nullptr ? SkelSkeleton_FindBone(skeleton, boneName) : nullptr;
    if (bone == nullptr || !MapExists(map))
        return false;
    const SkelBoneData* setup = bone->data;
    // The map is emptied after the checks have passed, so a failed call leaves the caller's
    // entries as they were.
    DsMap_Clear(map);
    AddReal(map, "length", setup->length);
    AddReal(map, "x", setup->x);
    AddReal(map, "y", setup->y);
    AddReal(map, "angle", setup->rotation);
    AddReal(map, "xscale", setup->scaleX);
    AddReal(map, "yscale", setup->scaleY);
    // A root bone gets an empty "parent" here, whereas GetBoneState leaves the key out.
    DsMap_AddString(map, "parent", setup->parent != nullptr ? setup->parent->name.c_str() : "");
    return true;
}

bool CSkeletonAnimation::SetBoneData(const char* boneName, int32_t map)
{
    const SkelBone* bone =
        skeleton != nullptr && boneName != nullptr ? SkelSkeleton_FindBone(skeleton, boneName) : nullptr;
    if (bone == nullptr || !MapExists(map))
        return false;
    // The setup data belongs to the resource: every instance sees the change.
    SkelBoneData* setup = const_cast<SkelBoneData*>(bone->data);
    // A key the map lacks keeps its present setup value, so a script may pass a map with just
    // "length" in it. "parent" is not read back: the hierarchy cannot be changed this way.
    ReadKey(map, "length", &setup->length);
    ReadKey(map, "x", &setup->x);
    ReadKey(map, "y", &setup->y);
    ReadKey(map, "angle", &setup->rotation);
    ReadKey(map, "xscale", &setup->scaleX);
    ReadKey(map, "yscale", &setup->scaleY);
    return true;
}

// Reports the local pose next to the world values stored in the bone. Nothing is recomputed here,
// so the world entries are as old as the last world transform update.
bool CSkeletonAnimation::GetBoneState(const char* boneName, int32_t map)
{
    const SkelBone* bone =
        skeleton != nullptr && boneName != nullptr ? SkelSkeleton_FindBone(skeleton, boneName) : nullptr;
    if (bone == nullptr || !MapExists(map))
        return false;
    DsMap_Clear(map);
    AddReal(map, "x", bone->x);
    AddReal(map, "y", bone->y);
    AddReal(map, "angle", bone->rotation);
    AddReal(map, "xscale", bone->scaleX);
    AddReal(map, "yscale", bone->scaleY);
    AddReal(map, "worldX", bone->worldX);
    AddReal(map, "worldY", bone->worldY);
    AddReal(map, "worldAngleX", SkelBone_WorldRotationX(bone));
    AddReal(map, "worldAngleY", SkelBone_WorldRotationY(bone));
    AddReal(map, "worldScaleX", SkelBone_WorldScaleX(bone));
    AddReal(map, "worldScaleY", SkelBone_WorldScaleY(bone));
    AddReal(map, "appliedAngle", bone->appliedRotation);
    if (bone->parent != nullptr)
        DsMap_AddString(map, "parent", bone->parent->data->name.c_str());
    return true;
}

// Takes either a world or a local position from the map, never both. A map filled by GetBoneState
// holds both, so the one that the script changed has to be found out: a "worldX" raised from 100
// to 120 counts as a move and "x" is ignored, while an untouched world position lets "x" and "y"
// through.
bool CSkeletonAnimation::SetBoneState(const char* boneName, int32_t map)
{
    SkelBone* bone = skeleton != nullptr && boneName != nullptr ? SkelSkeleton_FindBone(skeleton, boneName) : nullptr;
    if (bone == nullptr || !MapExists(map))
        return false;
    ReadKey(map, "angle", &bone->rotation);
    ReadKey(map, "xscale", &bone->scaleX);
    ReadKey(map, "yscale", &bone->scaleY);
    // Starting from the current world position makes a missing key compare as no move.
    float worldX = bone->worldX;
    float worldY = bone->worldY;
    ReadKey(map, "worldX", &worldX);
    ReadKey(map, "worldY", &worldY);
    // Written as a negated "less than" so that a NaN counts as a move instead of slipping through
    // as unchanged.
    const bool moved = !(std::fabs(worldX - bone->worldX) < kWorldMoveThreshold) ||
                       !(std::fabs(worldY - bone->worldY) < kWorldMoveThreshold);
    if (moved)
    {
        // A child's x and y are measured in its parent's space, so the world target is converted
        // there.
        const SkelBone* space = bone->parent != nullptr ? bone->parent : bone;
        float localX = bone->x;
        float localY = bone->y;
        // The results go to locals first. When the conversion fails the bone keeps its old
        // position, and the call still returns true with the angle and scales applied.
        if (SkelBone_WorldToLocal(space, worldX, worldY, &localX, &localY))
        {
            bone->x = localX;
            bone->y = localY;
        }
        return true;
    }
    ReadKey(map, "x", &bone->x);
    ReadKey(map, "y", &bone->y);
    return true;
}

void CSkeletonAnimation::ListSlotData(int32_t list) const
{
    if (skeleton == nullptr)
        return;
    {
        DsMutexScope lock;
        // The list is looked up before any map is created, since a map made for a missing list
        // would have no owner.
        if (DsList_Find(list) == nullptr)
            return;
    }
    for (const SkelSlot& slot : skeleton->slots)
    {
        const char* attachment = slot.attachment != nullptr ? slot.attachment->name.c_str() : "(none)";
        // The values come as triples of key, real and text; these three are texts, so their reals
        // are 0.0.
        const int32_t map = DsMap_CreateWithValues(3, "name", 0.0, slot.data->name.c_str(), "bone", 0.0,
                                                   slot.bone != nullptr ? slot.bone->data->name.c_str() : "",
                                                   "attachment", 0.0, attachment);
        // From here the map is reached through the list, which gets one map per slot in the order
        // of `slots`.
        DsList_AddMap(list, map);
    }
}
