// Texture values, UV rectangles, texture measuring and hints, glyph caching
// and the global texture scale.
#include "Files/Function/Function_GraphicsTexture.h"

#include <cmath>
#include <cstdint>

#include "Files/Background/Background.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "Files/Code/CompiledCode.h"
#include "Files/Code/Instance.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/ZkObjectBase.h"
#include "Files/Font/Font.h"
#include "Files/Function/Function_GraphicsTextureInternal.h"
#include "Files/Graphics/TexturePageEntry.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Graphics_API/CommonOpenGL/TextureDecode.h"
#include "Files/Sprite/Sprite.h"

namespace
{

// Answers script questions about textures: which texture value an asset draws from, where it lies
// on its page in UV units, and what scale a texture has. A handler reads its arguments through
// BuiltinArgs, looks the asset up, and treats its texture value as either a page entry
// (EntryOfTextureValue) or a live id (LiveTextureId), since one script number can carry either
// kind. UV answers come from EntryUVs and fall back to kDefaultUVs when there is no entry or no
// page in use. The GraphicsInfo helpers near the end build structs and lists, and hand references
// over by storing first and releasing afterwards.
constexpr const char* kNoSpriteMessage = "Trying to get texture from non-existing sprite.";
constexpr const char* kNoBackgroundMessage = "Trying to get texture from non-existing background.";
constexpr const char* kNoFontMessage = "trying to get texture from non-existing font";
constexpr const char* kUVsVectorMessage = "sprite_get_uvs: not supported for vector sprites";
constexpr const char* kTextureVectorMessage = "sprite_get_texture: not supported for vector sprites";
constexpr const char* kTextureSkeletonMessage = "sprite_get_texture: not supported for skeleton based sprites";
constexpr const char* kScaleMessage =
    "texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)";

// UV arrays: left-top UV, right-bottom UV, offsets, trim ratios.
constexpr int32_t kUVCount = 8;
// Fonts answer only the first four elements, the two UV corners. SetRealArray copies a prefix of
// the eight-element arrays, so the corners must stay in front.
constexpr int32_t kFontUVCount = 4;
constexpr float kDefaultUVs[kUVCount] = {0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f};

// Argument positions.
constexpr int kArgAsset = 0;
constexpr int kArgFrame = 1;
constexpr int kArgCode = 1;
constexpr int kArgPriority = 1;
constexpr int kArgTexture = 0;
constexpr int kArgScale = 0;

constexpr int32_t kAssetArgs = 1;
constexpr int32_t kFrameArgs = 2;
constexpr int32_t kTextureArgs = 1;
constexpr int32_t kPriorityArgs = 2;

// A size of 0 has no ratio; such an entry reads as untrimmed.
float Ratio(int16_t part, int16_t whole)
{
    // An entry 48 wide from a frame 64 wide gives 0.75. Without the casts, integer division would
    // make that 0.
    return whole == 0 ? 1.0f : float(part) / float(whole);
}

// The entry's UV array, or false when its page names no texture (no page
// size to divide by).
bool EntryUVs(const TexturePageEntry& entry, float (&uvs)[kUVCount])
{
    const TextureSlot* page = Texture_GetSlot(entry.texturePage);
    // A slot can be present without being in use, so both tests must pass before its texel sizes
    // are read.
    if (page == nullptr || !page->inUse)
        return false;
    const float texelW = page->texelWidth; // 1/W in single precision
    const float texelH = page->texelHeight;
    // On a page 1024 wide, an entry at x 256 with a drawn width of 128 gives 0.25 for the left
    // edge and 384 / 1024 = 0.375 for the right one.
    uvs[0] = float(entry.x) * texelW;
    uvs[1] = float(entry.y) * texelH;
    uvs[2] = float(entry.x + entry.drawnWidth) * texelW;
    uvs[3] = float(entry.y + entry.drawnHeight) * texelH;
    // Offsets are not multiplied by the texel size: they stay in the entry's own units, unlike the
    // four UV values before them.
    uvs[4] = float(entry.xOffset);
    uvs[5] = float(entry.yOffset);
    uvs[6] = Ratio(entry.width, entry.frameWidth);
    uvs[7] = Ratio(entry.height, entry.frameHeight);
    return true;
}

// Writes over `result` without releasing what it held, so `result` must not own a reference on
// entry. `values` must hold at least `count` floats; each is widened to double.
void SetRealArray(RValue& result, const float* values, int32_t count)
{
    RefDynamicArrayOfRValue* array = Array_New();
    for (int32_t i = 0; i < count; ++i)
    {
        const RValue element = RValue_MakeReal(double(values[i]));
        Array_PushValue(array, &element);
    }
    result = RValue_MakeKind(kRValueArray);
    // The pointer goes in after the kind because the assignment above replaces the whole value. No
    // extra reference is taken, so `result` carries the one the array was made with.
    result.ptr = array;
}

// The 8-element answer for an entry that may be null.
void SetEntryUVs(RValue& result, const TexturePageEntry* entry)
{
    float uvs[kUVCount];
    // The null test has to come first, as it keeps the dereference in the second half from running
    // on a missing entry.
    if (entry == nullptr || !EntryUVs(*entry, uvs))
        SetRealArray(result, kDefaultUVs, kUVCount);
    else
        SetRealArray(result, uvs, kUVCount);
}

// The entry a texture value names when the texture built-ins read it as one.
TexturePageEntry* EntryOfTextureValue(int64_t value)
{
    // The same number may be an id or an entry handle, and the texture count is passed in to tell
    // them apart. Whatever does not classify as an entry stops here and is not looked up as a
    // handle.
    if (TextureValue_ClassifyForTextureBuiltins(value, Texture_Count()) != TextureValueKind::Entry)
        return nullptr;
    return TPE_FromHandle(value);
}

// A live texture id, or -1.
int32_t LiveTextureId(int64_t value)
{
    if (TextureValue_ClassifyForTextureBuiltins(value, Texture_Count()) != TextureValueKind::TextureId)
        return kNoTextureId;
    const int32_t id = int32_t(value);
    // A value can classify as an id and still name no existing texture, hence the second test. The
    // cast above is done only once the value is known to be an id.
    return Texture_Exists(id) ? id : kNoTextureId;
}

// Scripts receive the value as a pointer kind. The texture built-ins read it back with
// ZkGNumberOrPtr, which is why they do not use the plain integer reader.
void SetTextureValue(RValue& result, int64_t value)
{
    // The payload is a texture id or a checked handle, never an address.
    result = RValue_MakePtr(reinterpret_cast<void*>(intptr_t(value)));
}

// The frame argument as drawing reads it: negative means the instance's
// image index, rounded down.
int32_t ReadFrame(CInstance* self, const RValue* args)
{
    int32_t frame = ZkGI32(args, kArgFrame);
    // With -1 given and an image index of 2.7 the frame is 2; without an instance it is 0. The
    // floor matters below zero: -0.5 becomes -1, where a bare cast would give 0.
    if (frame < 0)
        frame = self != nullptr ? int32_t(std::floor(self->imageIndex)) : 0;
    return frame;
}

// Reports a missing font itself and still returns null, so callers must test the pointer and leave
// without adding an error of their own.
CFontVL* CheckedFont(const RValue* args)
{
    CFontVL* font = Font_Get(ZkGI32(args, kArgAsset));
    if (font == nullptr)
        RaiseRuntimeError("%s", kNoFontMessage);
    return font;
}

bool IsPowerOfTwo(int32_t value)
{
    // 8 & 7 is 0 and passes, 6 & 5 is 4 and fails, and 1 passes as the smallest scale. The sign
    // test comes first because 0 would pass the bit test, and because subtracting 1 from the
    // lowest int32 would overflow.
    return value > 0 && (value & (value - 1)) == 0;
}

} // namespace

