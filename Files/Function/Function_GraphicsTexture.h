// Texture, UV, texture-scale and sprite/font information built-ins of the
// graphics family (Function_GraphicsTexture.cpp, Function_GraphicsInfo.cpp).
//
// Texture values handed to and from scripts are texture ids, -1, or checked
// texture-page-entry handles (Files/Graphics/TexturePageEntry.h); no handler
// here turns a script number into an address.
//
// The graphics family registrar adds the rows in their registration order.
// tileset_get_texture and tileset_get_uvs are not in that list: the layer
// family registers them with the handlers declared here.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "Files/Code/FunctionRegistry.h"
#include "Files/Function/Function_Graphics.h"

class CInstance;
class CSprite;
class CSequence;
class ZkObjectBase;
struct RValue;

// ---- Texture and UV built-ins ----------------------------------------------------------
ZK_GRAPHICS_HANDLER(F_SpriteGetTexture);   // sprite_get_texture
ZK_GRAPHICS_HANDLER(F_SpriteGetUVs);       // sprite_get_uvs
ZK_GRAPHICS_HANDLER(F_FontGetTexture);     // font_get_texture
ZK_GRAPHICS_HANDLER(F_FontGetUVs);         // font_get_uvs
ZK_GRAPHICS_HANDLER(F_FontCacheGlyph);     // font_cache_glyph
ZK_GRAPHICS_HANDLER(F_TilesetGetTexture);  // tileset_get_texture (layer family)
ZK_GRAPHICS_HANDLER(F_TilesetGetUVs);      // tileset_get_uvs (layer family)
ZK_GRAPHICS_HANDLER(F_TextureGetUVs);      // texture_get_uvs
ZK_GRAPHICS_HANDLER(F_TextureGetWidth);    // texture_get_width
ZK_GRAPHICS_HANDLER(F_TextureGetHeight);   // texture_get_height
ZK_GRAPHICS_HANDLER(F_TexturePreload);     // texture_preload
ZK_GRAPHICS_HANDLER(F_TextureSetPriority); // texture_set_priority
ZK_GRAPHICS_HANDLER(F_TextureGlobalScale); // texture_global_scale

// ---- Sprite and font information built-ins ----------------------------------------------
ZK_GRAPHICS_HANDLER(F_SpriteGetInfo); // sprite_get_info
ZK_GRAPHICS_HANDLER(F_FontGetInfo);   // font_get_info

// ---- Registration ----------------------------------------------------------------------

// Registers the texture/UV rows, then the information rows, each in its
// table order.
void GraphicsTexture_RegisterBuiltins();

// ---- Services of neighbouring subsystems -------------------------------------------------

// Skeletons, sequences and the script-visible nine-slice object belong to
// subsystems of their own; filled by Wire_GraphicsInfoServices
// (Files/Run/Wiring.h). Each member may be null (not available): the
// information built-in then adds no skeleton members, no sequence members
// (frame_speed and frame_type read -1), and `nineslice` stays undefined.
struct GraphicsInfoServices
{
    // Adds num_atlas, atlas_textures, premultiplied and, with a loaded
    // skeleton, animation_names, skin_names, bones and slots to `info`:
    // fills a SkeletonInfoView and hands it to GraphicsInfo_AddSkeletonMembers
    // (Function_GraphicsInfoViews.h). Called only when the sprite carries
    // skeleton data.
    void (*addSkeletonMembers)(CSprite* sprite, ZkObjectBase* info);
    // The sequence's playback speed and speed type; false when it has none.
    bool (*sequencePlayback)(CSequence* sequence, float* speed, int32_t* speedType);
    // Adds messages and frame_info to `info` from the sequence's tracks:
    // fills a SequenceInfoView and hands it to GraphicsInfo_AddSequenceMembers.
    void (*addSequenceMembers)(CSequence* sequence, ZkObjectBase* info);
    // `out` (undefined on entry) becomes the sprite's nine-slice object.
    void (*nineSliceObject)(CSprite* sprite, RValue* out);
};
// Copies the table; null restores "nothing available".
void GraphicsInfo_SetServices(const GraphicsInfoServices* services);
const GraphicsInfoServices& GraphicsInfo_Services();

// interface settled
