// The sprite drawing built-ins and the sprite direct entries of compiled
// code. They choose the frame, check the sprite, read their arguments in
// order and hand the drawing to the sprite renderer.
#include "Files/Function/Function_GraphicsText.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Instance.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Graphics/DrawPrimitives.h"
#include "Files/Room/Room.h"
#include "Files/Sprite/Sprite.h"

#include <cmath>

// Resolves a frame and a sprite, then passes them to the sprite's draw functions, for script
// handlers and for direct entries alike. Handlers use FrameArg and SpriteArg, mostly through
// ReadSpriteFrame; direct entries use DirectFrame and DirectSprite, which round differently and
// raise another message. A missing sprite raises an error and ends the draw, and the handlers
// leave the result untouched. DrawSelf publishes its instance in this pointer while the draw runs
// and sets it back to null afterwards. Tiled draws also need a current room.
CInstance* g_pDrawSelfInstance = nullptr;

namespace
{

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kAllBits = 0xFFFFFFFFu;
constexpr uint32_t kColourRGBMask = 0xFFFFFF;
// The handlers raise this fixed text; the direct entries use the format below, which names the
// sprite index.
constexpr const char* kNoSpriteMessage = "Trying to draw non-existing sprite.";
constexpr const char* kDirectNoSpriteFormat = "Unable to render sprite %d\n";

uint32_t ColourArg(const RValue* args, int index)
{
    // Read as a signed number and then reinterpreted, so -1 becomes 0xFFFFFFFF. No bits are masked
    // off here.
    return static_cast<uint32_t>(ZkGI32(args, index));
}

// Argument 1; a negative frame is the whole part of self's image index.
int32_t FrameArg(const RValue* args, CInstance* self)
{
    const int32_t frame = ZkGI32(args, 1);
    if (frame >= 0)
        return frame;
    // Floor rounds down, so an image index of 2.7 gives frame 2 and -0.5 gives -1. Without `self`
    // the frame is 0.
    return self != nullptr ? static_cast<int32_t>(floorf(self->GetImageIndex())) : 0;
}

// Argument 0's sprite, or null after raising the handlers' error.
CSprite* SpriteArg(const RValue* args)
{
    // The index is checked before the lookup, and the error is raised here, so callers only have
    // to return on null.
    const int32_t index = ZkGI32(args, 0);
    if (!Sprite_IsValid(index))
    {
        RaiseRuntimeError("%s", kNoSpriteMessage);
        return nullptr;
    }
    return Sprite_Get(index);
}

// Part, general and four-corner draws take bitmap sprites only.
bool BitmapOnly(const CSprite* sprite, const char* builtin)
{
    // `builtin` is the script name shown in the error. Sprites that are neither vector nor
    // skeleton pass, and false means the error has already been raised.
    if (sprite->spriteType == kSpriteTypeVector)
    {
        RaiseRuntimeError("%s: not supported for vector sprites", builtin);
        return false;
    }
    if (sprite->spriteType == kSpriteTypeSkeleton)
    {
        RaiseRuntimeError("%s: not supported for skeleton based sprites", builtin);
        return false;
    }
    return true;
}

// The sprite with its frame, read in the handlers' order.
struct SpriteFrame
{
    // Null here means that SpriteArg has raised its error; the frame is filled in even then.
    CSprite* sprite;
    int32_t frame;
};

SpriteFrame ReadSpriteFrame(const RValue* args, CInstance* self)
{
    // A separate statement, so that argument 1 is converted before argument 0. Braced
    // initialisation runs left to right, so calling FrameArg inside the braces would read the
    // sprite first.
    const int32_t frame = FrameArg(args, self);
    return SpriteFrame{SpriteArg(args), frame};
}

void DrawSelf(CInstance* instance, bool direct)
{
    // A missing instance is ignored without an error, unlike a missing sprite below.
    if (instance == nullptr)
        return;
    CSprite* sprite = Sprite_Get(instance->spriteIndex);
    if (sprite == nullptr)
    {
        // Same failure, two messages: with sprite index 7 a direct call raises "Unable to render
        // sprite 7", while the script built-in raises the fixed text.
        if (direct)
            RaiseRuntimeError(kDirectNoSpriteFormat, instance->spriteIndex);
        else
            RaiseRuntimeError("%s", kNoSpriteMessage);
        return;
    }
    // Set only after the sprite check, so the early returns above cannot leave a stale instance
    // behind.
    g_pDrawSelfInstance = instance;
    // The skeleton hook is optional and is tested before each use. It gets the instance before the
    // draw and null after it.
    if (Sprite_Services().setCurrentSkeletonInstance != nullptr)
        Sprite_Services().setCurrentSkeletonInstance(instance);
    // The image index goes through as a float with its fraction, while the handlers that take a
    // frame argument pass whole frames.
    SpriteDraw(sprite, instance->imageBlend, instance->GetImageIndex(), instance->x, instance->y,
               instance->imageXScale, instance->imageYScale, instance->imageAngle, instance->imageAlpha);
    if (Sprite_Services().setCurrentSkeletonInstance != nullptr)
        Sprite_Services().setCurrentSkeletonInstance(nullptr);
    g_pDrawSelfInstance = nullptr;
}

// The direct entries' frame: truncated image index for a negative frame.
int32_t DirectFrame(CInstance* instance, int32_t frame)
{
    if (frame >= 0)
        return frame;
    // The cast cuts towards zero, where FrameArg floors: -0.5 gives 0 here and -1 there. For
    // indices of 0 and above both agree.
    return instance != nullptr ? static_cast<int32_t>(instance->GetImageIndex()) : 0;
}

CSprite* DirectSprite(int32_t index)
{
    // An invalid index and a failed lookup end in the same error, so a null return has always been
    // reported.
    CSprite* sprite = Sprite_IsValid(index) ? Sprite_Get(index) : nullptr;
    if (sprite == nullptr)
        RaiseRuntimeError(kDirectNoSpriteFormat, index);
    return sprite;
}

void DrawTiledArgs(const RValue* args, CInstance* self, bool ext)
{
    // Tested before any argument is read: without a current room nothing is drawn and even a bad
    // sprite index raises no error.
    CRoomRecord* room = Room_Current();
    if (room == nullptr)
        return;
    const SpriteFrame s = ReadSpriteFrame(args, self);
    if (s.sprite == nullptr)
        return;
    const float x = ZkGF(args, 2);
    const float y = ZkGF(args, 3);
    float xScale = 1.0f;
    float yScale = 1.0f;
    uint32_t colour = kWhite;
    // The plain form uses the current drawing alpha. In the extended form argument 7 replaces it
    // and is not multiplied with it.
    float alpha = Draw_GetAlpha();
    if (ext)
    {
        xScale = ZkGF(args, 4);
        yScale = ZkGF(args, 5);
        colour = ColourArg(args, 6);
        alpha = ZkGF(args, 7);
    }
    // The room's width and height are part of the call, which is why the draw cannot go ahead
    // without a room.
    s.sprite->DrawTiled(s.frame, true, true, colour, x, y, xScale, yScale, 0.0f, 0.0f,
                        static_cast<float>(room->width), static_cast<float>(room->height), alpha);
}

} // namespace

