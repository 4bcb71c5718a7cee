// The skeleton built-ins over `self`'s animation state: tracks, mixes,
// frames, skins, attachments and slot colours.
#include "Files/Function/Function_GraphicsSkeleton.h"

#include "Files/Animation/Skeleton.h"
#include "Files/Base/Console.h"
#include "Files/Code/Instance.h"
#include "Files/Function/Function_GraphicsSkeletonInternal.h"
#include "Files/Sprite/Sprite.h"
#include "Platform/MemoryManager.h"

namespace
{

// Lets scripts read and change the animation state of the calling instance. Nearly every path
// starts with SkeletonBuiltin_StateOf(self); without a state a handler gives a fixed answer and
// raises nothing. That answer is -1, 0, empty text or a one-element array, depending on the
// built-in, and scripts may test for it. Setters store -1 first and overwrite it after the change,
// mostly with 1 but with 0 for clearing a track and setting a frame. Changing the animation on
// track 0 also restarts the instance's image index unless a mix is running.
constexpr double kNoSkeleton = -1.0;
constexpr double kDone = 1.0;
// All 32 bits are set, top byte included. Opacity still travels separately as the alpha argument.
constexpr uint32_t kWhite = 0xFFFFFFFFu;
// Kept as an array so that the event-frame built-in answers with an array even when it has nothing
// to report; a script tests element 0 for -1.
constexpr double kEventFramesMissing[] = {-1.0};

// An immediate change of track 0 (no mix) restarts the instance's image
// index and the track's frame at 0; a mixed change carries on.
void RestartOnImmediateChange(CInstance* self, CSkeletonAnimation* state, bool mixed)
{
    // `mixed` is what the state's set call returned. Image index and track frame are reset
    // together so that both start the new animation at 0.
    if (mixed)
        return;
    self->SetImageIndex(0.0f);
    state->SetFrame(0, 0.0f);
}

// A sprite that can give an attachment: a bitmap sprite.
bool IsBitmapSprite(const CSprite* sprite)
{
    return sprite->spriteType == kSpriteTypeBitmap;
}

// The attachment-making built-ins: arguments from `first` on are x, y,
// xscale, yscale and angle.
void CreateAttachment(RValue& result, CInstance* self, const RValue* a, uint32_t colour, float alpha)
{
    // The -1 stands for every way out but success: no state, a negative frame, no sprite, a sprite
    // of the wrong type, or a creation that returns false.
    SkeletonBuiltin_SetReal(result, kNoSkeleton);
    CSkeletonAnimation* state = SkeletonBuiltin_StateOf(self);
    if (state == nullptr)
        return;
    const char* name = ZkGS(a, 0);
    const int32_t spriteIndex = ZkGI32(a, 1);
    const int32_t frame = ZkGI32(a, 2);
    CSprite* sprite = Sprite_Get(spriteIndex);
    // A negative frame is refused here. It does not fall back to the instance's image index as it
    // does in the sprite drawing built-ins.
    if (frame < 0 || sprite == nullptr)
        return;
    if (!IsBitmapSprite(sprite))
    {
        // The name goes into a formatted message, so a null name is replaced by empty text first.
        g_pConsole->Output(kSkeletonAttachmentNotBitmap, sprite->name != nullptr ? sprite->name : "");
        return;
    }
    // Arguments 3 to 7 are x, y, the two scales and the angle. Colour and alpha come in as
    // parameters because only one of the two callers takes them from the script.
    if (state->CreateAttachmentFromSprite(name, sprite, frame, ZkGF(a, 3), ZkGF(a, 4), ZkGF(a, 5), ZkGF(a, 6),
                                          ZkGF(a, 7), colour, alpha))
        SkeletonBuiltin_SetReal(result, kDone);
}

} // namespace

// ---- Animations and tracks ---------------------------------------------------------------

