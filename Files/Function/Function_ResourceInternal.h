// The resource built-ins over the sprite, font, texture, object, room,
// script, path and timeline tables: the handlers the resource registrar lists, and the
// small helpers their files share.
//
// A handler never reads past the argument count it was given: with too few
// arguments it keeps its default result and does nothing.
#pragma once

#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/RValue.h"

#include <cstdint>

class CInstance;

// The result becomes the real x.
void ResourceBuiltin_SetReal(RValue& result, double x);
// The result becomes a copy of the text.
void ResourceBuiltin_SetString(RValue& result, const char* text);
// Whether the call has at least `needed` arguments; when it has fewer, raises
// "<built-in name>() - wrong number of arguments" and answers false (the
// handler then returns with its default result).
bool ResourceBuiltin_Need(int argc, int needed);

// Set by font_add_enable_aa; read by the creation of fonts from font files.
extern uint8_t g_FontAntiAliasFlag;

class CSequence;

// The playback speed and speed type of the sequence that drives a sprite,
// filled by Wire_ResourceSequenceHooks (Files/Run/Wiring.h). Null members:
// the sequence cannot be reached, and the sprite's own values are used.
struct ResourceSequenceHooks
{
    void (*getPlayback)(const CSequence* sequence, float* speed, int32_t* speedType);
    void (*setPlayback)(CSequence* sequence, float speed, int32_t speedType);
};
// Copies the table; null restores "not available".
void Resource_SetSequenceHooks(const ResourceSequenceHooks* hooks);
const ResourceSequenceHooks& Resource_SequenceHooks();

// Set by texture_debug_messages; while it is not 0 the GPU texture layer
// logs uploads and releases through the two helpers below (its log hooks,
// GPUTextureLogServices).
extern int32_t g_TextureDebugLevel;
struct GPUTexture;
// g_TextureDebugLevel is not 0.
bool Texture_MessagesOn();
void Texture_LogUnpacked(const GPUTexture* texture);
void Texture_LogFlushed(const GPUTexture* texture);

// Every instance of the current room (active and deactivated) whose sprite
// index is `spriteIndex` gets its bounding box marked dirty.
void Sprite_MarkInstancesDirty(int32_t spriteIndex);

#define ZK_RESOURCE_HANDLER(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

// ---- Sprites (Function_ResourceSprite.cpp) -----------------------------------------------
ZK_RESOURCE_HANDLER(F_SpriteExists);
ZK_RESOURCE_HANDLER(F_SpriteGetName);
ZK_RESOURCE_HANDLER(F_SpriteGetNumber);
ZK_RESOURCE_HANDLER(F_SpriteGetWidth);
ZK_RESOURCE_HANDLER(F_SpriteGetHeight);
ZK_RESOURCE_HANDLER(F_SpriteGetXOffset);
ZK_RESOURCE_HANDLER(F_SpriteGetYOffset);
ZK_RESOURCE_HANDLER(F_SpriteGetBBoxMode);
ZK_RESOURCE_HANDLER(F_SpriteGetBBoxLeft);
ZK_RESOURCE_HANDLER(F_SpriteGetBBoxRight);
ZK_RESOURCE_HANDLER(F_SpriteGetBBoxTop);
ZK_RESOURCE_HANDLER(F_SpriteGetBBoxBottom);
ZK_RESOURCE_HANDLER(F_SpriteCollisionMask);
ZK_RESOURCE_HANDLER(F_SpriteSetCacheSize);    // does nothing, 0
ZK_RESOURCE_HANDLER(F_SpriteSetCacheSizeExt); // does nothing, 0
ZK_RESOURCE_HANDLER(F_FontSetCacheSize);      // does nothing, 0
ZK_RESOURCE_HANDLER(F_SpriteGetTpe);          // does nothing, 0
ZK_RESOURCE_HANDLER(F_SpriteSetOffset);
ZK_RESOURCE_HANDLER(F_SpriteSetBBoxMode);
ZK_RESOURCE_HANDLER(F_SpriteSetBBox);
ZK_RESOURCE_HANDLER(F_SpriteDelete);
ZK_RESOURCE_HANDLER(F_SpritePrefetch);
ZK_RESOURCE_HANDLER(F_SpritePrefetchMulti);
ZK_RESOURCE_HANDLER(F_SpriteFlush);
ZK_RESOURCE_HANDLER(F_SpriteFlushMulti);
// Newer data only.
ZK_RESOURCE_HANDLER(F_SpriteSetSpeed);
ZK_RESOURCE_HANDLER(F_SpriteGetSpeedType);
ZK_RESOURCE_HANDLER(F_SpriteGetSpeed);

// ---- Sprites from files and URLs (Function_ResourceSpriteAdd.cpp) ------------------------
ZK_RESOURCE_HANDLER(F_SpriteAdd);     // 6 arguments, or the 8-argument form
ZK_RESOURCE_HANDLER(F_SpriteReplace); // 7 arguments, or the 9-argument form

