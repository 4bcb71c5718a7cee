// The skeleton built-ins over `self`'s bones, slots and bounding boxes.
#include "Files/Function/Function_GraphicsSkeleton.h"

#include "Files/Animation/Skeleton.h"
#include "Files/Code/Array.h"
#include "Files/Code/Instance.h"
#include "Files/Code/SharedString.h"
#include "Files/Function/Function_GraphicsSkeletonInternal.h"
#include "Files/Sprite/Sprite.h"

namespace
{

// Set before any work by the handlers that answer 1 on success, so each early return leaves it in
// place.
constexpr double kNoSkeleton = -1.0;
constexpr double kDone = 1.0;
// Sizes both arrays in F_SkeletonGetMinMax and is the count handed on with them, so the three
// agree.
constexpr int32_t kMinMaxCount = 4;

using BoneExchange = bool (CSkeletonAnimation::*)(const char* bone, int32_t map);

// The bone built-ins: 1 when the bone and the map exist, else 0; -1 without
// a skeleton.
void ExchangeBone(RValue& result, CInstance* self, int argc, RValue* args, BoneExchange exchange)
{
    const BuiltinArgs<2> a(argc, args);
    CSkeletonAnimation* state = SkeletonBuiltin_StateOf(self);
    // Answered apart from the 0 below, so a script can tell "no skeleton" (-1) from "bone or map
    // not found" (0).
    if (state == nullptr)
    {
        SkeletonBuiltin_SetReal(result, kNoSkeleton);
        return;
    }
    // Calls whichever member function the handler chose. The brackets around state->*exchange are
    // required, since a call binds tighter than ->*.
    const bool done = (state->*exchange)(ZkGS(a, 0), ZkGI32(a, 1));
    SkeletonBuiltin_SetReal(result, done ? 1.0 : 0.0);
}

// Taking a const reference lets callers pass a temporary, which has no address they could take
// themselves; it lives until the push is over.
void Push(RefDynamicArrayOfRValue* array, const RValue& value)
{
    Array_PushValue(array, &value);
}

// [point count, name, x0, y0, x1, y1, ...].
void SetBoundsArray(RValue& result, int32_t points, const char* name, const float* vertices)
{
    RefDynamicArrayOfRValue* array = Array_New();
    Push(array, RValue_MakeReal(double(points)));
    // Starts as undefined so that the string is initialised over a value holding no reference.
    RValue text = RValue_MakeUndefined();
    RValue_InitString(&text, name != nullptr ? name : "");
    Push(array, text);
    // The local still owns a reference after the push, and without this drop the string would
    // leak.
    RValue_DropRef(&text);
    // Each point has two floats, so 3 points read 6 values and give an array of 8 elements. Null
    // vertices add no coordinates, whatever the count says.
    for (int32_t i = 0; vertices != nullptr && i < points * 2; ++i)
        Push(array, RValue_MakeReal(double(vertices[i])));
    // Releases what the result held before it is overwritten; the new array is complete by then.
    if (RValue_IsRefKind(RValue_Kind(&result)))
        RValue_DropRef(&result);
    result = RValue_MakeKind(kRValueArray);
    result.ptr = array;
}

} // namespace

// ---- Bones -------------------------------------------------------------------------------

ZK_GRAPHICS_HANDLER(F_SkeletonBoneDataGet)
{
    // The four bone handlers differ only in the member function they name; reading arguments, the
    // missing skeleton and the answer are handled in ExchangeBone.
    ExchangeBone(result, self, argc, args, &CSkeletonAnimation::GetBoneData);
}

ZK_GRAPHICS_HANDLER(F_SkeletonBoneDataSet)
{
    ExchangeBone(result, self, argc, args, &CSkeletonAnimation::SetBoneData);
}

ZK_GRAPHICS_HANDLER(F_SkeletonBoneStateGet)
{
    ExchangeBone(result, self, argc, args, &CSkeletonAnimation::GetBoneState);
}

ZK_GRAPHICS_HANDLER(F_SkeletonBoneStateSet)
{
    ExchangeBone(result, self, argc, args, &CSkeletonAnimation::SetBoneState);
}

// ---- Slots -------------------------------------------------------------------------------