ZK_GRAPHICS_HANDLER(F_SkeletonAnimationSet)
{
    const BuiltinArgs<1> a(argc, args);
    CSkeletonAnimation* state = SkeletonBuiltin_StateOf(self);
    if (state == nullptr)
    {
        // Without a state this answers 0, while the track version below answers -1.
        SkeletonBuiltin_SetReal(result, 0.0);
        return;
    }
    // SetAnimation runs first, as an argument of the outer call, so the frame reset acts on the
    // new animation and not on the one being replaced.
    RestartOnImmediateChange(self, state, state->SetAnimation(SkeletonBuiltin_AnimationName(a, 0)));
    SkeletonBuiltin_SetReal(result, kDone);
}

ZK_GRAPHICS_HANDLER(F_SkeletonAnimationSetExt)
{
    const BuiltinArgs<2> a(argc, args);
    SkeletonBuiltin_SetReal(result, kNoSkeleton);
    CSkeletonAnimation* state = SkeletonBuiltin_StateOf(self);
    if (state == nullptr)
        return;
    const char* name = SkeletonBuiltin_AnimationName(a, 0);
    const int32_t track = ZkGI32(a, 1);
    const bool mixed = state->SetAnimationOnTrack(name, track);
    // The image index follows track 0 only. Changing track 1, for example, leaves both the image
    // index and track 0 where they were.
    if (track == 0)
        RestartOnImmediateChange(self, state, mixed);
    SkeletonBuiltin_SetReal(result, kDone);
}

// skeleton_animation_get and skeleton_animation_get_ext: the track is read
// only when one is passed.
ZK_GRAPHICS_HANDLER(F_SkeletonAnimationGet)
{
    CSkeletonAnimation* state = SkeletonBuiltin_StateOf(self);
    if (state == nullptr)
    {
        SkeletonBuiltin_SetText(result, "");
        return;
    }
    // The count is tested before the raw arguments are touched because one handler serves both
    // forms; with no argument, track 0 is used.
    const int32_t track = argc >= 1 && args != nullptr ? ZkGI32(args, 0) : 0;
    SkeletonBuiltin_SetText(result, state->GetAnimationName(track));
}

ZK_GRAPHICS_HANDLER(F_SkeletonAnimationMix)
{
    const BuiltinArgs<3> a(argc, args);
    SkeletonBuiltin_SetReal(result, kNoSkeleton);
    CSkeletonAnimation* state = SkeletonBuiltin_StateOf(self);
    if (state == nullptr)
        return;
    // The names are read directly and not through SkeletonBuiltin_AnimationName, so empty text
    // does not stand for the first animation here.
    state->SetMix(ZkGS(a, 0), ZkGS(a, 1), ZkGF(a, 2));
    SkeletonBuiltin_SetReal(result, kDone);
}

ZK_GRAPHICS_HANDLER(F_SkeletonAnimationClear)
{
    const BuiltinArgs<1> a(argc, args);
    SkeletonBuiltin_SetReal(result, kNoSkeleton);
    CSkeletonAnimation* state = SkeletonBuiltin_StateOf(self);
    if (state == nullptr)
        return;
    state->ClearTrack(ZkGI32(a, 0));
    // Here 0 means the track was cleared and -1 means there was no state, so a script must not
    // take 0 for failure.
    SkeletonBuiltin_SetReal(result, 0.0);
}

ZK_GRAPHICS_HANDLER(F_SkeletonAnimationGetFrame)
{
    const BuiltinArgs<1> a(argc, args);
    CSkeletonAnimation* state = SkeletonBuiltin_StateOf(self);
    SkeletonBuiltin_SetReal(result, state != nullptr ? double(state->GetFrame(ZkGI32(a, 0))) : kNoSkeleton);
}

ZK_GRAPHICS_HANDLER(F_SkeletonAnimationSetFrame)
{
    const BuiltinArgs<2> a(argc, args);
    SkeletonBuiltin_SetReal(result, kNoSkeleton);
    CSkeletonAnimation* state = SkeletonBuiltin_StateOf(self);
    if (state == nullptr)
        return;
    // Only the track's frame moves. The instance's image index is not written here, even for track
    // 0.
    state->SetFrame(ZkGI32(a, 0), ZkGF(a, 1));
    SkeletonBuiltin_SetReal(result, 0.0);
}