// ---- Sprites ------------------------------------------------------------------------

void F_SpriteGetTexture(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<kFrameArgs> given(argc, args);
    // Read before the sprite is looked up, so an argument of the wrong type is reported even when
    // the sprite does not exist.
    const int32_t frame = ReadFrame(self, given);
    CSprite* sprite = Sprite_Get(ZkGI32(given, kArgAsset));
    if (sprite == nullptr)
    {
        RaiseRuntimeError("%s", kNoSpriteMessage);
        return;
    }
    if (sprite->spriteType == kSpriteTypeVector || sprite->spriteType == kSpriteTypeSkeleton)
    {
        // The result is set to the "none" value before the error is raised, so it is defined on
        // this path. The missing-sprite path above leaves it untouched.
        SetTextureValue(result, kTextureValueNone);
        RaiseRuntimeError("%s",
                          sprite->spriteType == kSpriteTypeVector ? kTextureVectorMessage : kTextureSkeletonMessage);
        return;
    }
    SetTextureValue(result, sprite->GetFrameTexture(frame));
}

void F_SpriteGetUVs(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<kFrameArgs> given(argc, args);
    const int32_t frame = ReadFrame(self, given);
    CSprite* sprite = Sprite_Get(ZkGI32(given, kArgAsset));
    if (sprite == nullptr)
    {
        RaiseRuntimeError("%s", kNoSpriteMessage);
        return;
    }
    // This accepts bitmap sprites alone, while F_SpriteGetTexture names the two types it refuses.
    // A new sprite type would therefore be refused here and let through there.
    if (sprite->spriteType != kSpriteTypeBitmap)
    {
        RaiseRuntimeError("%s", kUVsVectorMessage);
        return;
    }
    // GetFrameEntry wraps the frame and answers null without frames.
    SetEntryUVs(result, sprite->GetFrameEntry(frame));
}

