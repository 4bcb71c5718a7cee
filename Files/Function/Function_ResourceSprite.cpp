// The sprite built-ins over the sprite table: queries, origin and bounding
// box settings, collision masks, playback speed, deletion, and the cache
// stubs that do nothing.
#include "Files/Function/Function_ResourceInternal.h"

#include "Files/Base/Console.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Sprite/Sprite.h"

namespace
{

// Sprite queries and settings are carried out here on CSprite entries found by index. Simple
// number queries are generated by a macro over SpriteQuery, with -1 as the fallback. Playback
// speed and type can live in two places, the sprite and the sequence driving it, and the hooks
// from Resource_SequenceHooks connect them. Setters that change the origin or the bounding box
// finish by marking the instances that use the sprite, so the change has to be stored before that
// step.
constexpr double kNoSprite = -1.0;
constexpr double kStubResult = 0.0;
constexpr int kArgSprite = 0;

// sprite_set_offset(ind, xoff, yoff)
constexpr int kArgXOffset = 1;
constexpr int kArgYOffset = 2;
// sprite_set_bbox(ind, left, top, right, bottom)
constexpr int kArgBoxLeft = 1;
constexpr int kArgBoxTop = 2;
constexpr int kArgBoxRight = 3;
constexpr int kArgBoxBottom = 4;
// sprite_set_bbox_mode(ind, mode)
constexpr int kArgBBoxMode = 1;
// sprite_set_speed(ind, speed, type)
constexpr int kArgSpeed = 1;
constexpr int kArgSpeedType = 2;
// sprite_collision_mask(ind, sepmasks, bboxmode, bbleft, bbtop, bbright,
// bbbottom, kind, tolerance)
constexpr int kArgMaskSeparate = 1;
constexpr int kArgMaskMode = 2;
constexpr int kArgMaskLeft = 3;
constexpr int kArgMaskTop = 4;
constexpr int kArgMaskRight = 5;
constexpr int kArgMaskBottom = 6;
constexpr int kArgMaskKind = 7;
constexpr int kArgMaskTolerance = 8;
// One more than the last index, 8, because the count includes the sprite argument at index 0.
constexpr int kCollisionMaskArgs = 9;
// The tolerance is compared with the alpha byte of a 32-bit pixel.
constexpr int kToleranceShift = 24;

// The line break is part of the text because it goes to the console as a message and is not raised
// as an error.
constexpr const char* kSpriteNotFound = "Sprite id %d not found\n";
constexpr const char* kCollisionMaskVector = "sprite_collision_mask: not supported for vector sprites";

// The sprite the first argument names, or null (a missing argument raises
// the count error first).
CSprite* SpriteArg(int argc, RValue* args, int needed)
{
    if (!ResourceBuiltin_Need(argc, needed))
        return nullptr;
    return Sprite_Get(ZkGI32(args, kArgSprite));
}

// Queries reading one number of a sprite: -1 without a sprite.
template <typename Read> void SpriteQuery(RValue& result, int argc, RValue* args, Read read)
{
    // The fallback is stored before the lookup, so a count error and an unknown sprite both answer
    // -1.
    ResourceBuiltin_SetReal(result, kNoSprite);
    const CSprite* sprite = SpriteArg(argc, args, kArgSprite + 1);
    if (sprite != nullptr)
        ResourceBuiltin_SetReal(result, read(*sprite));
}

// Bounding-box edges are stored as floats and reported truncated toward zero.
double Truncated(float edge)
{
    // An edge of 12.9 is reported as 12 and one of -3.7 as -3, not the -4 that rounding down would
    // give.
    return double(Double_ToInt32Saturated(double(edge)));
}

// The playback speed and type: the driving sequence's when it can be
// reached, else the sprite's own.
void Playback(const CSprite& sprite, float* speed, int32_t* type)
{
    *speed = sprite.playbackSpeed;
    *type = sprite.playbackSpeedType;
    // The sprite's own values are already in the outputs at this point, so they stand if there is
    // no sequence or no hook is set.
    const ResourceSequenceHooks& hooks = Resource_SequenceHooks();
    if (sprite.sequence != nullptr && hooks.getPlayback != nullptr)
        hooks.getPlayback(sprite.sequence, speed, type);
}

} // namespace

// Works like the path query macro but without access to the arguments: the expression sees the
// sprite s and nothing else, and the needed count is fixed at one.
#define ZK_SPRITE_QUERY(handler, expression)                                                                     \
    void handler(RValue& result, CInstance*, CInstance*, int argc, RValue* args)                                 \
    {                                                                                                             \
        SpriteQuery(result, argc, args, [](const CSprite& s) -> double { return expression; });                  \
    }

