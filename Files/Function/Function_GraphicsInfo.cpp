// sprite_get_info and font_get_info: one new plain struct per call that
// describes a sprite or a font. They only read the records.
#include "Files/Function/Function_GraphicsTexture.h"

#include <cstdint>

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "Files/Code/GC.h"
#include "Files/Code/ZkObjectBase.h"
#include "Files/Font/Font.h"
#include "Files/Function/Function_GraphicsTextureInternal.h"
#include "Files/Graphics/TexturePageEntry.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Support/Utf8.h"

namespace
{

// Builds the structs that sprite_get_info and font_get_info return. Each built-in looks its asset
// up by index, creates a struct, roots it for the collector, lets the Add helpers write members
// into it, and stores it in the result last. Data owned by other subsystems (sequence playback,
// nine-slice, skeleton and sequence members) comes through the hooks in g_Services, which the
// sprite path tests for null before each call. Without a hook, its members take a default or stay
// absent, so the hooks must be installed before the first call that needs them.
constexpr int kArgAsset = 0;
constexpr int32_t kInfoArgs = 1;
// What frame_speed and frame_type read without a sequence.
constexpr double kNoSequenceValue = -1.0;
// Longest UTF-8 text of one character, with its terminator.
constexpr int kGlyphNameSize = 8;
// Numbers per kerning pair: the other character, the amount.
constexpr int32_t kKerningPairValues = 2;

// Starts with every hook null. Only GraphicsInfo_SetServices writes it.
GraphicsInfoServices g_Services = {};

// ---- Sprites ----------------------------------------------------------------------------

// The frame's placement on its page. A frame without an entry (a run-time
// sprite mid-rebuild, or one drawn from textures alone) is not read: its
// placement reads 0 and `texture` is the frame's own texture id.
ZkObjectBase* NewFrameStruct(const CSprite& sprite, int32_t frame)
{
    ZkObjectBase* info = GraphicsInfo_NewStruct();
    const TexturePageEntry* entry = sprite.GetFrameEntry(frame);
    // A named local, not a temporary, because the reference below may bind to it and is read until
    // the return.
    const TexturePageEntry none = {};
    const TexturePageEntry& e = entry != nullptr ? *entry : none;
    GraphicsInfo_SetInt(info, "x", e.x);
    GraphicsInfo_SetInt(info, "y", e.y);
    GraphicsInfo_SetInt(info, "w", e.width);
    GraphicsInfo_SetInt(info, "h", e.height);
    GraphicsInfo_SetInt(info, "x_offset", e.xOffset);
    GraphicsInfo_SetInt(info, "y_offset", e.yOffset);
    GraphicsInfo_SetInt(info, "crop_width", e.drawnWidth);
    GraphicsInfo_SetInt(info, "crop_height", e.drawnHeight);
    GraphicsInfo_SetInt(info, "original_width", e.frameWidth);
    GraphicsInfo_SetInt(info, "original_height", e.frameHeight);
    GraphicsInfo_SetInt(info, "texture", entry != nullptr ? e.texturePage : sprite.GetFrameTextureId(frame));
    return info;
}

// Stores the frames from the last index down, so the first store already reaches the final length:
// with 3 frames the order is 2, 1, 0. With no frames the loop doesn't run, and the member is still
// written, holding the list's starting value.
void AddFrames(const CSprite& sprite, ZkObjectBase* info)
{
    RValue list = GraphicsInfo_NewList();
    for (int32_t i = sprite.frameCount - 1; i >= 0; --i)
    {
        RValue element = GraphicsInfo_ObjectValue(NewFrameStruct(sprite, i));
        GraphicsInfo_ListStore(&list, i, &element);
    }
    GraphicsInfo_MoveMember(info, "frames", &list);
}

// Packed and unpacked masks keep separate counts, and masksUnpacked tells which one applies at the
// moment.
int32_t MaskCount(const CSprite& sprite)
{
    return sprite.masksUnpacked ? sprite.unpackedMaskCount : sprite.packedMaskCount;
}

void AddCommonMembers(CSprite& sprite, int32_t index, ZkObjectBase* info)
{
    GraphicsInfo_SetInt(info, "width", sprite.width);
    GraphicsInfo_SetInt(info, "height", sprite.height);
    GraphicsInfo_SetInt(info, "xoffset", sprite.xOrigin);
    GraphicsInfo_SetInt(info, "yoffset", sprite.yOrigin);
    GraphicsInfo_SetBool(info, "transparent", sprite.transparent);
    GraphicsInfo_SetBool(info, "smooth", sprite.smooth);
    GraphicsInfo_SetBool(info, "preload", sprite.preload);
    GraphicsInfo_SetInt(info, "type", sprite.spriteType);
    GraphicsInfo_SetReal(info, "bbox_left", sprite.bboxLeft);
    GraphicsInfo_SetReal(info, "bbox_top", sprite.bboxTop);
    GraphicsInfo_SetReal(info, "bbox_right", sprite.bboxRight);
    GraphicsInfo_SetReal(info, "bbox_bottom", sprite.bboxBottom);
    // Falls back to a lookup by index when the record carries no name of its own, which is the one
    // use of the index here.
    GraphicsInfo_SetString(info, "name", sprite.name != nullptr ? sprite.name : Sprite_GetName(index));
    GraphicsInfo_SetInt(info, "num_subimages", sprite.frameCount);
    float speed = 0.0f;
    int32_t speedType = 0;
    // The tests run left to right, so the hook is called only when both the sequence and the hook
    // exist. Its outputs count only if it returns true; otherwise frame_speed and frame_type both
    // read -1, not the zeros set above.
    const bool playback = sprite.sequence != nullptr && g_Services.sequencePlayback != nullptr &&
                          g_Services.sequencePlayback(sprite.sequence, &speed, &speedType);
    GraphicsInfo_SetReal(info, "frame_speed", playback ? double(speed) : kNoSequenceValue);
    GraphicsInfo_SetReal(info, "frame_type", playback ? double(speedType) : kNoSequenceValue);
    GraphicsInfo_SetBool(info, "use_mask", sprite.precise);
    GraphicsInfo_SetInt(info, "num_masks", MaskCount(sprite));
}

void AddNineSlice(CSprite& sprite, ZkObjectBase* info)
{
    // Starts as undefined so that the member exists on every sprite. The hook overwrites the value
    // when the sprite has nine-slice data and a hook is installed.
    RValue nineSlice = RValue_MakeUndefined();
    if (sprite.nineSlice != nullptr && g_Services.nineSliceObject != nullptr)
        g_Services.nineSliceObject(&sprite, &nineSlice);
    GraphicsInfo_MoveMember(info, "nineslice", &nineSlice);
}

// ---- Fonts -------------------------------------------------------------------------------

void AddKerning(const FontGlyphInfo& glyph, ZkObjectBase* info)
{
    // A glyph without pairs gets no kerning member at all, so a script has to test for it before
    // reading.
    if (glyph.kerningCount <= 0)
        return;
    const FontKerningPair* pairs = glyph.Pairs();
    RValue list = GraphicsInfo_NewList();
    for (int32_t i = 0; i < glyph.kerningCount; ++i)
    {
        RValue code = RValue_MakeReal(double(pairs[i].code));
        RValue amount = RValue_MakeReal(double(pairs[i].amount));
        // Pairs lie flat in one list. Pair 0 fills indexes 0 and 1, pair 1 fills 2 and 3, so the
        // amount always follows its character.
        GraphicsInfo_ListStore(&list, i * kKerningPairValues, &code);
        GraphicsInfo_ListStore(&list, i * kKerningPairValues + 1, &amount);
    }
    GraphicsInfo_MoveMember(info, "kerning", &list);
}

ZkObjectBase* NewGlyphStruct(const CFontVL& font, const FontGlyphInfo& glyph)
{
    ZkObjectBase* info = GraphicsInfo_NewStruct();
    // For a sprite font the struct ends after this one member: char holds a frame number here,
    // while for other fonts it holds the character code.
    if (font.m_spriteIndex != kFontNoSprite)
    {
        // Sprite fonts keep the frame a glyph draws in its width field.
        GraphicsInfo_SetInt(info, "char", glyph.width);
        return info;
    }
    const TexturePageEntry* entry = font.m_pAtlasEntry;
    GraphicsInfo_SetInt(info, "char", glyph.code);
    // Glyph positions are relative to the font's own image, and adding the atlas entry's origin
    // turns them into page positions. A glyph at x 10 in an entry at x 100 reads 110. Without an
    // entry the font's position stands unchanged.
    GraphicsInfo_SetReal(info, "x", double(glyph.x + (entry != nullptr ? entry->x : 0)));
    GraphicsInfo_SetReal(info, "y", double(glyph.y + (entry != nullptr ? entry->y : 0)));
    GraphicsInfo_SetInt(info, "w", glyph.width);
    GraphicsInfo_SetInt(info, "h", glyph.height);
    GraphicsInfo_SetInt(info, "shift", glyph.shift);
    GraphicsInfo_SetInt(info, "offset", glyph.offset);
    AddKerning(glyph, info);
    return info;
}

void AddGlyphs(const CFontVL& font, ZkObjectBase* info)
{
    ZkObjectBase* glyphs = GraphicsInfo_NewStruct();
    RValue glyphsValue = GraphicsInfo_ObjectValue(glyphs);
    // The glyph struct joins info only after the loop, so until then this root keeps it alive
    // while further structs and strings are created.
    GCRootScope root(glyphs);
    for (int32_t i = 0; i < font.m_glyphCount; ++i)
    {
        // A missing table or a null slot is skipped, so the struct can hold fewer members than
        // m_glyphCount, down to none.
        const FontGlyphInfo* glyph = font.m_ppGlyphs != nullptr ? font.m_ppGlyphs[i] : nullptr;
        if (glyph == nullptr)
            continue;
        // Each glyph is stored under its character as text: code 65 becomes the member \"A\", and
        // code 233 a two-byte name. The zeroed buffer keeps the name terminated after the encoded
        // bytes.
        char name[kGlyphNameSize] = {};
        char* cursor = name;
        Utf8_EncodeChar(&cursor, int32_t(glyph->code));
        RValue element = GraphicsInfo_ObjectValue(NewGlyphStruct(font, *glyph));
        GraphicsInfo_MoveMember(glyphs, name, &element);
    }
    GraphicsInfo_MoveMember(info, "glyphs", &glyphsValue);
}

} // namespace