// ---- Fonts ----------------------------------------------------------------------------

void F_FontGetTexture(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<kAssetArgs> given(argc, args);
    CFontVL* font = Font_Get(ZkGI32(given, kArgAsset));
    // A missing font raises nothing here: its value is none.
    SetTextureValue(result, font != nullptr ? font->GetTexture() : kTextureValueNone);
}

// Answers four numbers, not eight. A font whose texture value is a plain id has no entry and reads
// as the whole page: 0, 0, 1, 1.
void F_FontGetUVs(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<kAssetArgs> given(argc, args);
    CFontVL* font = CheckedFont(given);
    if (font == nullptr)
        return;
    float uvs[kUVCount];
    const TexturePageEntry* entry = EntryOfTextureValue(font->GetTexture());
    if (entry == nullptr || !EntryUVs(*entry, uvs))
        SetRealArray(result, kDefaultUVs, kFontUVCount);
    else
        SetRealArray(result, uvs, kFontUVCount);
}

void F_FontCacheGlyph(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<kFrameArgs> given(argc, args);
    CFontVL* font = CheckedFont(given);
    if (font == nullptr)
        return;
    const FontGlyphInfo* glyph = font->FindGlyph(uint32_t(ZkGI32(given, kArgCode)));
    // A character the font does not have is no error: the result stays as it was passed in, and no
    // struct is allocated.
    if (glyph == nullptr)
        return;
    const TexturePageEntry* entry = EntryOfTextureValue(font->GetTexture());
    // Glyph positions are relative to the font's entry, so its origin is added to get page
    // coordinates: an entry at x 100 and a glyph at 12 give 112. Without an entry the glyph's own
    // coordinates are used.
    const int32_t baseX = entry != nullptr ? entry->x : 0;
    const int32_t baseY = entry != nullptr ? entry->y : 0;
    ZkObjectBase* position = GraphicsInfo_NewStruct();
    position->SetMemberReal("x", double(glyph->x + baseX), kGraphicsInfoMemberFlags);
    position->SetMemberReal("y", double(glyph->y + baseY), kGraphicsInfoMemberFlags);
    GraphicsInfo_SetObjectValue(&result, position);
}

// ---- Tile sets ----------------------------------------------------------------------

void F_TilesetGetTexture(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<kAssetArgs> given(argc, args);
    CBackgroundImage* background = Background_Get(ZkGI32(given, kArgAsset));
    if (background == nullptr)
    {
        RaiseRuntimeError("%s", kNoBackgroundMessage);
        return;
    }
    SetTextureValue(result, background->GetTexture());
}

// A missing tile set raises an error, but one whose texture value is not an entry quietly gets the
// eight default numbers.
void F_TilesetGetUVs(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<kAssetArgs> given(argc, args);
    CBackgroundImage* background = Background_Get(ZkGI32(given, kArgAsset));
    if (background == nullptr)
    {
        RaiseRuntimeError("%s", kNoBackgroundMessage);
        return;
    }
    SetEntryUVs(result, EntryOfTextureValue(background->GetTexture()));
}

// ---- Texture values ---------------------------------------------------------------------

void F_TextureGetUVs(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<kTextureArgs> given(argc, args);
    // Anything that is not an entry handle, a valid texture id included, gets the default array 0,
    // 0, 1, 1, 0, 0, 1, 1.
    SetEntryUVs(result, EntryOfTextureValue(ZkGNumberOrPtr(given, kArgTexture)));
}

void F_TextureGetWidth(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<kTextureArgs> given(argc, args);
    // Texture_GetUScale answers 1 for an id that names no texture.
    const int32_t id = LiveTextureId(ZkGNumberOrPtr(given, kArgTexture));
    // LiveTextureId accepts plain ids only, so an entry handle is measured like an absent texture
    // and reads as 1.
    result = RValue_MakeReal(double(Texture_GetUScale(id)));
}

void F_TextureGetHeight(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<kTextureArgs> given(argc, args);
    const int32_t id = LiveTextureId(ZkGNumberOrPtr(given, kArgTexture));
    result = RValue_MakeReal(double(Texture_GetVScale(id)));
}

// Entry handles and ids without a live texture are skipped without an error.
void F_TexturePreload(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<kTextureArgs> given(argc, args);
    const int32_t id = LiveTextureId(ZkGNumberOrPtr(given, kArgTexture));
    if (id != kNoTextureId)
        Texture_Preload(id);
}

