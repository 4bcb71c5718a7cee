// The texture built-ins: GPU residency of textures, texture groups and
// sprites, the lists of a texture group, and the texture log that the GPU
// texture layer calls while texture_debug_messages is on.
#include "Files/Function/Function_ResourceInternal.h"

#include "Files/Background/Background.h"
#include "Files/Base/Console.h"
#include "Files/Code/Array.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Graphics/TextureGroups.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Graphics_API/CommonOpenGL/GPUTexture.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Sprite/Sprite.h"

// Moves textures into and out of GPU memory on request, answers whether they are there, and lists
// what a texture group holds. Prefetch and flush share their code: a Residency constant carries
// the operation and its names through a walk over one sprite, an array of sprites, or a texture or
// named group, down to ApplyToTexture. The debug level is the state kept between calls;
// F_TextureDebugMessages sets it, and Texture_MessagesOn and LogTexture read it.
int32_t g_TextureDebugLevel = 0;

namespace
{

constexpr int kArgTarget = 0;
// Set as the result before the arguments are checked, so it remains wherever a call returns early.
constexpr double kUnchanged = -1.0;
constexpr double kDone = 0.0;
constexpr int32_t kNoTexture = -1;
// From this level textures outside every group are logged too.
constexpr int32_t kLogUngroupedLevel = 2;

// The two residency operations and the texts that name them.
struct Residency
{
    // Called with a texture object that was found, never with null, because ApplyToTexture tests
    // the lookup first.
    void (*apply)(GPUTexture* texture);
    bool flushBatch; // draw the pending batch first
    const char* name;      // sprite_prefetch / sprite_flush
    const char* multiName; // sprite_prefetch_multi / sprite_flush_multi
    const char* textureName;
};
constexpr Residency kPrefetch{GPUTexture_Prefetch, false, "sprite_prefetch", "sprite_prefetch_multi",
                              "texture_prefetch"};
// Flushing asks for the batch to be drawn first, because vertices still waiting in it may use a
// texture that is about to be released. Prefetching releases nothing and skips that step.
constexpr Residency kFlush{GPUTexture_Release, true, "sprite_flush", "sprite_flush_multi", "texture_flush"};

void ApplyToTexture(const Residency& residency, int32_t id)
{
    // An id without a texture object is passed over silently, so one missing texture does not stop
    // a walk over a sprite or a group.
    if (GPUTexture* texture = Texture_GetObject(id))
        residency.apply(texture);
}

// Frame i's texture id: a data frame's entry names its page's texture.
int32_t FrameTextureId(const CSprite& sprite, int32_t frame)
{
    // The page entry is used when the sprite has one for this frame; otherwise the sprite is asked
    // for the id. Frame numbers come from a loop starting at zero, so only the upper bound is
    // tested here.
    if (sprite.frames != nullptr && frame < sprite.frameCount && sprite.frames[frame] != nullptr)
        return sprite.frames[frame]->texturePage;
    return sprite.GetFrameTextureId(frame);
}

// The single-sprite call turns kDone into a result of 0 and leaves -1 otherwise. The array call
// also uses kStopped to leave its loop.
enum class SpriteWalk
{
    kDone,     // every texture handled
    kStopped,  // a sprite type that ends a multi walk
};

// One sprite's textures; `name` prefixes the console lines.
SpriteWalk ApplyToSprite(const Residency& residency, const CSprite& sprite, int32_t index, const char* name)
{
    if (sprite.spriteType == kSpriteTypeVector)
    {
        g_pConsole->Output("%s: not supported for vector sprites (sprite id %d)\n", name, index);
        return SpriteWalk::kStopped;
    }
    if (sprite.spriteType == kSpriteTypeSkeleton)
    {
        if (sprite.skeleton == nullptr)
        {
            g_pConsole->Output("%s: spine sprite does not have skeleton (sprite id %d)\n", name, index);
            return SpriteWalk::kStopped;
        }
        const TextureGroupSpriteServices& atlas = TextureGroups_SpriteServices();
        // The atlas functions are optional. Without a page counter the count is 0 and the loop
        // does nothing.
        const int32_t pages = atlas.atlasPageCount != nullptr ? atlas.atlasPageCount(index) : 0;
        for (int32_t page = 0; page < pages; ++page)
        {
            const int32_t id = atlas.atlasPageTexture != nullptr ? atlas.atlasPageTexture(index, page) : kNoTexture;
            // A page without a texture is reported and the loop moves on, so the remaining pages
            // are still handled.
            if (id == kNoTexture)
                g_pConsole->Output("%s: spine sprite atlas texture not valid (sprite id %d)\n", name, index);
            else
                ApplyToTexture(residency, id);
        }
        // A skeleton sprite ends the walk even after its pages were handled. For an array of
        // bitmap A, skeleton B and bitmap C, the textures of A and B are handled, C is not reached
        // and the result stays -1.
        return SpriteWalk::kStopped;
    }
    // Frames may share a texture page, so the operation can be applied to the same texture more
    // than once in this loop.
    for (int32_t frame = 0; frame < sprite.frameCount; ++frame)
        ApplyToTexture(residency, FrameTextureId(sprite, frame));
    return SpriteWalk::kDone;
}

void SpriteResidency(const Residency& residency, RValue& result, int argc, RValue* args)
{
    ResourceBuiltin_SetReal(result, kUnchanged);
    if (!ResourceBuiltin_Need(argc, kArgTarget + 1))
        return;
    const int32_t index = ZkGI32(args, kArgTarget);
    const CSprite* sprite = Sprite_Get(index);
    if (sprite == nullptr)
    {
        g_pConsole->Output("%s: Sprite id %d not found\n", residency.name, index);
        // An unknown sprite counts as done and gives 0, unlike a vector or skeleton sprite, which
        // leaves -1.
        ResourceBuiltin_SetReal(result, kDone);
        return;
    }
    // This must come before the walk, since the first release happens inside it.
    if (residency.flushBatch)
        VertexBatch_Flush();
    if (ApplyToSprite(residency, *sprite, index, residency.name) == SpriteWalk::kDone)
        ResourceBuiltin_SetReal(result, kDone);
}

void SpriteResidencyMulti(const Residency& residency, RValue& result, int argc, RValue* args)
{
    ResourceBuiltin_SetReal(result, kUnchanged);
    if (!ResourceBuiltin_Need(argc, kArgTarget + 1))
        return;
    const char* name = residency.multiName;
    // The kind is tested before the value is read as an array. A single sprite index is therefore
    // refused here and not treated as a list of one.
    if (RValue_Kind(&args[kArgTarget]) != kRValueArray)
    {
        g_pConsole->Output("%s: parameter should be array of sprite indices\n", name);
        return;
    }
    RefDynamicArrayOfRValue* array = RValue_GetArray(&args[kArgTarget]);
    // A null array and an empty one both become a count of 0 and share the message below.
    const int32_t count = array != nullptr ? Array_Length(array) : 0;
    if (count <= 0)
    {
        g_pConsole->Output("%s: array parameter invalid\n", name);
        return;
    }
    // Drawn once for the whole array. Nothing in the loop adds to the batch, so repeating it for
    // each sprite would gain nothing.
    if (residency.flushBatch)
        VertexBatch_Flush();
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t index = RValue_ToInt32(Array_ElementAt(array, i));
        const CSprite* sprite = Sprite_Get(index);
        if (sprite == nullptr)
        {
            g_pConsole->Output("%s: Sprite id %d not found\n", name, index);
            // A missing sprite is skipped and does not affect the result: if the other entries
            // complete, the call still gives 0.
            continue;
        }
        if (ApplyToSprite(residency, *sprite, index, name) == SpriteWalk::kStopped)
            return;
    }
    ResourceBuiltin_SetReal(result, kDone);
}