// An index without a sprite returns early and leaves the result as the caller handed it in.
void F_SpriteGetInfo(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<kInfoArgs> given(argc, args);
    const int32_t index = ZkGI32(given, kArgAsset);
    CSprite* sprite = Sprite_Get(index);
    if (sprite == nullptr)
        return;
    ZkObjectBase* info = GraphicsInfo_NewStruct();
    // Nothing else refers to the struct until the result takes it at the end, and the helpers
    // between create more objects.
    GCRootScope root(info);
    AddCommonMembers(*sprite, index, info);
    // The sprite type picks the extra members: bitmaps list their frames, skeletons go through the
    // hook, and other types get neither. Nine-slice and sequence members follow for every type.
    if (sprite->spriteType == kSpriteTypeBitmap)
        AddFrames(*sprite, info);
    else if (sprite->spriteType == kSpriteTypeSkeleton && sprite->skeleton != nullptr &&
             g_Services.addSkeletonMembers != nullptr)
        g_Services.addSkeletonMembers(sprite, info);
    AddNineSlice(*sprite, info);
    if (sprite->sequence != nullptr && g_Services.addSequenceMembers != nullptr)
        g_Services.addSequenceMembers(sprite->sequence, info);
    GraphicsInfo_SetObjectValue(&result, info);
}