ZK_GRAPHICS_HANDLER(F_DrawSelf)
{
    (void)result, (void)other, (void)argc, (void)args;
    DrawSelf(self, false);
}

ZK_GRAPHICS_HANDLER(F_DrawSprite)
{
    (void)result, (void)other;
    BuiltinArgs<4> a(argc, args);
    const SpriteFrame s = ReadSpriteFrame(a, self);
    if (s.sprite == nullptr)
        return;
    // C++ does not fix the order in which call arguments are evaluated, so all but the last script
    // argument are read into locals first. The other handlers here follow the same pattern.
    const float x = ZkGF(a, 2);
    SpriteDrawSimple(s.sprite, s.frame, x, ZkGF(a, 3));
}

ZK_GRAPHICS_HANDLER(F_DrawSpriteExt)
{
    (void)result, (void)other;
    BuiltinArgs<9> a(argc, args);
    const SpriteFrame s = ReadSpriteFrame(a, self);
    if (s.sprite == nullptr)
        return;
    const float x = ZkGF(a, 2);
    const float y = ZkGF(a, 3);
    const float xScale = ZkGF(a, 4);
    const float yScale = ZkGF(a, 5);
    const float angle = ZkGF(a, 6);
    const uint32_t colour = ColourArg(a, 7);
    // Script order puts colour between angle and alpha, while SpriteDraw takes it second. The
    // colour keeps its top byte here; Draw_SpriteExtDirect strips it.
    SpriteDraw(s.sprite, colour, static_cast<float>(s.frame), x, y, xScale, yScale, angle, ZkGF(a, 8));
}