// ---- Textures and texture groups, newer data only (Function_ResourceTexture.cpp) ------------
ZK_RESOURCE_HANDLER(F_TextureIsReady);
ZK_RESOURCE_HANDLER(F_TexturePrefetch);
ZK_RESOURCE_HANDLER(F_TextureFlush);
ZK_RESOURCE_HANDLER(F_TextureGroupGetTextures);
ZK_RESOURCE_HANDLER(F_TextureGroupGetSprites);
ZK_RESOURCE_HANDLER(F_TextureGroupGetFonts);
ZK_RESOURCE_HANDLER(F_TextureGroupGetTilesets);
ZK_RESOURCE_HANDLER(F_TextureDebugMessages);
ZK_RESOURCE_HANDLER(F_TilesetGetName); // tileset_get_name (layer family)

// ---- Fonts (Function_ResourceFont.cpp) -------------------------------------------------
ZK_RESOURCE_HANDLER(F_FontExists);
ZK_RESOURCE_HANDLER(F_FontGetName);
ZK_RESOURCE_HANDLER(F_FontGetFontName);
ZK_RESOURCE_HANDLER(F_FontGetSize);
ZK_RESOURCE_HANDLER(F_FontGetBold);
ZK_RESOURCE_HANDLER(F_FontGetItalic);
ZK_RESOURCE_HANDLER(F_FontGetFirst);
ZK_RESOURCE_HANDLER(F_FontGetLast);
ZK_RESOURCE_HANDLER(F_FontAddEnableAA);
ZK_RESOURCE_HANDLER(F_FontAddGetEnableAA);
ZK_RESOURCE_HANDLER(F_FontDelete);
// Fonts made at run time (Function_ResourceFontAdd.cpp).
ZK_RESOURCE_HANDLER(F_FontAdd);
ZK_RESOURCE_HANDLER(F_FontAddSprite);
ZK_RESOURCE_HANDLER(F_FontAddSpriteExt);
ZK_RESOURCE_HANDLER(F_FontReplaceSprite);
ZK_RESOURCE_HANDLER(F_FontReplaceSpriteExt);

// ---- Scripts (Function_ResourceScript.cpp) ---------------------------------------------
ZK_RESOURCE_HANDLER(F_ScriptExists);
ZK_RESOURCE_HANDLER(F_ScriptGetName);
ZK_RESOURCE_HANDLER(F_ScriptExecute);    // any argument count
ZK_RESOURCE_HANDLER(F_ScriptExecuteExt); // any argument count

// ---- Paths (Function_ResourcePath.cpp) -------------------------------------------------
ZK_RESOURCE_HANDLER(F_PathExists);
ZK_RESOURCE_HANDLER(F_PathGetName);
ZK_RESOURCE_HANDLER(F_PathGetLength);
ZK_RESOURCE_HANDLER(F_PathGetKind);
ZK_RESOURCE_HANDLER(F_PathGetClosed);
ZK_RESOURCE_HANDLER(F_PathGetPrecision);
ZK_RESOURCE_HANDLER(F_PathGetNumber);
ZK_RESOURCE_HANDLER(F_PathGetPointX);
ZK_RESOURCE_HANDLER(F_PathGetPointY);
ZK_RESOURCE_HANDLER(F_PathGetPointSpeed);
ZK_RESOURCE_HANDLER(F_PathGetX);
ZK_RESOURCE_HANDLER(F_PathGetY);
ZK_RESOURCE_HANDLER(F_PathGetSpeed);
ZK_RESOURCE_HANDLER(F_PathSetKind);
ZK_RESOURCE_HANDLER(F_PathSetClosed);
ZK_RESOURCE_HANDLER(F_PathSetPrecision);
ZK_RESOURCE_HANDLER(F_PathAdd);
ZK_RESOURCE_HANDLER(F_PathDuplicate);
ZK_RESOURCE_HANDLER(F_PathAssign);
ZK_RESOURCE_HANDLER(F_PathAppend);
ZK_RESOURCE_HANDLER(F_PathDelete);
ZK_RESOURCE_HANDLER(F_PathAddPoint);
ZK_RESOURCE_HANDLER(F_PathInsertPoint);
ZK_RESOURCE_HANDLER(F_PathChangePoint);
ZK_RESOURCE_HANDLER(F_PathDeletePoint);
ZK_RESOURCE_HANDLER(F_PathClearPoints);
ZK_RESOURCE_HANDLER(F_PathReverse);
ZK_RESOURCE_HANDLER(F_PathMirror);
ZK_RESOURCE_HANDLER(F_PathFlip);
ZK_RESOURCE_HANDLER(F_PathRotate);
ZK_RESOURCE_HANDLER(F_PathRescale);
ZK_RESOURCE_HANDLER(F_PathShift);