void F_FontGetInfo(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<kInfoArgs> given(argc, args);
    CFontVL* font = Font_Get(ZkGI32(given, kArgAsset));
    if (font == nullptr)
        return;
    ZkObjectBase* info = GraphicsInfo_NewStruct();
    GCRootScope root(info);
    GraphicsInfo_SetInt(info, "ascenderOffset", font->m_ascenderOffset);
    GraphicsInfo_SetInt(info, "ascender", font->m_ascender);
    GraphicsInfo_SetReal(info, "size", font->m_size);
    GraphicsInfo_SetInt(info, "spriteIndex", font->m_spriteIndex);
    // The atlas page wins when the font has an entry; otherwise the font's own texture id is
    // reported.
    GraphicsInfo_SetInt(info, "texture",
                        font->m_pAtlasEntry != nullptr ? font->m_pAtlasEntry->texturePage : font->m_ownTexture);
    GraphicsInfo_SetString(info, "name", font->GetFontName());
    GraphicsInfo_SetBool(info, "bold", font->GetBold());
    GraphicsInfo_SetBool(info, "italic", font->GetItalic());
    AddGlyphs(*font, info);
    GraphicsInfo_SetObjectValue(&result, info);
}

// Hands out the live table, so a caller adding one hook copies it, changes the copy and passes
// that to GraphicsInfo_SetServices.
const GraphicsInfoServices& GraphicsInfo_Services()
{
    return g_Services;
}

// Replaces the whole table, not single hooks: any field left null in the argument switches that
// hook off. The struct is copied, so the caller's may go out of scope afterwards, though the
// functions it points to must stay callable. Null clears every hook.
void GraphicsInfo_SetServices(const GraphicsInfoServices* services)
{
    g_Services = services != nullptr ? *services : GraphicsInfoServices{};
}
