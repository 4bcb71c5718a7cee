// The skeleton built-ins over skeleton sprites: drawing, the lists of a
// skeleton's contents, and the blend-mode switch.
#include "Files/Function/Function_GraphicsSkeleton.h"

#include "Files/Animation/Skeleton.h"
#include "Files/Base/Console.h"
#include "Files/Code/Instance.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Function/Function_GraphicsSkeletonInternal.h"
#include "Files/Sprite/Sprite.h"

namespace
{

// Turns script arguments into calls on a sprite's skeleton resource. The draw and list handlers
// store -1 in the result before they look up the sprite, then stop early when there is no valid
// resource, so a draw answers -1 whether or not it drew. The plain lists run through ListInto,
// which checks the sprite, then the list, then calls the member function it was handed. Slot data
// goes through the same checks but answers 1 once the list call has been made. The blend-mode pair
// needs no sprite and only sets or reports one switch.
constexpr double kNotDone = -1.0;

// The position, scales and angle that follow the frame in the drawing
// built-ins' arguments, from argument `first` on.
struct Placement
{
    // Members are initialised in declaration order, so the five arguments are read left to right.
    // With `first` at 4 they come from arguments 4 to 8, which leaves 9 and 10 for colour and
    // alpha.
    float x, y, xScale, yScale, angle;
    Placement(const RValue* a, int first)
        : x(ZkGF(a, first)), y(ZkGF(a, first + 1)), xScale(ZkGF(a, first + 2)), yScale(ZkGF(a, first + 3)),
          angle(ZkGF(a, first + 4))
    {
    }
};

// The list built-ins: the sprite is checked first (`notSkeleton` raised),
// then the list.
CSkeletonResource* ListTarget(const RValue* a, const char* notSkeleton, int32_t* list)
{
    // The sprite error wins over the list error when both arguments are bad, and the caller's list
    // handle is then left as it was.
    CSkeletonResource* resource = SkeletonBuiltin_ResourceOf(ZkGI32(a, 0));
    if (resource == nullptr)
    {
        RaiseRuntimeError("%s", notSkeleton);
        return nullptr;
    }
    *list = ZkGI32(a, 1);
    // The list check raises its own error, so a null from here needs no further message from the
    // caller.
    return SkeletonBuiltin_CheckList(*list) ? resource : nullptr;
}

using ResourceList = void (CSkeletonResource::*)(int32_t list) const;

// The result stays -1 even when the list was filled: the names go into the script's list, not into
// the return value. `fill` is a member pointer, so the four callers differ only in that method and
// in the error text.
void ListInto(RValue& result, int argc, const RValue* args, const char* notSkeleton, ResourceList fill)
{
    const BuiltinArgs<2> a(argc, args);
    SkeletonBuiltin_SetReal(result, kNotDone);
    int32_t list = -1;
    if (CSkeletonResource* resource = ListTarget(a, notSkeleton, &list))
        (resource->*fill)(list);
}

} // namespace

// ---- Drawing -----------------------------------------------------------------------------

// Drawn with `self`'s own state (which keeps the change) when `self` uses the
// same sprite, else with a temporary state.
ZK_GRAPHICS_HANDLER(F_DrawSkeleton)
{
    const BuiltinArgs<11> a(argc, args);
    SkeletonBuiltin_SetReal(result, kNotDone);
    const int32_t spriteIndex = ZkGI32(a, 0);
    CSkeletonResource* resource = SkeletonBuiltin_ResourceOf(spriteIndex);
    if (resource == nullptr)
        return;
    const char* animation = SkeletonBuiltin_AnimationName(a, 1);
    const char* skin = ZkGS(a, 2);
    // The frame passes through an integer here, so a fractional frame does not reach Draw.
    // F_DrawSkeletonInstance reads its frame as a float instead.
    const float frame = float(ZkGI32(a, 3));
    const Placement at(a, 4);
    const uint32_t colour = ZkGU32(a, 9);
    const float alpha = ZkGF(a, 10);
    // The match is on the sprite index alone. The null test has to come first, because a call
    // without `self` is allowed and simply draws with no owner.
    CInstance* owner = self != nullptr && self->spriteIndex == spriteIndex ? self : nullptr;
    CSkeletonResource::Draw(resource, animation, skin, frame, at.x, at.y, at.xScale, at.yScale, at.angle, colour, alpha,
                            owner);
}

ZK_GRAPHICS_HANDLER(F_DrawSkeletonTime)
{
    const BuiltinArgs<11> a(argc, args);
    SkeletonBuiltin_SetReal(result, kNotDone);
    CSkeletonResource* resource = SkeletonBuiltin_ResourceOf(ZkGI32(a, 0));
    if (resource == nullptr)
        return;
    const char* animation = SkeletonBuiltin_AnimationName(a, 1);
    const char* skin = ZkGS(a, 2);
    // Argument 3 is a time and stays a float. No owner is passed on this path, so `self` plays no
    // part in the draw.
    const float time = ZkGF(a, 3);
    const Placement at(a, 4);
    CSkeletonResource::DrawTime(resource, animation, skin, time, at.x, at.y, at.xScale, at.yScale, at.angle,
                                ZkGU32(a, 9), ZkGF(a, 10));
}