// A string argument names a group; anything else is a texture id.
void TextureResidency(const Residency& residency, RValue& result, int argc, RValue* args)
{
    // Nothing below changes this, so the result is -1 whether or not a texture was found. A script
    // can't use it to tell success from failure and has to ask texture_is_ready.
    ResourceBuiltin_SetReal(result, kUnchanged);
    if (!ResourceBuiltin_Need(argc, kArgTarget + 1))
        return;
    if (RValue_Kind(&args[kArgTarget]) != kRValueString)
    {
        ApplyToTexture(residency, ZkGI32(args, kArgTarget));
        return;
    }
    const char* name = ZkGS(args, kArgTarget);
    const TextureGroup* group = TextureGroup_FindByName(name);
    if (group == nullptr)
    {
        g_pConsole->Output("%s(): Texture group %s not found\n", residency.textureName, name);
        return;
    }
    for (int32_t i = 0; i < group->textureCount; ++i)
        ApplyToTexture(residency, group->textures[i]);
}

bool Resident(int32_t id)
{
    const GPUTexture* texture = Texture_GetObject(id);
    // An id without a texture object counts as not resident, so it also keeps a group that lists
    // it from being ready.
    return texture != nullptr && (texture->flags & kGPUTextureFlagResident) != 0;
}

// The lists of a group texturegroup_get_* give.
enum class GroupList
{
    kTextures,
    kSprites,
    kFonts,
    kTilesets,
};

