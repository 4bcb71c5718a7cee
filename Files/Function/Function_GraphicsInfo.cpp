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

constexpr int kArgAsset = 0;
constexpr int32_t kInfoArgs = 1;
// What frame_speed and frame_type read without a sequence.
constexpr double kNoSequenceValue = -1.0;
// Longest UTF-8 text of one character, with its terminator.
constexpr int kGlyphNameSize = 8;
// Numbers per kerning pair: the other character, the amount.
constexpr int32_t kKerningPairValues = 2;

GraphicsInfoServices g_Services = {};

// A list member starts as the number 0 and becomes an array at its first
// store, so a list without elements stays 0.
RValue NewList()
{
    return RValue_MakeReal(0.0);
}

// Stores `element` at `index` of the list, then lets go of the element's own
// reference (the list holds a copy).
void ListStore(RValue* list, int32_t index, RValue* element)
{
    Variable_SetSlot(list, element, nullptr, index);
    if (RValue_IsRefKind(RValue_Kind(element)))
        RValue_DropRef(element);
    *element = RValue_MakeUndefined();
}

RValue ObjectValue(ZkObjectBase* object)
{
    RValue value = RValue_MakeUndefined();
    GraphicsInfo_SetObjectValue(&value, object);
    return value;
}

void SetInt(ZkObjectBase* object, const char* name, int32_t value)
{
    object->SetMemberInt(name, value, kGraphicsInfoMemberFlags);
}

void SetReal(ZkObjectBase* object, const char* name, double value)
{
    object->SetMemberReal(name, value, kGraphicsInfoMemberFlags);
}

void SetBool(ZkObjectBase* object, const char* name, bool value)
{
    object->SetMemberBool(name, value, kGraphicsInfoMemberFlags);
}

void SetString(ZkObjectBase* object, const char* name, const char* text)
{
    object->SetMemberString(name, text != nullptr ? text : "", kGraphicsInfoMemberFlags);
}

// ---- Sprites ----------------------------------------------------------------------------

// The frame's placement on its page. A frame without an entry (a run-time
// sprite mid-rebuild, or one drawn from textures alone) is not read: its
// placement reads 0 and `texture` is the frame's own texture id.
ZkObjectBase* NewFrameStruct(const CSprite& sprite, int32_t frame)
{
    ZkObjectBase* info = GraphicsInfo_NewStruct();
    const TexturePageEntry* entry = sprite.GetFrameEntry(frame);
    const TexturePageEntry none = {};
    const TexturePageEntry& e = entry != nullptr ? *entry : none;
    SetInt(info, "x", e.x);
    SetInt(info, "y", e.y);
    SetInt(info, "w", e.width);
    SetInt(info, "h", e.height);
    SetInt(info, "x_offset", e.xOffset);
    SetInt(info, "y_offset", e.yOffset);
    SetInt(info, "crop_width", e.drawnWidth);
    SetInt(info, "crop_height", e.drawnHeight);
    SetInt(info, "original_width", e.frameWidth);
    SetInt(info, "original_height", e.frameHeight);
    SetInt(info, "texture", entry != nullptr ? e.texturePage : sprite.GetFrameTextureId(frame));
    return info;
}

void AddFrames(const CSprite& sprite, ZkObjectBase* info)
{
    RValue list = NewList();
    for (int32_t i = sprite.frameCount - 1; i >= 0; --i)
    {
        RValue element = ObjectValue(NewFrameStruct(sprite, i));
        ListStore(&list, i, &element);
    }
    GraphicsInfo_MoveMember(info, "frames", &list);
}

int32_t MaskCount(const CSprite& sprite)
{
    return sprite.masksUnpacked ? sprite.unpackedMaskCount : sprite.packedMaskCount;
}

void AddCommonMembers(CSprite& sprite, int32_t index, ZkObjectBase* info)
{
    SetInt(info, "width", sprite.width);
    SetInt(info, "height", sprite.height);
    SetInt(info, "xoffset", sprite.xOrigin);
    SetInt(info, "yoffset", sprite.yOrigin);
    SetBool(info, "transparent", sprite.transparent);
    SetBool(info, "smooth", sprite.smooth);
    SetBool(info, "preload", sprite.preload);
    SetInt(info, "type", sprite.spriteType);
    SetReal(info, "bbox_left", sprite.bboxLeft);
    SetReal(info, "bbox_top", sprite.bboxTop);
    SetReal(info, "bbox_right", sprite.bboxRight);
    SetReal(info, "bbox_bottom", sprite.bboxBottom);
    SetString(info, "name", sprite.name != nullptr ? sprite.name : Sprite_GetName(index));
    SetInt(info, "num_subimages", sprite.frameCount);
    float speed = 0.0f;
    int32_t speedType = 0;
    const bool playback = sprite.sequence != nullptr && g_Services.sequencePlayback != nullptr &&
                          g_Services.sequencePlayback(sprite.sequence, &speed, &speedType);
    SetReal(info, "frame_speed", playback ? double(speed) : kNoSequenceValue);
    SetReal(info, "frame_type", playback ? double(speedType) : kNoSequenceValue);
    SetBool(info, "use_mask", sprite.precise);
    SetInt(info, "num_masks", MaskCount(sprite));
}

