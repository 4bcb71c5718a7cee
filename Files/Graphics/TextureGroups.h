// Texture groups (the TGIN chunk): which texture pages, sprites, skeleton
// sprites, fonts and tilesets belong together. The groups point into the
// game-data image, which lives for the whole run.
#pragma once

#include <cstdint>

#include "Files/Runner/GameData.h"

// Versions of the chunk this loader reads; a higher one is rejected.
constexpr uint32_t kTextureGroupsMaxVersion = 1;

struct TextureGroup
{
    const char* name; // in the image; null for a record offset of 0
    // Page count plus the atlas pages of the group's skeleton sprites.
    int32_t textureCount;
    int32_t spriteCount;
    int32_t skeletonCount;
    int32_t fontCount;
    int32_t tilesetCount;
    // The group's texture ids: first its pages (page numbers until
    // TextureGroups_ResolvePages maps them), then the atlas pages' ids.
    int32_t* textures;
    int32_t pageCount; // the leading entries of `textures` that came from page numbers
    // The lists' numbers in the image: count words of little-endian u32 each;
    // read them with TextureGroup_ListValue. Null for an empty list.
    const uint8_t* sprites;
    const uint8_t* skeletons;
    const uint8_t* fonts;
    const uint8_t* tilesets;
    const uint8_t* pages;
};

// The number at position `index` of one of a group's lists.
int32_t TextureGroup_ListValue(const uint8_t* list, int32_t index);

// What the loader needs of skeleton sprites, filled by
// Wire_TextureGroupSpriteServices (Files/Run/Wiring.h). Null members: no
// sprite has a skeleton resource (no atlas pages).
struct TextureGroupSpriteServices
{
    // Atlas page count of the sprite's skeleton resource; 0 when the sprite
    // has none.
    int32_t (*atlasPageCount)(int32_t sprite);
    // Texture id of one atlas page.
    int32_t (*atlasPageTexture)(int32_t sprite, int32_t page);
};
// Copies the table; null clears it.
void TextureGroups_SetSpriteServices(const TextureGroupSpriteServices* services);
const TextureGroupSpriteServices& TextureGroups_SpriteServices();

// Reads a TGIN chunk. False for a version above 1 (nothing changes) or for
// bad data (the reader is marked failed, nothing changes); otherwise the
// table is replaced by the chunk's groups. A count below 1 leaves no groups.
bool TextureGroups_Load(GameDataReader* reader);
// The dispatcher's loader: a rejected version is skipped, bad data fails.
bool TextureGroups_LoadChunk(const GameDataChunk& chunk);
// After the texture pages exist: every group's page numbers that name a page
// become that page's texture id; the atlas-page ids stay. Safe to run again.
void TextureGroups_ResolvePages();
void TextureGroups_Free();

int32_t TextureGroups_Count();
const TextureGroup* TextureGroup_Get(int32_t index); // null out of range
// The first group with exactly this name, or null.
const TextureGroup* TextureGroup_FindByName(const char* name);
// The first group whose texture ids contain `textureId`, or null.
const TextureGroup* TextureGroup_FindByTexture(int32_t textureId);

// interface settled