// Integer fields such as the frame count and the origin are converted to double by the lambda's
// return type; the four box edges go through Truncated first.
ZK_SPRITE_QUERY(F_SpriteGetNumber, s.frameCount)
ZK_SPRITE_QUERY(F_SpriteGetWidth, s.width)
ZK_SPRITE_QUERY(F_SpriteGetHeight, s.height)
ZK_SPRITE_QUERY(F_SpriteGetXOffset, s.xOrigin)
ZK_SPRITE_QUERY(F_SpriteGetYOffset, s.yOrigin)
ZK_SPRITE_QUERY(F_SpriteGetBBoxMode, s.bboxMode)
ZK_SPRITE_QUERY(F_SpriteGetBBoxLeft, Truncated(s.bboxLeft))
ZK_SPRITE_QUERY(F_SpriteGetBBoxRight, Truncated(s.bboxRight))
ZK_SPRITE_QUERY(F_SpriteGetBBoxTop, Truncated(s.bboxTop))
ZK_SPRITE_QUERY(F_SpriteGetBBoxBottom, Truncated(s.bboxBottom))

#undef ZK_SPRITE_QUERY

void F_SpriteExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ResourceBuiltin_SetReal(result, 0.0);
    if (ResourceBuiltin_Need(argc, kArgSprite + 1))
        ResourceBuiltin_SetReal(result, Sprite_IsValid(ZkGI32(args, kArgSprite)) ? 1.0 : 0.0);
}

void F_SpriteGetName(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Although the answer is normally text, -1 is what remains after a count error.
    ResourceBuiltin_SetReal(result, kNoSprite);
    if (!ResourceBuiltin_Need(argc, kArgSprite + 1))
        return;
    const int32_t index = ZkGI32(args, kArgSprite);
    // An invalid index yields the fixed undefined name, so Sprite_GetName is asked just about
    // sprites that exist.
    ResourceBuiltin_SetString(result, Sprite_IsValid(index) ? Sprite_GetName(index) : kSpriteUndefinedName);
}

void F_SpriteGetSpeed(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ResourceBuiltin_SetReal(result, kNoSprite);
    if (!ResourceBuiltin_Need(argc, kArgSprite + 1))
        return;
    // The index is kept in a variable because the message for a missing sprite prints it.
    const int32_t index = ZkGI32(args, kArgSprite);
    const CSprite* sprite = Sprite_Get(index);
    if (sprite == nullptr)
    {
        // A missing sprite is reported on the console and the script goes on, with -1 as the
        // answer.
        g_pConsole->Output(kSpriteNotFound, index);
        return;
    }
    float speed = 0.0f;
    int32_t type = 0;
    // Both values are fetched together since the hook fills them as a pair; the type is not used
    // here.
    Playback(*sprite, &speed, &type);
    ResourceBuiltin_SetReal(result, speed);
}

void F_SpriteGetSpeedType(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // With too few arguments or a missing sprite the answer is -1, in the same way as for the
    // speed.
    ResourceBuiltin_SetReal(result, kNoSprite);
    if (!ResourceBuiltin_Need(argc, kArgSprite + 1))
        return;
    const int32_t index = ZkGI32(args, kArgSprite);
    const CSprite* sprite = Sprite_Get(index);
    if (sprite == nullptr)
    {
        g_pConsole->Output(kSpriteNotFound, index);
        return;
    }
    float speed = 0.0f;
    int32_t type = 0;
    Playback(*sprite, &speed, &type);
    ResourceBuiltin_SetReal(result, type);
}

void F_SpriteSetSpeed(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // Sprite, speed and type are all required, so neither value can be changed without giving the
    // other.
    if (!ResourceBuiltin_Need(argc, kArgSpeedType + 1))
        return;
    const int32_t index = ZkGI32(args, kArgSprite);
    CSprite* sprite = Sprite_Get(index);
    if (sprite == nullptr)
    {
        g_pConsole->Output(kSpriteNotFound, index);
        return;
    }
    const float speed = ZkGF(args, kArgSpeed);
    const int32_t type = ZkGI32(args, kArgSpeedType);
    // The sprite's own fields are set even when a sequence drives it, so Playback has the same
    // values to fall back on if the hook is absent.
    sprite->playbackSpeed = speed;
    sprite->playbackSpeedType = type;
    const ResourceSequenceHooks& hooks = Resource_SequenceHooks();
    // Passing the values on keeps the sequence in step; otherwise a later query through
    // getPlayback could still answer with the old speed.
    if (sprite->sequence != nullptr && hooks.setPlayback != nullptr)
        hooks.setPlayback(sprite->sequence, speed, type);
}