void AddNineSlice(CSprite& sprite, ZkObjectBase* info)
{
    RValue nineSlice = RValue_MakeUndefined();
    if (sprite.nineSlice != nullptr && g_Services.nineSliceObject != nullptr)
        g_Services.nineSliceObject(&sprite, &nineSlice);
    GraphicsInfo_MoveMember(info, "nineslice", &nineSlice);
}

// ---- Fonts -------------------------------------------------------------------------------

void AddKerning(const FontGlyphInfo& glyph, ZkObjectBase* info)
{
    if (glyph.kerningCount <= 0)
        return;
    const FontKerningPair* pairs = glyph.Pairs();
    RValue list = NewList();
    for (int32_t i = 0; i < glyph.kerningCount; ++i)
    {
        RValue code = RValue_MakeReal(double(pairs[i].code));
        RValue amount = RValue_MakeReal(double(pairs[i].amount));
        ListStore(&list, i * kKerningPairValues, &code);
        ListStore(&list, i * kKerningPairValues + 1, &amount);
    }
    GraphicsInfo_MoveMember(info, "kerning", &list);
}

ZkObjectBase* NewGlyphStruct(const CFontVL& font, const FontGlyphInfo& glyph)
{
    ZkObjectBase* info = GraphicsInfo_NewStruct();
    if (font.m_spriteIndex != kFontNoSprite)
    {
        // Sprite fonts keep the frame a glyph draws in its width field.
        SetInt(info, "char", glyph.width);
        return info;
    }
    const TexturePageEntry* entry = font.m_pAtlasEntry;
    SetInt(info, "char", glyph.code);
    SetReal(info, "x", double(glyph.x + (entry != nullptr ? entry->x : 0)));
    SetReal(info, "y", double(glyph.y + (entry != nullptr ? entry->y : 0)));
    SetInt(info, "w", glyph.width);
    SetInt(info, "h", glyph.height);
    SetInt(info, "shift", glyph.shift);
    SetInt(info, "offset", glyph.offset);
    AddKerning(glyph, info);
    return info;
}

void AddGlyphs(const CFontVL& font, ZkObjectBase* info)
{
    ZkObjectBase* glyphs = GraphicsInfo_NewStruct();
    RValue glyphsValue = ObjectValue(glyphs);
    GCRootScope root(glyphs);
    for (int32_t i = 0; i < font.m_glyphCount; ++i)
    {
        const FontGlyphInfo* glyph = font.m_ppGlyphs != nullptr ? font.m_ppGlyphs[i] : nullptr;
        if (glyph == nullptr)
            continue;
        char name[kGlyphNameSize] = {};
        char* cursor = name;
        Utf8_EncodeChar(&cursor, int32_t(glyph->code));
        RValue element = ObjectValue(NewGlyphStruct(font, *glyph));
        GraphicsInfo_MoveMember(glyphs, name, &element);
    }
    GraphicsInfo_MoveMember(info, "glyphs", &glyphsValue);
}

} // namespace

void F_SpriteGetInfo(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<kInfoArgs> given(argc, args);
    const int32_t index = ZkGI32(given, kArgAsset);
    CSprite* sprite = Sprite_Get(index);
    if (sprite == nullptr)
        return;
    ZkObjectBase* info = GraphicsInfo_NewStruct();
    GCRootScope root(info);
    AddCommonMembers(*sprite, index, info);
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
    SetInt(info, "ascenderOffset", font->m_ascenderOffset);
    SetInt(info, "ascender", font->m_ascender);
    SetReal(info, "size", font->m_size);
    SetInt(info, "spriteIndex", font->m_spriteIndex);
    SetInt(info, "texture", font->m_pAtlasEntry != nullptr ? font->m_pAtlasEntry->texturePage : font->m_ownTexture);
    SetString(info, "name", font->GetFontName());
    SetBool(info, "bold", font->GetBold());
    SetBool(info, "italic", font->GetItalic());
    AddGlyphs(*font, info);
    GraphicsInfo_SetObjectValue(&result, info);
}

const GraphicsInfoServices& GraphicsInfo_Services()
{
    return g_Services;
}

void GraphicsInfo_SetServices(const GraphicsInfoServices* services)
{
    g_Services = services != nullptr ? *services : GraphicsInfoServices{};
}
