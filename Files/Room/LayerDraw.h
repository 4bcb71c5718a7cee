// Drawing of layer elements (backgrounds, instances, legacy tile batches,
// sprites, tilemaps, particle systems, tiles), the tilemap renderer with its
// batched path and its per-tile path, the cores of the tile and tilemap
// drawing built-ins, and the per-step animation of layers and their elements.
//
// "View bounds" are the room rectangle the current view sees (left, top,
// right, bottom): the room drawer hands in Gfx_GetViewBounds(). Positions
// drawn are the element's plus its layer's offsets; culling tests use the
// element's own rectangle for tiles (as stored) and the offset position for
// tilemaps.
//
// Invalid sprites, tilesets and particle systems make their element draw
// nothing; drawing failures are never errors. Main thread only.
#pragma once

#include "Files/Graphics/GraphicsStart.h"
#include "Files/Room/LayerTypes.h"

#include <cstdint>

class CBackgroundImage;
class CInstance;
class CSequence;
class CSprite;
struct CRoom;
struct GPUTexture;

// ---- Limits ----------------------------------------------------------------------

// Cell bits of a tilemap.
constexpr uint32_t kTileMirrorBit = 0x10000000u;
constexpr uint32_t kTileFlipBit = 0x20000000u;
constexpr uint32_t kTileRotateBit = 0x40000000u;
// An instance element draws when (flags AND kInstanceDrawMask) equals the
// visible bit alone.
constexpr uint32_t kInstanceDrawMask = 0x10013u;
// Draw-type event and its Draw number.
constexpr int32_t kLayerDrawEventType = 8;
constexpr int32_t kLayerDrawEventNumber = 0;
// A tileset animation frame time is in microseconds.
constexpr double kTilesetMicrosecondsPerSecond = 1000000.0;
// Element speed type meaning "per game frame" (anything else: per second).
constexpr int32_t kLayerSpeedPerFrame = 1;

// ---- Tileset drawing information -------------------------------------------------------

// What the tilemap renderer needs of a tileset's texture. Sizes and
// positions are in texture units (0..1 across the texture).
struct TilesetDrawInfo
{
    GPUTexture* texture;
    float tileWidth; // one tile, in texture units
    float tileHeight;
    float originX; // top-left of the first tile
    float originY;
    float strideX; // from one tile to the next (tile plus both borders)
    float strideY;
    float pageScaleX; // stored size over source size of a page entry (1 for a texture)
    float pageScaleY;
    bool batched; // quads may go straight into the vertex batch
};

// False (nothing drawn) when the tileset has no texture: neither a whole
// texture nor a page entry whose page texture exists.
bool Tileset_GetDrawInfo(CBackgroundImage* tileset, TilesetDrawInfo* info);
// The same answer; `info` may be null (then only the answer is given).
bool Tileset_GetDrawInfo2(CBackgroundImage* tileset, TilesetDrawInfo* info);

// ---- Drawing of each element kind ------------------------------------------------------------

void BackgroundElement_Draw(const GfxRect& bounds, CLayerRecord* layer, BackgroundElement* element);
void InstanceElement_Draw(const GfxRect& bounds, CLayerRecord* layer, InstanceElement* element);
void TileBatchElement_Draw(const GfxRect& bounds, CLayerRecord* layer, TileBatchElement* element);
void SpriteElement_Draw(const GfxRect& bounds, CLayerRecord* layer, SpriteElement* element);
void ParticleElement_Draw(const GfxRect& bounds, CLayerRecord* layer, ParticleElement* element);
void TileElement_Draw(const GfxRect& bounds, CLayerRecord* layer, TileElement* element);
// With a layer: at layer offset + element position and the current drawing
// depth; without one (null), at (x, y, depth) as given.
void TilemapElement_Draw(const GfxRect& bounds, CLayerRecord* layer, TilemapElement* element, float x, float y,
                         float depth);
// TilemapElement_Draw when the element's tileset is valid (the core of
// draw_tilemap).
void TilemapElement_DrawChecked(const GfxRect& bounds, CLayerRecord* layer, TilemapElement* element, float x, float y,
                                float depth);
// One cell value of a tileset at (x, y, depth) in the current draw colour and
// alpha (the core of draw_tile).
void Tile_DrawCell(const GfxRect& bounds, int32_t tileset, uint32_t cell, int32_t frame, float x, float y, float depth);

// Draws one element by its kind (the dispatch of the room's layer walk).
// False when the element is an instance element whose instance is
// deactivated: the layer's walk ends there (deactivated instance elements
// are kept at the end of the list). Kinds outside 1..8 are skipped (true).
bool LayerElement_Draw(const GfxRect& bounds, CLayerRecord* layer, LayerElement* element);

// ---- Animation -----------------------------------------------------------------------------

// Once per step with the layer system on: layers scroll by their speeds,
// then background, sprite and tilemap elements advance their frames.
void RoomLayers_AnimateElements(CRoomLayers* room);
// The frame count an element's image index wraps into: 0 for an invalid
// sprite; a skeletal sprite gives 1 without skeleton data, else the frame
// count of its first animation; any other sprite its frame count.
int32_t LayerElement_SpriteFrameCount(int32_t sprite);

// The instance whose Draw event is running (null outside one); set around
// the Draw event of an instance element for its duration.
extern CInstance* g_InstanceBeingDrawn;

// ---- Services of other subsystems ----------------------------------------------------------

// Filled by Wire_LayerDrawServices (Files/Run/Wiring.h). Every member may be
// null: that subsystem is not available. Null particle and sequence drawers
// draw nothing; without the sequence operations a sprite that plays as a
// sequence moves its head but neither wraps it nor changes its image index
// nor collects messages; without the skeleton query a skeletal sprite counts
// 1 frame; without the draw colour the initial draw colour (white, alpha 1)
// is used.
struct LayerDrawServices
{
    // Particles: draws the system of that index (nothing for an invalid one).
    void (*drawParticleSystem)(int32_t system);
    // Sequence elements (kind 8).
    void (*drawSequenceElement)(const GfxRect& bounds, CLayerRecord* layer, SequenceElement* element);
    // Skeletons: frame count of the first animation of a sprite's skeleton.
    int32_t (*skeletonFirstAnimationFrames)(CSprite* sprite);
    // Sequences: wraps the head position by the sequence's loop mode (may
    // reverse the direction); the image index of the first track's
    // sprite-frames key holding the head position (-1 when none, or when the
    // first track is not a sprite-frames track: `isSpriteFrames` false);
    // queues the message events passed over.
    void (*wrapHeadPosition)(CSequence* sequence, float* headPosition, float* headDirection);
    int32_t (*spriteFramesKeyAt)(CSequence* sequence, float headPosition, bool* isSpriteFrames);
    void (*collectMessageEvents)(CSequence* sequence, int32_t ownerId, float fps, float speedScale, float direction,
                                 float from, float to);
    // The draw colour (0xBBGGRR) and draw alpha (0..1) of the primitive drawer.
    uint32_t (*drawColour)();
    float (*drawAlpha)();
};
// Copies the table; null restores "nothing available".
void LayerDraw_SetServices(const LayerDrawServices* services);
const LayerDrawServices& LayerDraw_Services();

// The step's layer phase: RoomLayers_AnimateElements on the room's layers
// when the layer system is on; nothing for a null room.
void LayerDraw_AdvanceRoomLayers(CRoom* room);

// interface settled