void F_SpriteSetOffset(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    CSprite* sprite = SpriteArg(argc, args, kArgYOffset + 1);
    if (sprite == nullptr)
        return;
    sprite->xOrigin = ZkGI32(args, kArgXOffset);
    sprite->yOrigin = ZkGI32(args, kArgYOffset);
    // Runs after both origin values are stored, so the bounds are not worked out from one new and
    // one old coordinate.
    sprite->ComputeBounds(); // the cull radius too
    Sprite_MarkInstancesDirty(sprite->index);
}

void F_SpriteSetBBoxMode(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    CSprite* sprite = SpriteArg(argc, args, kArgBBoxMode + 1);
    if (sprite == nullptr)
        return;
    // A mode outside the accepted range is ignored without an error and the sprite keeps its
    // current one. The instances are marked in either case.
    const int32_t mode = ZkGI32(args, kArgBBoxMode);
    // Only the three modes exist; a negative value must not become a mode.
    if (mode >= kSpriteBBoxAutomatic && mode <= kSpriteBBoxManual)
        sprite->SetBBoxMode(mode);
    Sprite_MarkInstancesDirty(sprite->index);
}

void F_SpriteSetBBox(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    CSprite* sprite = SpriteArg(argc, args, kArgBoxBottom + 1);
    if (sprite == nullptr)
        return;
    // The script order is left, top, right, bottom, and SetManualBBox receives the edges in that
    // same order.
    const auto arg1 = ZkGF(args, kArgBoxLeft);
    const auto arg2 = ZkGF(args, kArgBoxTop);
    const auto arg3 = ZkGF(args, kArgBoxRight);
    const auto arg4 = ZkGF(args, kArgBoxBottom);
    sprite->SetManualBBox(arg1, arg2, arg3, arg4);
    // Marking comes last, after the new box is in place, and covers active and deactivated
    // instances of the current room.
    Sprite_MarkInstancesDirty(sprite->index);
}

void F_SpriteCollisionMask(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    CSprite* sprite = SpriteArg(argc, args, kCollisionMaskArgs);
    // A sprite without frames has nothing to build a mask from and is left alone without an error.
    if (sprite == nullptr || sprite->frameCount <= 0)
        return;
    // Other sprite types are refused before any setting is read or changed, so the sprite is as it
    // was after the error.
    if (sprite->spriteType != kSpriteTypeBitmap)
    {
        RaiseRuntimeError("%s", kCollisionMaskVector);
        return;
    }
    // The flag is read as a number and tested for being above zero, so a negative value counts as
    // false.
    const bool separate = ZkGI32(args, kArgMaskSeparate) > 0;
    const int32_t mode = ZkGI32(args, kArgMaskMode);
    const int32_t kind = ZkGI32(args, kArgMaskKind);
    const float left = ZkGF(args, kArgMaskLeft);
    const float top = ZkGF(args, kArgMaskTop);
    const float right = ZkGF(args, kArgMaskRight);
    const float bottom = ZkGF(args, kArgMaskBottom);
    // Moves the tolerance into the top byte: 16 becomes 0x10000000. Useful values are 0 to 255,
    // since higher bits are shifted out and 256 turns into 0.
    const uint32_t tolerance = ZkGU32(args, kArgMaskTolerance) << kToleranceShift;
    // Set whatever kind or mode the script asked for.
    sprite->precise = true;
    sprite->SetCollisionMask(separate, mode, left, top, right, bottom, kind, tolerance);
}

void F_SpriteDelete(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ResourceBuiltin_SetReal(result, kNoSprite);
    if (!ResourceBuiltin_Need(argc, kArgSprite + 1))
        return;
    // A nonzero return becomes 1. If Sprite_Delete returns 0, the -1 stored above is the answer.
    if (Sprite_Delete(ZkGI32(args, kArgSprite)) != 0)
        ResourceBuiltin_SetReal(result, 1.0);
}

// The cache and texture-page-entry stubs: nothing to do, 0.
void F_SpriteSetCacheSize(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // The argument count is not checked, so a call with any number of arguments gets 0 and raises
    // no error.
    ResourceBuiltin_SetReal(result, kStubResult);
}

void F_SpriteSetCacheSizeExt(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    ResourceBuiltin_SetReal(result, kStubResult);
}

void F_FontSetCacheSize(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    ResourceBuiltin_SetReal(result, kStubResult);
}

void F_SpriteGetTpe(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    ResourceBuiltin_SetReal(result, kStubResult);
}
