// What loading and preparing the game asks of subsystems that own resource
// tables, textures, audio and the like, filled by Wire_GameDataTableServices,
// Wire_GameDataTextureServices and Wire_GamePrepareServices
// (Files/Run/Wiring.h); a null member means the owner has nothing to do (no
// table to reset, nothing loaded to prepare), never that it did something.
#pragma once

#include <cstdint>

// Resource tables the main pass resets before its walk and shutdown releases.
struct GameDataTableServices
{
    void (*resetSprites)();
    void (*resetBackgrounds)();
    void (*resetPaths)();
    // Also starts the font library.
    void (*resetFonts)();
    void (*resetTimelines)();
    void (*resetObjects)();
    void (*resetRooms)();
    // Newer data only: the camera manager and the layer tables.
    void (*startCamerasAndLayers)();
    // At shutdown: what paths and timelines hold of the image.
    void (*releasePaths)();
    void (*releaseTimelines)();
};
// Copies the table; null clears it.
void GameData_SetTableServices(const GameDataTableServices* services);
const GameDataTableServices& GameData_TableServices();

// Texture pages. Without a creator the TXTR chunk is not loaded.
struct GameDataTextureServices
{
    // Makes a texture from a page's encoded image (null and 0 when the page
    // has none); bit 0 of `flags` is the page's flag. The texture id, or -1.
    int32_t (*createTexture)(const uint8_t* data, uint32_t size, uint32_t flags);
    // A page's non-zero value: stored in its GPU texture, which is marked as
    // wanting mipmaps.
    void (*setTextureValue)(int32_t textureId, uint32_t value);
};
// Copies the table; null clears it.
void GameData_SetTextureServices(const GameDataTextureServices* services);
const GameDataTextureServices& GameData_TextureServices();

// The preparation steps of PrepareGame owned elsewhere. A null step has
// nothing to prepare; a step that answers false stops the preparation.
struct GamePrepareServices
{
    void (*audioInit)();
    bool (*extensionPrepare)();
    bool (*timelinePrepare)();
    void (*objectPrepare)();
    void (*roomPrepare)();
    bool (*sequencesPrepare)();
    void (*audioGroupsPrepare)();
    void (*renderStatePush)();
    // Texture filtering follows the game's pixel-interpolation option, which
    // the graphics layer keeps.
    void (*applyTextureFiltering)();
};
// Copies the table; null clears it.
void GameData_SetPrepareServices(const GamePrepareServices* services);
const GamePrepareServices& GameData_PrepareServices();

// The physics error handler that "-debug" and the options' "Debug" key
// install; null while there is no physics.
extern void (*g_pInstallPhysicsErrorHandler)();

// The display-orientation setting of the options file, in the order
// landscape, portrait, landscape flipped, portrait flipped; each 0 or 1.
struct DisplayOrientation
{
    int32_t landscape;
    int32_t portrait;
    int32_t landscapeFlipped;
    int32_t portraitFlipped;
};
void DisplayOrientation_Set(const DisplayOrientation& orientation);
DisplayOrientation DisplayOrientation_Get();