void GroupListArray(RValue& result, int argc, RValue* args, GroupList list, const char* countError)
{
    // The old value is released before it is overwritten, since overwriting first would lose the
    // reference. The result is an empty array from here on, so a wrong argument count or an
    // unknown group still leaves an array.
    RValue_DropRef(&result);
    result = RValue_MakeUndefined();
    RValue_MakeRealArray(&result, 0);
    if (argc != 1)
    {
        RaiseRuntimeError("%s", countError);
        return;
    }
    const TextureGroup* group = TextureGroup_FindByName(ZkGS(args, kArgTarget));
    if (group == nullptr)
        return;
    int32_t count = 0;
    const uint8_t* values = nullptr;
    switch (list)
    {
    // Texture ids are read straight from the group, so `values` stays null in this case. The other
    // lists are packed and need TextureGroup_ListValue to read an entry.
    case GroupList::kTextures: count = group->textureCount; break;
    case GroupList::kSprites: count = group->spriteCount; values = group->sprites; break;
    case GroupList::kFonts: count = group->fontCount; values = group->fonts; break;
    case GroupList::kTilesets: count = group->tilesetCount; values = group->tilesets; break;
    }
    for (int32_t i = 0; i < count; ++i)
    {
        // The null test covers a list with a count but no data: its entries become -1, and the
        // array keeps the length the group states.
        const int32_t value = list == GroupList::kTextures ? group->textures[i]
                                                            : values != nullptr ? TextureGroup_ListValue(values, i)
                                                                                : kNoTexture;
        const RValue element = RValue_MakeReal(value);
        RValue_ArrayPush(&result, &element);
    }
}

void LogTexture(const GPUTexture* texture, const char* verb)
{
    if (texture == nullptr || texture->textureId == kNoTexture)
        return;
    // A texture that belongs to a group is logged without looking at the level, so callers are
    // expected to ask Texture_MessagesOn first.
    if (const TextureGroup* group = TextureGroup_FindByTexture(texture->textureId))
    {
        g_pConsole->Output("Texture %s - Group: \"%s\", Texture ID: %d, Width: %d, Height %d\n", verb,
                           group->name != nullptr ? group->name : "", texture->textureId, texture->width,
                           texture->height);
        return;
    }
    // At level 1 only textures found in a group give a line; at level 2 or above the others do
    // too, marked as having no group.
    if (g_TextureDebugLevel >= kLogUngroupedLevel)
        g_pConsole->Output("Texture %s - Group: None, Texture ID: %d, Width: %d, Height %d\n", verb,
                           texture->textureId, texture->width, texture->height);
}

} // namespace