ZK_GRAPHICS_HANDLER(F_DrawSpriteStretched)
{
    (void)result, (void)other;
    BuiltinArgs<6> a(argc, args);
    const SpriteFrame s = ReadSpriteFrame(a, self);
    if (s.sprite == nullptr)
        return;
    const float x = ZkGF(a, 2);
    const float y = ZkGF(a, 3);
    const float width = ZkGF(a, 4);
    // The form without colour and alpha arguments uses white and the current drawing alpha; the
    // extended form below takes both from the script.
    s.sprite->DrawStretched(s.frame, kWhite, x, y, width, ZkGF(a, 5), Draw_GetAlpha());
}

ZK_GRAPHICS_HANDLER(F_DrawSpriteStretchedExt)
{
    (void)result, (void)other;
    BuiltinArgs<8> a(argc, args);
    const SpriteFrame s = ReadSpriteFrame(a, self);
    if (s.sprite == nullptr)
        return;
    const float x = ZkGF(a, 2);
    const float y = ZkGF(a, 3);
    const float width = ZkGF(a, 4);
    const float height = ZkGF(a, 5);
    const uint32_t colour = ColourArg(a, 6);
    s.sprite->DrawStretched(s.frame, colour, x, y, width, height, ZkGF(a, 7));
}

ZK_GRAPHICS_HANDLER(F_DrawSpritePart)
{
    (void)result, (void)other;
    BuiltinArgs<8> a(argc, args);
    const SpriteFrame s = ReadSpriteFrame(a, self);
    // The null test must stay on the left, because BitmapOnly reads the sprite's type.
    if (s.sprite == nullptr || !BitmapOnly(s.sprite, "draw_sprite_part"))
        return;
    const float left = ZkGF(a, 2);
    const float top = ZkGF(a, 3);
    const float width = ZkGF(a, 4);
    const float height = ZkGF(a, 5);
    const float x = ZkGF(a, 6);
    // The part is drawn at scale 1 in white. The extended form takes scales from arguments 8 and
    // 9, colour from 10 and alpha from 11.
    s.sprite->DrawPart(s.frame, kWhite, left, top, width, height, x, ZkGF(a, 7), 1.0f, 1.0f, Draw_GetAlpha());
}

ZK_GRAPHICS_HANDLER(F_DrawSpritePartExt)
{
    (void)result, (void)other;
    BuiltinArgs<12> a(argc, args);
    const SpriteFrame s = ReadSpriteFrame(a, self);
    if (s.sprite == nullptr || !BitmapOnly(s.sprite, "draw_sprite_part_ext"))
        return;
    const float left = ZkGF(a, 2);
    const float top = ZkGF(a, 3);
    const float width = ZkGF(a, 4);
    const float height = ZkGF(a, 5);
    const float x = ZkGF(a, 6);
    const float y = ZkGF(a, 7);
    const float xScale = ZkGF(a, 8);
    const float yScale = ZkGF(a, 9);
    const uint32_t colour = ColourArg(a, 10);
    s.sprite->DrawPart(s.frame, colour, left, top, width, height, x, y, xScale, yScale, ZkGF(a, 11));
}