// ---- Timelines (Function_ResourceTimeline.cpp) -------------------------------------------
ZK_RESOURCE_HANDLER(F_TimelineExists);
ZK_RESOURCE_HANDLER(F_TimelineGetName);
ZK_RESOURCE_HANDLER(F_TimelineAdd);
ZK_RESOURCE_HANDLER(F_TimelineDelete);
ZK_RESOURCE_HANDLER(F_TimelineMomentClear);
ZK_RESOURCE_HANDLER(F_TimelineClear);
ZK_RESOURCE_HANDLER(F_TimelineMomentAdd);
ZK_RESOURCE_HANDLER(F_TimelineMomentAddScript);
ZK_RESOURCE_HANDLER(F_TimelineSize);
ZK_RESOURCE_HANDLER(F_TimelineMaxMoment);

// ---- Objects (Function_ResourceObject.cpp) -----------------------------------------------
ZK_RESOURCE_HANDLER(F_ObjectExists);
ZK_RESOURCE_HANDLER(F_ObjectGetName);
ZK_RESOURCE_HANDLER(F_ObjectGetSprite);
ZK_RESOURCE_HANDLER(F_ObjectGetSolid);
ZK_RESOURCE_HANDLER(F_ObjectGetVisible);
ZK_RESOURCE_HANDLER(F_ObjectGetPersistent);
ZK_RESOURCE_HANDLER(F_ObjectGetMask);
ZK_RESOURCE_HANDLER(F_ObjectGetParent);
ZK_RESOURCE_HANDLER(F_ObjectGetPhysics);
ZK_RESOURCE_HANDLER(F_ObjectIsAncestor);
ZK_RESOURCE_HANDLER(F_ObjectSetSprite);
ZK_RESOURCE_HANDLER(F_ObjectSetSolid);
ZK_RESOURCE_HANDLER(F_ObjectSetVisible);
ZK_RESOURCE_HANDLER(F_ObjectSetPersistent);
ZK_RESOURCE_HANDLER(F_ObjectSetMask);
ZK_RESOURCE_HANDLER(F_ObjectSetParent);
ZK_RESOURCE_HANDLER(F_ObjectAdd);
ZK_RESOURCE_HANDLER(F_ObjectDelete);
ZK_RESOURCE_HANDLER(F_ObjectEventClear);
ZK_RESOURCE_HANDLER(F_ObjectEventAdd);

// ---- Rooms (Function_ResourceRoom.cpp) ---------------------------------------------------
ZK_RESOURCE_HANDLER(F_RoomExists);
ZK_RESOURCE_HANDLER(F_RoomGetName);
ZK_RESOURCE_HANDLER(F_RoomSetWidth);
ZK_RESOURCE_HANDLER(F_RoomSetHeight);
ZK_RESOURCE_HANDLER(F_RoomSetCaption);
ZK_RESOURCE_HANDLER(F_RoomSetPersistent);
ZK_RESOURCE_HANDLER(F_RoomSetBackgroundColour); // both spellings
ZK_RESOURCE_HANDLER(F_RoomSetViewEnabled);
ZK_RESOURCE_HANDLER(F_RoomAdd);
ZK_RESOURCE_HANDLER(F_RoomDuplicate);
ZK_RESOURCE_HANDLER(F_RoomAssign);
ZK_RESOURCE_HANDLER(F_RoomInstanceAdd);
ZK_RESOURCE_HANDLER(F_RoomInstanceClear);
// Newer data only.
ZK_RESOURCE_HANDLER(F_RoomSetViewport);
ZK_RESOURCE_HANDLER(F_RoomGetViewport);
ZK_RESOURCE_HANDLER(F_RoomGetCamera);
ZK_RESOURCE_HANDLER(F_RoomSetCamera);

// ---- Run-time sprite editing (Function_ResourceSpriteEdit.cpp) -----------------------------
ZK_RESOURCE_HANDLER(F_SpriteSetAlphaFromSprite);
ZK_RESOURCE_HANDLER(F_SpriteCreateFromSurface); // also the 11-argument form
ZK_RESOURCE_HANDLER(F_SpriteAddFromSurface);
ZK_RESOURCE_HANDLER(F_SpriteSaveStrip);
ZK_RESOURCE_HANDLER(F_SpriteDuplicate);
ZK_RESOURCE_HANDLER(F_SpriteAssign);
ZK_RESOURCE_HANDLER(F_SpriteMerge);
ZK_RESOURCE_HANDLER(F_SpriteSave);

// ---- Nine-slice (Function_ResourceNineSlice.cpp) -----------------------------------------
ZK_RESOURCE_HANDLER(F_SpriteGetNineSlice);
ZK_RESOURCE_HANDLER(F_SpriteSetNineSlice);
ZK_RESOURCE_HANDLER(F_SpriteNineSliceCreate);

#undef ZK_RESOURCE_HANDLER

// interface settled