ZK_GRAPHICS_HANDLER(F_SkeletonAnimationGetDuration)
{
    const BuiltinArgs<1> a(argc, args);
    CSkeletonAnimation* state = SkeletonBuiltin_StateOf(self);
    // No state gives a duration of 0, and the frame count below does the same, while the frame
    // getter above answers -1.
    SkeletonBuiltin_SetReal(result, state != nullptr ? double(state->GetAnimationDuration(ZkGS(a, 0))) : 0.0);
}

ZK_GRAPHICS_HANDLER(F_SkeletonAnimationGetFrames)
{
    const BuiltinArgs<1> a(argc, args);
    CSkeletonAnimation* state = SkeletonBuiltin_StateOf(self);
    SkeletonBuiltin_SetReal(result, state != nullptr ? double(state->GetAnimationFrames(ZkGS(a, 0))) : 0.0);
}

ZK_GRAPHICS_HANDLER(F_SkeletonAnimationGetEventFrames)
{
    const BuiltinArgs<2> a(argc, args);
    CSkeletonAnimation* state = SkeletonBuiltin_StateOf(self);
    int32_t count = 0;
    // The returned block belongs to this handler, which must release it. The count starts at 0 so
    // that it is defined even when there is no state to fill it in.
    double* frames = state != nullptr ? state->GetEventFrames(ZkGS(a, 0), ZkGS(a, 1), &count) : nullptr;
    // A null block and an empty one both give the array holding -1. SetRealArray builds a new
    // array, so the block may be freed afterwards.
    if (frames != nullptr && count > 0)
        SkeletonBuiltin_SetRealArray(result, frames, count);
    else
        SkeletonBuiltin_SetRealArray(result, kEventFramesMissing, 1);
    // Outside the branch above, because a block that came back with a count of 0 has to be freed
    // as well.
    if (frames != nullptr)
        ZK_FREE(frames);
}

// ---- Skins and attachments ---------------------------------------------------------------

ZK_GRAPHICS_HANDLER(F_SkeletonSkinSet)
{
    const BuiltinArgs<1> a(argc, args);
    SkeletonBuiltin_SetReal(result, kNoSkeleton);
    CSkeletonAnimation* state = SkeletonBuiltin_StateOf(self);
    if (state == nullptr)
        return;
    state->SetSkin(ZkGS(a, 0));
    // A 1 says that there was a state to apply the skin to; SetSkin's own outcome is not looked
    // at.
    SkeletonBuiltin_SetReal(result, kDone);
}

ZK_GRAPHICS_HANDLER(F_SkeletonSkinGet)
{
    CSkeletonAnimation* state = SkeletonBuiltin_StateOf(self);
    SkeletonBuiltin_SetText(result, state != nullptr ? state->GetSkinName() : "");
}

// A string names the attachment. A sprite index names an attachment made
// from the sprite's frame 0 (made once, at the sprite's origin); an index
// that names no sprite clears the slot.
ZK_GRAPHICS_HANDLER(F_SkeletonAttachmentSet)
{
    const BuiltinArgs<2> a(argc, args);
    SkeletonBuiltin_SetReal(result, kNoSkeleton);
    CSkeletonAnimation* state = SkeletonBuiltin_StateOf(self);
    if (state == nullptr)
        return;
    const char* slot = ZkGS(a, 0);
    // The kind is tested before any conversion, since it decides what the argument means: text is
    // an attachment name, anything else is read as a sprite index.
    if (RValue_Kind(&a.values[1]) == kRValueString)
    {
        state->SetAttachment(slot, ZkGS(a, 1), false);
        SkeletonBuiltin_SetReal(result, kDone);
        return;
    }
    CSprite* sprite = Sprite_Get(ZkGI32(a, 1));
    // A sprite without a name is treated like no sprite, because the name is the key under which
    // its attachment is found and set. The null name passed below clears the slot.
    if (sprite == nullptr || sprite->name == nullptr)
    {
        state->SetAttachment(slot, nullptr, false);
        SkeletonBuiltin_SetReal(result, kDone);
        return;
    }
    // Looking the attachment up first makes repeated calls reuse it. A new one gets scale 1, angle
    // 0, white and full alpha.
    if (state->FindAttachment(slot, sprite->name) == nullptr)
        state->CreateAttachmentFromSprite(sprite->name, sprite, 0, float(sprite->xOrigin), float(sprite->yOrigin), 1.0f,
                                          1.0f, 0.0f, kWhite, 1.0f);
    // Creating an attachment does not show it; this call puts it in the slot, whether it was just
    // made or found.
    state->SetAttachment(slot, sprite->name, false);
    SkeletonBuiltin_SetReal(result, kDone);
}

