// The engine's own embedded images (the EMBI chunk): named texture-page
// entries in the game-data image, used for instance by the particle shapes.
// Not the platform's built-in images (Linux/EmbeddedImages.h).
#pragma once

#include <cstdint>

#include "Files/Runner/GameData.h"

struct TexturePageEntry;

// The only version of the chunk this loader reads.
constexpr uint32_t kEmbeddedImagesVersion = 1;

struct EmbeddedImage
{
    const char* name;        // in the image; null for a name offset of 0
    TexturePageEntry* entry; // in the image; null for an entry offset of 0
    int64_t handle;          // the entry's script value (TPE_Register), -1 for none
};

// Reads an EMBI chunk. False for another version (the table stays as it was)
// or for bad data (the reader is marked failed, the table stays as it was);
// otherwise the table is replaced by the chunk's entries.
bool EmbeddedImages_Load(GameDataReader* reader);

// Run after the embedded images are read: the particle subsystem makes its
// shape sprites from them. Null while there are no particles.
extern void (*g_pEmbeddedImagesLoadedHook)();

// The dispatcher's loader: reads the chunk, then runs the hook; a rejected
// version is skipped, bad data fails the load.
bool EmbeddedImages_LoadChunk(const GameDataChunk& chunk);
void EmbeddedImages_Free();

int32_t EmbeddedImages_Count();
const EmbeddedImage* EmbeddedImage_Get(int32_t index); // null out of range
// The first image whose name equals `pattern` (partial false) or contains it
// (partial true), in chunk order; null for a null pattern or no match.
const EmbeddedImage* EmbeddedImage_Find(const char* pattern, bool partial);

// interface settled