bool Texture_MessagesOn()
{
    // Any non-zero level counts as on, negative ones included, though a negative level stays below
    // the one needed for ungrouped textures.
    return g_TextureDebugLevel != 0;
}

void Texture_LogUnpacked(const GPUTexture* texture)
{
    LogTexture(texture, "unpacked");
}

void Texture_LogFlushed(const GPUTexture* texture)
{
    LogTexture(texture, "flushed");
}

void F_SpritePrefetch(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SpriteResidency(kPrefetch, result, argc, args);
}

void F_SpriteFlush(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SpriteResidency(kFlush, result, argc, args);
}

void F_SpritePrefetchMulti(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SpriteResidencyMulti(kPrefetch, result, argc, args);
}

void F_SpriteFlushMulti(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SpriteResidencyMulti(kFlush, result, argc, args);
}

void F_TexturePrefetch(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    TextureResidency(kPrefetch, result, argc, args);
}

void F_TextureFlush(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    TextureResidency(kFlush, result, argc, args);
}

void F_TextureIsReady(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ResourceBuiltin_SetReal(result, 0.0);
    if (!ResourceBuiltin_Need(argc, kArgTarget + 1))
        return;
    if (RValue_Kind(&args[kArgTarget]) != kRValueString)
    {
        // A number is taken as one texture id. Only a string leads to the group test below, where
        // all textures must be resident.
        ResourceBuiltin_SetReal(result, Resident(ZkGI32(args, kArgTarget)) ? 1.0 : 0.0);
        return;
    }
    const char* name = ZkGS(args, kArgTarget);
    const TextureGroup* group = TextureGroup_FindByName(name);
    if (group == nullptr)
    {
        g_pConsole->Output("texture_is_ready(): Texture group %s not found\n", name);
        return;
    }
    // The first texture that is not resident ends the check with the 0 set at the start. A group
    // without textures passes the loop and is reported as ready.
    for (int32_t i = 0; i < group->textureCount; ++i)
        if (!Resident(group->textures[i]))
            return;
    ResourceBuiltin_SetReal(result, 1.0);
}

void F_TextureGroupGetTextures(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GroupListArray(result, argc, args, GroupList::kTextures,
                   "texturegroup_get_textures() - needs the name of the texture group");
}

void F_TextureGroupGetSprites(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GroupListArray(result, argc, args, GroupList::kSprites,
                   "texturegroup_get_sprites() - needs the name of the texture group");
}

void F_TextureGroupGetFonts(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GroupListArray(result, argc, args, GroupList::kFonts,
                   "texturegroup_get_fonts() - needs the name of the texture group");
}

void F_TextureGroupGetTilesets(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GroupListArray(result, argc, args, GroupList::kTilesets,
                   "texturegroup_get_tilesets() - needs the name of the texture group");
}

void F_TextureDebugMessages(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ResourceBuiltin_SetReal(result, kUnchanged);
    // The level is stored as given, without clamping, and stays in force until the next call. The
    // result is -1 even when the level was changed.
    if (ResourceBuiltin_Need(argc, kArgTarget + 1))
        g_TextureDebugLevel = ZkGI32(args, kArgTarget);
}

// A tileset is a background: its name, or "<undefined>" for an index that
// names none.
void F_TilesetGetName(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ResourceBuiltin_SetReal(result, kUnchanged);
    // The name replaces the -1 set above, so a script sees a number only when the argument check
    // failed.
    if (ResourceBuiltin_Need(argc, kArgTarget + 1))
        ResourceBuiltin_SetString(result, Background_GetName(ZkGI32(args, kArgTarget)));
}