ZK_GRAPHICS_HANDLER(F_SkeletonAttachmentGet)
{
    const BuiltinArgs<1> a(argc, args);
    CSkeletonAnimation* state = SkeletonBuiltin_StateOf(self);
    SkeletonBuiltin_SetText(result, state != nullptr ? state->GetAttachmentName(ZkGS(a, 0)) : "");
}

ZK_GRAPHICS_HANDLER(F_SkeletonAttachmentCreate)
{
    const BuiltinArgs<8> a(argc, args);
    CreateAttachment(result, self, a, kWhite, 1.0f);
}

ZK_GRAPHICS_HANDLER(F_SkeletonAttachmentCreateColour)
{
    const BuiltinArgs<10> a(argc, args);
    // Arguments 8 and 9 are read before CreateAttachment starts, and so before it checks for a
    // state. The plain version above stops at argument 7 and passes white and 1.
    CreateAttachment(result, self, a, ZkGU32(a, 8), ZkGF(a, 9));
}

// ---- Slot colours ------------------------------------------------------------------------

ZK_GRAPHICS_HANDLER(F_SkeletonSlotColourSet)
{
    const BuiltinArgs<3> a(argc, args);
    SkeletonBuiltin_SetReal(result, kNoSkeleton);
    CSkeletonAnimation* state = SkeletonBuiltin_StateOf(self);
    if (state == nullptr)
        return;
    const char* slot = ZkGS(a, 0);
    // Colour and alpha are two separate changes to the same slot, made from arguments 1 and 2.
    state->SetSlotColour(slot, ZkGU32(a, 1));
    state->SetSlotAlpha(slot, ZkGF(a, 2));
    SkeletonBuiltin_SetReal(result, kDone);
}

// The colour as an unsigned number; a slot the skeleton lacks answers all
// bits set.
ZK_GRAPHICS_HANDLER(F_SkeletonSlotColourGet)
{
    const BuiltinArgs<1> a(argc, args);
    CSkeletonAnimation* state = SkeletonBuiltin_StateOf(self);
    if (state == nullptr)
    {
        SkeletonBuiltin_SetReal(result, kNoSkeleton);
        return;
    }
    // The 64-bit type leaves room for a negative "no such slot" beside the full range of 32-bit
    // colours. 0xFF0000FF arrives as 4278190335 and is returned as that number; in a signed 32-bit
    // value it would look negative and be taken for a missing slot.
    const int64_t colour = state->GetSlotColour(ZkGS(a, 0));
    SkeletonBuiltin_SetReal(result, colour < 0 ? kSkeletonMissingSlotColour : double(uint32_t(colour)));
}

ZK_GRAPHICS_HANDLER(F_SkeletonSlotAlphaGet)
{
    const BuiltinArgs<1> a(argc, args);
    CSkeletonAnimation* state = SkeletonBuiltin_StateOf(self);
    SkeletonBuiltin_SetReal(result, state != nullptr ? double(state->GetSlotAlpha(ZkGS(a, 0))) : kNoSkeleton);
}