// Its registry row says 4 arguments but it needs all eleven: a shorter call
// draws nothing and reads none of them.
ZK_GRAPHICS_HANDLER(F_DrawSkeletonInstance)
{
    // Stored ahead of the argument count test so that a call that is too short also answers -1.
    SkeletonBuiltin_SetReal(result, kNotDone);
    if (argc < kDrawSkeletonInstanceArgs || args == nullptr)
        return;
    const int32_t id = ZkGI32(args, 0);
    // The instance is looked up by id and need not be `self`. An unknown id, or an instance
    // without skeleton state, is reported on the console and not raised, so the script runs on.
    CInstance* instance = g_InstanceIdMap.Find(id);
    if (instance == nullptr)
    {
        g_pConsole->Output(kSkeletonInstanceNotFound, id);
        return;
    }
    CSkeletonAnimation* state = instance->GetSkeleton();
    if (state == nullptr)
    {
        g_pConsole->Output(kSkeletonInstanceWithoutSkeleton, id);
        return;
    }
    // The resource comes from the instance's current sprite, not from an argument, so the state
    // and the resource passed on belong to the same instance.
    CSkeletonResource* resource = SkeletonBuiltin_ResourceOf(instance->spriteIndex);
    if (resource == nullptr)
        return;
    const char* animation = SkeletonBuiltin_AnimationName(args, 1);
    const char* skin = ZkGS(args, 2);
    const float frame = ZkGF(args, 3);
    const Placement at(args, 4);
    CSkeletonResource::DrawInstance(resource, state, animation, skin, frame, at.x, at.y, at.xScale, at.yScale, at.angle,
                                    ZkGU32(args, 9), ZkGF(args, 10));
}

// The boxes are drawn in the current drawing colour; the colour argument
// after the angle is not read.
ZK_GRAPHICS_HANDLER(F_DrawSkeletonCollision)
{
    // Eight arguments are enough: sprite, animation and frame are 0 to 2, and the placement from 3
    // takes 3 to 7. A colour at 8 would lie past the end.
    const BuiltinArgs<8> a(argc, args);
    SkeletonBuiltin_SetReal(result, kNotDone);
    const int32_t spriteIndex = ZkGI32(a, 0);
    CSkeletonResource* resource = SkeletonBuiltin_ResourceOf(spriteIndex);
    if (resource == nullptr)
        return;
    const char* animation = SkeletonBuiltin_AnimationName(a, 1);
    const float frame = ZkGF(a, 2);
    const Placement at(a, 3);
    // Sprite_Get needs no null test here, because a resource is found only for an index that names
    // a sprite.
    CSkeletonResource::DrawCollision(resource, animation, Sprite_Get(spriteIndex), frame, at.x, at.y, at.xScale,
                                     at.yScale, at.angle);
}

// ---- Lists -------------------------------------------------------------------------------

ZK_GRAPHICS_HANDLER(F_SkeletonAnimationList)
{
    ListInto(result, argc, args, kSkeletonAnimationListNotSkeleton, &CSkeletonResource::ListAnimations);
}

ZK_GRAPHICS_HANDLER(F_SkeletonSkinList)
{
    ListInto(result, argc, args, kSkeletonSkinListNotSkeleton, &CSkeletonResource::ListSkins);
}

ZK_GRAPHICS_HANDLER(F_SkeletonBoneList)
{
    ListInto(result, argc, args, kSkeletonBoneListNotSkeleton, &CSkeletonResource::ListBones);
}

ZK_GRAPHICS_HANDLER(F_SkeletonSlotList)
{
    ListInto(result, argc, args, kSkeletonSlotListNotSkeleton, &CSkeletonResource::ListSlots);
}

ZK_GRAPHICS_HANDLER(F_SkeletonSlotData)
{
    const BuiltinArgs<2> a(argc, args);
    SkeletonBuiltin_SetReal(result, kNotDone);
    int32_t list = -1;
    // ListInto is not used here because this built-in answers 1 on success, which lets a script
    // tell it from the -1 of a failed check.
    CSkeletonResource* resource = ListTarget(a, kSkeletonSlotDataNotSkeleton, &list);
    if (resource == nullptr)
        return;
    resource->ListSlotData(list);
    SkeletonBuiltin_SetReal(result, 1.0);
}

// ---- Blend-mode switch -------------------------------------------------------------------

ZK_GRAPHICS_HANDLER(F_DrawEnableSkeletonBlendmodes)
{
    const BuiltinArgs<1> a(argc, args);
    Skeleton_SetBlendModesEnabled(ZkGB(a, 0));
    // The answer is -1 although the switch has been set, so it says nothing about success; the
    // getter below gives the state as 1 or 0.
    SkeletonBuiltin_SetReal(result, kNotDone);
}

ZK_GRAPHICS_HANDLER(F_DrawGetEnableSkeletonBlendmodes)
{
    SkeletonBuiltin_SetReal(result, Skeleton_BlendModesEnabled() ? 1.0 : 0.0);
}