ZK_GRAPHICS_HANDLER(F_SkeletonSlotDataInstance)
{
    const BuiltinArgs<1> a(argc, args);
    SkeletonBuiltin_SetReal(result, kNoSkeleton);
    CSkeletonAnimation* state = SkeletonBuiltin_StateOf(self);
    if (state == nullptr)
        return;
    const int32_t list = ZkGI32(a, 0);
    // A bad handle has raised an error by now, and the result stays at -1.
    if (!SkeletonBuiltin_CheckList(list))
        return;
    state->ListSlotData(list);
    SkeletonBuiltin_SetReal(result, kDone);
}

ZK_GRAPHICS_HANDLER(F_SkeletonCollisionDrawSet)
{
    const BuiltinArgs<1> a(argc, args);
    SkeletonBuiltin_SetReal(result, kNoSkeleton);
    CSkeletonAnimation* state = SkeletonBuiltin_StateOf(self);
    if (state == nullptr)
        return;
    // Stored on the skeleton state as 1 or 0, so the setting outlasts this call.
    state->drawCollision = ZkGB(a, 0) ? 1 : 0;
    SkeletonBuiltin_SetReal(result, kDone);
}

// The slots under the point, topmost first, with `self` posed at its image
// index; the answer is the list's index.
ZK_GRAPHICS_HANDLER(F_SkeletonFindSlot)
{
    const BuiltinArgs<3> a(argc, args);
    SkeletonBuiltin_SetReal(result, kNoSkeleton);
    CSkeletonAnimation* state = SkeletonBuiltin_StateOf(self);
    if (state == nullptr)
        return;
    const float px = ZkGF(a, 0);
    const float py = ZkGF(a, 1);
    const int32_t list = ZkGI32(a, 2);
    if (!SkeletonBuiltin_CheckList(list))
        return;
    // Also proves that the sprite exists, which is why the pointer fetched next is used without a
    // null test. The handle was checked earlier, so a bad list raises an error even when the
    // sprite is no skeleton.
    if (SkeletonBuiltin_ResourceOf(self->spriteIndex) == nullptr)
        return;
    CSprite* sprite = Sprite_Get(self->spriteIndex);
    // A query that answers 0 leaves the result at -1. Otherwise list 3 gives 3, and list 0 gives
    // 0, which is a success here.
    if (sprite->SkeletonQuery(self, list, px, py) != 0)
        SkeletonBuiltin_SetReal(result, double(list));
}

// ---- Bounding boxes ----------------------------------------------------------------------

ZK_GRAPHICS_HANDLER(F_SkeletonGetNumBounds)
{
    CSkeletonAnimation* state = SkeletonBuiltin_StateOf(self);
    // Without a skeleton the count is 0, not -1, so a script loop over the boxes simply makes no
    // passes.
    SkeletonBuiltin_SetReal(result, state != nullptr ? double(state->GetBoundsCount()) : 0.0);
}

ZK_GRAPHICS_HANDLER(F_SkeletonGetBounds)
{
    const BuiltinArgs<1> a(argc, args);
    CSkeletonAnimation* state = SkeletonBuiltin_StateOf(self);
    const int32_t n = ZkGI32(a, 0);
    const char* name = nullptr;
    int32_t points = 0;
    const float* vertices = nullptr;
    // The out values are used only when GetBounds succeeds and the count is not negative.
    // Otherwise the script still gets an array, [0, ""], and can read its first element without
    // testing the type.
    if (state == nullptr || !state->GetBounds(n, &name, &points, &vertices) || points < 0)
    {
        SetBoundsArray(result, 0, "", nullptr);
        return;
    }
    SetBoundsArray(result, points, name, vertices);
}

ZK_GRAPHICS_HANDLER(F_SkeletonGetMinMax)
{
    CSkeletonAnimation* state = SkeletonBuiltin_StateOf(self);
    float box[kMinMaxCount] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Clears the box again on failure, because GetMinMax may have written some of the four values
    // before answering false.
    if (state == nullptr || !state->GetMinMax(&box[0], &box[1], &box[2], &box[3]))
        box[0] = box[1] = box[2] = box[3] = 0.0f;
    // Widened to double because the shared array helper takes doubles; the conversion from float
    // is exact.
    const double values[kMinMaxCount] = {box[0], box[1], box[2], box[3]};
    SkeletonBuiltin_SetRealArray(result, values, kMinMaxCount);
}