void F_TextureSetPriority(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<kPriorityArgs> given(argc, args);
    const int32_t id = LiveTextureId(ZkGNumberOrPtr(given, kArgTexture));
    // Read even when the id turns out not to be live, so a priority of the wrong type is still
    // reported.
    const int32_t priority = ZkGI32(given, kArgPriority);
    if (id != kNoTextureId)
        Texture_SetPriority(id, priority);
}

void F_TextureGlobalScale(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<kTextureArgs> given(argc, args);
    const int32_t scale = ZkGI32(given, kArgScale);
    if (!IsPowerOfTwo(scale))
    {
        RaiseRuntimeError("%s", kScaleMessage);
        return;
    }
    // Reached only with a positive power of two; a refused scale leaves the previous one in force.
    // Storing the number is all that happens here, and no existing texture is touched.
    g_TextureScale = scale;
}

// ---- Shared struct helpers -----------------------------------------------------------------

ZkObjectBase* GraphicsInfo_NewStruct()
{
    ZkObjectBase* object = ZkObjectBase_Alloc(0, kRValueUnset, kObjectKindStruct, false);
    Object_InitPlainStruct(object);
    return object;
}

void GraphicsInfo_SetObjectValue(RValue* out, ZkObjectBase* object)
{
    *out = RValue_MakeKind(kRValueObject);
    // Takes no reference of its own and releases nothing `out` held before: the caller's reference
    // to `object` passes into the value.
    out->ptr = object;
}

void GraphicsInfo_MoveMember(ZkObjectBase* parent, const char* name, RValue* value)
{
    // The parent must have its copy before the reference is dropped below; the other way round,
    // the last reference could go and free the contents first.
    parent->SetMemberValue(name, value, kGraphicsInfoMemberFlags);
    if (RValue_IsRefKind(RValue_Kind(value)))
        RValue_DropRef(value);
    *value = RValue_MakeUndefined();
}

RValue GraphicsInfo_ObjectValue(ZkObjectBase* object)
{
    RValue value = RValue_MakeUndefined();
    GraphicsInfo_SetObjectValue(&value, object);
    return value;
}

void GraphicsInfo_SetInt(ZkObjectBase* object, const char* name, int32_t value)
{
    object->SetMemberInt(name, value, kGraphicsInfoMemberFlags);
}

void GraphicsInfo_SetReal(ZkObjectBase* object, const char* name, double value)
{
    object->SetMemberReal(name, value, kGraphicsInfoMemberFlags);
}

void GraphicsInfo_SetBool(ZkObjectBase* object, const char* name, bool value)
{
    object->SetMemberBool(name, value, kGraphicsInfoMemberFlags);
}

void GraphicsInfo_SetString(ZkObjectBase* object, const char* name, const char* text)
{
    object->SetMemberString(name, text != nullptr ? text : "", kGraphicsInfoMemberFlags);
}

RValue GraphicsInfo_NewList()
{
    return RValue_MakeReal(0.0);
}

void GraphicsInfo_ListStore(RValue* list, int32_t index, RValue* element)
{
    // The list is passed by address because the first store turns the number 0 into an array in
    // place. The element is released only after that, in the same order as in
    // GraphicsInfo_MoveMember.
    Variable_SetSlot(list, element, nullptr, index);
    if (RValue_IsRefKind(RValue_Kind(element)))
        RValue_DropRef(element);
    *element = RValue_MakeUndefined();
}

// ---- Registration -------------------------------------------------------------------------

namespace
{

// The third field is the argument count registered for the name. Rows are registered from top to
// bottom, so inserting one shifts those after it.
constexpr BuiltinRow kRows[] = {
    {"sprite_get_texture", F_SpriteGetTexture, 2},
    {"sprite_get_uvs", F_SpriteGetUVs, 2},
    {"font_get_texture", F_FontGetTexture, 1},
    {"font_get_uvs", F_FontGetUVs, 2},
    {"font_cache_glyph", F_FontCacheGlyph, 2},
    {"texture_get_uvs", F_TextureGetUVs, 1},
    {"texture_get_width", F_TextureGetWidth, 1},
    {"texture_get_height", F_TextureGetHeight, 1},
    {"texture_preload", F_TexturePreload, 1},
    {"texture_set_priority", F_TextureSetPriority, 2},
    {"texture_global_scale", F_TextureGlobalScale, 1},
    {"sprite_get_info", F_SpriteGetInfo, 1},
    {"font_get_info", F_FontGetInfo, 1},
};

} // namespace

void GraphicsTexture_RegisterBuiltins()
{
    Builtin_RegisterRows(kRows);
}