ZK_GRAPHICS_HANDLER(F_DrawSpriteGeneral)
{
    (void)result, (void)other;
    BuiltinArgs<16> a(argc, args);
    const SpriteFrame s = ReadSpriteFrame(a, self);
    if (s.sprite == nullptr || !BitmapOnly(s.sprite, "draw_sprite_general"))
        return;
    float f[9];
    // Arguments 2 to 10 fill f[0] to f[8], and 11 to 14 fill the four colours. That leaves 15 for
    // alpha, which makes up the sixteen.
    for (int i = 0; i < 9; ++i)
        f[i] = ZkGF(a, 2 + i);
    uint32_t c[4];
    for (int i = 0; i < 4; ++i)
        c[i] = ColourArg(a, 11 + i);
    s.sprite->DrawGeneral(s.frame, c[0], c[1], c[2], c[3], f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8],
                          ZkGF(a, 15));
}

ZK_GRAPHICS_HANDLER(F_DrawSpriteTiled)
{
    (void)result, (void)other;
    BuiltinArgs<4> a(argc, args);
    DrawTiledArgs(a, self, false);
}

ZK_GRAPHICS_HANDLER(F_DrawSpriteTiledExt)
{
    (void)result, (void)other;
    BuiltinArgs<8> a(argc, args);
    DrawTiledArgs(a, self, true);
}

ZK_GRAPHICS_HANDLER(F_DrawSpritePos)
{
    (void)result, (void)self, (void)other;
    BuiltinArgs<11> a(argc, args);
    // Here the sprite is read before the frame, the reverse of ReadSpriteFrame, and `self` is not
    // consulted, so a negative frame is not replaced by the image index.
    CSprite* sprite = Sprite_Get(ZkGI32(a, 0));
    if (sprite == nullptr)
    {
        RaiseRuntimeError("%s", kNoSpriteMessage);
        return;
    }
    if (!BitmapOnly(sprite, "draw_sprite_pos"))
        return;
    // The frame goes to the renderer as given; it wraps a negative one.
    const int32_t frame = ZkGI32(a, 1);
    float p[8];
    // Arguments 2 to 9 are the coordinates, two for each of four corners, and are passed on in
    // script order; alpha is argument 10.
    for (int i = 0; i < 8; ++i)
        p[i] = ZkGF(a, 2 + i);
    sprite->DrawPos(frame, kAllBits, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], ZkGF(a, 10));
}

// ---- Direct entries -------------------------------------------------------------------------------

void Draw_SelfDirect(CInstance* instance)
{
    DrawSelf(instance, true);
}

void Draw_SpriteDirect(CInstance* instance, int32_t sprite, int32_t frame, float x, float y)
{
    // The frame is settled before the sprite is checked. Values arrive already typed, so no script
    // arguments are read on this path.
    frame = DirectFrame(instance, frame);
    if (CSprite* s = DirectSprite(sprite))
        SpriteDrawSimple(s, frame, x, y);
}

void Draw_SpriteExtDirect(CInstance* instance, int32_t sprite, int32_t frame, uint32_t colour, float x, float y,
                          float xScale, float yScale, float angle, float alpha)
{
    frame = DirectFrame(instance, frame);
    // Only the low 24 bits of the colour are kept, so 0xFF112233 is drawn as 0x112233; opacity
    // comes from `alpha` alone.
    if (CSprite* s = DirectSprite(sprite))
        SpriteDraw(s, colour & kColourRGBMask, static_cast<float>(frame), x, y, xScale, yScale, angle, alpha);
}

void Draw_SpritePartDirect(CInstance* instance, int32_t sprite, int32_t frame, float left, float top, float width,
                           float height, float x, float y)
{
    frame = DirectFrame(instance, frame);
    // A null sprite has already raised its error. The type check reuses the script built-in's
    // name, so both routes report an unsupported sprite with the same text.
    CSprite* s = DirectSprite(sprite);
    if (s == nullptr || !BitmapOnly(s, "draw_sprite_part"))
        return;
    s->DrawPart(frame, kWhite, left, top, width, height, x, y, 1.0f, 1.0f, Draw_GetAlpha());
}
