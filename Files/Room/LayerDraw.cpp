// Drawing of the element kinds that are not tilemaps: backgrounds, instances,
// legacy tile batches, sprites, particle systems and tiles, and the dispatch
// by kind that the room's layer walk uses.
#include "Files/Room/LayerDraw.h"

#include "Files/Background/Background.h"
#include "Files/Code/Instance.h"
#include "Files/Graphics/DrawingDepth.h"
#include "Files/Graphics/RenderState.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Graphics_API/CommonOpenGL/Matrices.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"
#include "Files/Run/Event.h"
#include "Files/Sprite/Sprite.h"

#include <algorithm>

// Draws one layer element at a time into the current target. LayerElement_Draw switches on the
// element's kind, casts the element to the matching struct and calls the drawer for it; the result
// tells the caller whether to go on along the layer. The sprite-based drawers look their sprite up
// on each call, give up quietly when it is missing, and add the layer's offsets to the position
// the element stores. Particle systems and sequences are reached through s_services, so those
// kinds draw nothing until LayerDraw_SetServices has supplied the functions. g_InstanceBeingDrawn
// is shared state that InstanceElement_Draw sets for the length of a Draw event and then puts
// back.
CInstance* g_InstanceBeingDrawn = nullptr;

namespace
{
// Starts with every pointer null; the drawers below test a pointer before calling through it.
LayerDrawServices s_services = {};

constexpr float kByteMax = 255.0f;
constexpr uint32_t kAlphaShift = 24;
constexpr int32_t kFillVertices = 4;
// Clip space corners of the whole-target fill, in strip order.
constexpr float kFillCorners[kFillVertices][2] = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {-1.0f, 1.0f}, {1.0f, 1.0f}};
constexpr float kFillUV[kFillVertices][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}};
constexpr float kFillDepth = 0.0f;
// The loops in FillTarget use 0 to 2 directly as matrix slot numbers, so this count and the slot
// numbering belong together.
constexpr int kMatricesSaved = 3; // view, projection, world

// Whether the rectangle x to x + w x xs, y to y + h x ys (either order)
// overlaps the bounds; touching edges count.
bool RectOverlaps(const GfxRect& bounds, float x, float y, float width, float height)
{
    const float x2 = x + width;
    const float y2 = y + height;
    // A negative scale gives a negative size, so the edges are sorted first: x = 100 with width
    // -32 gives x2 = 68, hence left 68 and right 100. Unsorted edges would make the overlap test
    // reject mirrored tiles that are in view.
    const float left = std::min(x, x2);
    const float right = std::max(x, x2);
    const float top = std::min(y, y2);
    const float bottom = std::max(y, y2);
    return right >= bounds.left && left <= bounds.right && bottom >= bounds.top && top <= bounds.bottom;
}

// A null layer counts as offset 0, so an element can be drawn without one.
float LayerX(const CLayerRecord* layer)
{
    return layer != nullptr ? layer->xOffset : 0.0f;
}

float LayerY(const CLayerRecord* layer)
{
    return layer != nullptr ? layer->yOffset : 0.0f;
}

// The whole target in one colour: identity matrices, culling off, one strip
// across clip space, drawn at once; everything restored afterwards.
void FillTarget(uint32_t colour, float alpha)
{
    // Clamped before the cast because converting an out-of-range float to an integer is undefined.
    // An alpha of 0.5 gives 127.5, which the cast cuts to 127, so the top byte becomes 0x7F.
    const float byte = std::clamp(alpha * kByteMax, 0.0f, kByteMax);
    const uint32_t vertexColour = (colour & kLayerBlendColourMask) | (static_cast<uint32_t>(byte) << kAlphaShift);
    Matrix saved[kMatricesSaved];
    Matrix identity;
    Matrix_BuildIdentity(&identity);
    // With all three matrices at identity the corner values reach clip space unchanged, whatever
    // view or room is set. Each matrix is saved before it is overwritten.
    for (int i = 0; i < kMatricesSaved; ++i)
    {
        Gfx_GetMatrix(i, &saved[i]);
        Gfx_SetMatrix(i, &identity);
    }
    RenderState_Push();
    // Without culling the strip is drawn whichever way its triangles wind.
    RenderState_Set(kRSCullMode, 0);
    // A white texture leaves the vertex colour as it is, so the fill can use the textured vertex
    // layout. Without one, the other branch queues coloured vertices and no texture.
    TextureSlot* white = Gfx_GetWhiteTextureSlot();
    if (white != nullptr && white->texture != nullptr)
    {
        auto* vertices = static_cast<TexturedVertex*>(
            VertexBatch_Reserve(kPrimitiveTriangleStrip, white->texture, kVertexStrideTextured, kFillVertices));
        // The null test sits in the loop condition: if no space was reserved, nothing is written
        // and the restoring below still runs.
        for (int i = 0; vertices != nullptr && i < kFillVertices; ++i)
            vertices[i] = TexturedVertex{kFillUV[i][0],      kFillUV[i][1],      vertexColour,
                                         kFillCorners[i][0], kFillCorners[i][1], kFillDepth};
    }
    else
    {
        auto* vertices = static_cast<ColouredVertex*>(
            VertexBatch_Reserve(kPrimitiveTriangleStrip, nullptr, kVertexStrideColoured, kFillVertices));
        for (int i = 0; vertices != nullptr && i < kFillVertices; ++i)
            vertices[i] = ColouredVertex{kFillCorners[i][0], kFillCorners[i][1], kFillDepth, vertexColour};
    }
    // The vertices are only queued up to here. The flush must come before the matrices and render
    // state are restored, or the fill would be drawn with the restored ones.
    VertexBatch_Flush();
    for (int i = 0; i < kMatricesSaved; ++i)
        Gfx_SetMatrix(i, &saved[i]);
    RenderState_Pop();
}
} // namespace

void LayerDraw_SetServices(const LayerDrawServices* services)
{
    // The table is copied, so the caller's struct need not outlive the call.
    s_services = services != nullptr ? *services : LayerDrawServices{};
}

const LayerDrawServices& LayerDraw_Services()
{
    // This refers to the live table, so a later LayerDraw_SetServices shows through a reference
    // that is still held.
    return s_services;
}

void BackgroundElement_Draw(const GfxRect& bounds, CLayerRecord* layer, BackgroundElement* element)
{
    if (element == nullptr || element->data == nullptr || element->data->visible == 0)
        return;
    const BackgroundLayerData& data = *element->data;
    CSprite* sprite = Sprite_Get(data.sprite);
    // A background without a valid sprite is a plain colour: it covers the whole target and
    // ignores the bounds, the layer offsets and the scales.
    if (sprite == nullptr)
    {
        FillTarget(data.colour, data.alpha);
        return;
    }
    float xScale = data.xScale;
    float yScale = data.yScale;
    const CRoomRecord* room = Room_Current();
    // Stretching replaces the stored scales with room size over sprite size: a room 1366 wide and
    // a sprite 683 wide give 2.0. The size tests prevent a division by zero; when a test fails or
    // there is no current room, the stored scales stay in use.
    if (data.stretch != 0 && room != nullptr && sprite->width > 0 && sprite->height > 0)
    {
        xScale = static_cast<float>(room->width) / static_cast<float>(sprite->width);
        yScale = static_cast<float>(room->height) / static_cast<float>(sprite->height);
    }
    // The background's top-left is at the layer offset whatever the origin.
    const int32_t xOrigin = sprite->xOrigin;
    const int32_t yOrigin = sprite->yOrigin;
    sprite->xOrigin = 0;
    sprite->yOrigin = 0;
    // The image index is cut to a whole frame (2.9 draws frame 2), and the bounds are turned from
    // edges into position and size.
    sprite->DrawTiled(static_cast<int32_t>(data.imageIndex), data.hTiled != 0, data.vTiled != 0, data.colour,
                      LayerX(layer), LayerY(layer), xScale, yScale, bounds.left, bounds.top, bounds.right - bounds.left,
                      bounds.bottom - bounds.top, data.alpha);
    // The origin belongs to the sprite, not to this background, so it must be put back before
    // anything else draws the same sprite.
    sprite->xOrigin = xOrigin;
    sprite->yOrigin = yOrigin;
}

// The bounds and the layer are not used: an instance is not culled here and gets no layer offset.
void InstanceElement_Draw(const GfxRect& /*bounds*/, CLayerRecord* /*layer*/, InstanceElement* element)
{
    CInstance* instance = element != nullptr ? element->instance : nullptr;
    if (instance == nullptr || (instance->instanceFlags & kInstanceDrawMask) != kInstanceFlagVisible)
        return;
    // An object with a Draw event takes over its drawing completely; the sprite is then not drawn
    // by this function.
    if (instance->objectDef != nullptr && instance->objectDef->HasEvent(kLayerDrawEventType, kLayerDrawEventNumber))
    {
        // The previous value is kept rather than assuming null, so that a draw nested inside
        // another instance's Draw event hands the outer instance back.
        CInstance* previous = g_InstanceBeingDrawn;
        g_InstanceBeingDrawn = instance;
        PerformEventSafe(instance, instance, kLayerDrawEventType, kLayerDrawEventNumber);
        g_InstanceBeingDrawn = previous;
        return;
    }
    CSprite* sprite = Sprite_Get(instance->spriteIndex);
    if (sprite == nullptr)
        return;
    if ((instance->instanceFlags & kInstanceFlagPlainDrawing) != 0)
        SpriteDrawSimple_Instance(sprite, instance);
    else
        SpriteDraw_Instance(sprite, instance);
}

void TileBatchElement_Draw(const GfxRect& bounds, CLayerRecord* layer, TileBatchElement* element)
{
    if (element == nullptr)
        return;
    for (TileBlock* block = element->blocks.first; block != nullptr; block = block->next)
    {
        // The clamp keeps the loop inside the block's fixed slot array whatever the stored count
        // is; a negative count gives no passes.
        const int32_t used = std::clamp(block->used, 0, kTileBlockSlots);
        for (int32_t i = 0; i < used; ++i)
        {
            const TileSlot& tile = block->slots[i];
            if (tile.visible == 0)
                continue;
            // Looked up for each slot, because tiles in one block may come from different
            // tilesets. A missing one skips that tile alone.
            CSprite* sprite = Sprite_Get(tile.tileset);
            if (sprite == nullptr || !RectOverlaps(bounds, tile.x, tile.y, static_cast<float>(tile.width) * tile.xScale,
                                                   static_cast<float>(tile.height) * tile.yScale))
                continue;
            // The source rectangle is passed unscaled, with the scales handed over separately,
            // while the overlap test above needs the scaled size.
            sprite->DrawPart(0, tile.colour, static_cast<float>(tile.sourceX), static_cast<float>(tile.sourceY),
                             static_cast<float>(tile.width), static_cast<float>(tile.height), tile.x + LayerX(layer),
                             tile.y + LayerY(layer), tile.xScale, tile.yScale, tile.alpha);
        }
    }
}

void SpriteElement_Draw(const GfxRect& /*bounds*/, CLayerRecord* layer, SpriteElement* element)
{
    if (element == nullptr)
        return;
    CSprite* sprite = Sprite_Get(element->sprite);
    if (sprite == nullptr)
        return;
    // Only the position takes the layer's offsets; scale, angle, colour and alpha are the
    // element's own.
    SpriteDraw(sprite, element->colour, element->imageIndex, element->x + LayerX(layer), element->y + LayerY(layer),
               element->xScale, element->yScale, element->angle, element->alpha);
}

void ParticleElement_Draw(const GfxRect& /*bounds*/, CLayerRecord* /*layer*/, ParticleElement* element)
{
    if (element != nullptr && s_services.drawParticleSystem != nullptr)
        s_services.drawParticleSystem(element->system);
}

// Follows the same steps as one slot of TileBatchElement_Draw, so a change to culling or placement
// in one usually belongs in the other too.
void TileElement_Draw(const GfxRect& bounds, CLayerRecord* layer, TileElement* element)
{
    if (element == nullptr || element->visible == 0)
        return;
    CSprite* sprite = Sprite_Get(element->tileset);
    if (sprite == nullptr ||
        !RectOverlaps(bounds, element->x, element->y, static_cast<float>(element->width) * element->xScale,
                      static_cast<float>(element->height) * element->yScale))
        return;
    sprite->DrawPart(0, element->colour, static_cast<float>(element->regionX), static_cast<float>(element->regionY),
                     static_cast<float>(element->width), static_cast<float>(element->height),
                     element->x + LayerX(layer), element->y + LayerY(layer), element->xScale, element->yScale,
                     element->alpha);
}

bool LayerElement_Draw(const GfxRect& bounds, CLayerRecord* layer, LayerElement* element)
{
    // A null element counts as handled, so the caller's walk goes on.
    if (element == nullptr)
        return true;
    switch (element->kind)
    {
    case kLayerElementBackground:
        BackgroundElement_Draw(bounds, layer, static_cast<BackgroundElement*>(element));
        break;
    case kLayerElementInstance:
    {
        auto* instanceElement = static_cast<InstanceElement*>(element);
        // Tested here as well as in InstanceElement_Draw because only this function can tell the
        // caller to stop. An element with a null instance does not stop the walk; it just draws
        // nothing.
        if (instanceElement->instance != nullptr &&
            (instanceElement->instance->instanceFlags & kInstanceFlagDeactivated) != 0)
            return false;
        InstanceElement_Draw(bounds, layer, instanceElement);
        break;
    }
    case kLayerElementTileBatch:
        TileBatchElement_Draw(bounds, layer, static_cast<TileBatchElement*>(element));
        break;
    case kLayerElementSprite:
        SpriteElement_Draw(bounds, layer, static_cast<SpriteElement*>(element));
        break;
    case kLayerElementTilemap:
    {
        auto* tilemap = static_cast<TilemapElement*>(element);
        // The tileset is checked first because this calls TilemapElement_Draw directly. The zeros
        // matter only without a layer; with one, the position comes from the layer and the
        // element.
        if (Background_IsValid(tilemap->tileset))
            TilemapElement_Draw(bounds, layer, tilemap, 0.0f, 0.0f, 0.0f);
        break;
    }
    case kLayerElementParticle:
        ParticleElement_Draw(bounds, layer, static_cast<ParticleElement*>(element));
        break;
    case kLayerElementTile:
        TileElement_Draw(bounds, layer, static_cast<TileElement*>(element));
        break;
    case kLayerElementSequence:
        if (s_services.drawSequenceElement != nullptr)
            s_services.drawSequenceElement(bounds, layer, static_cast<SequenceElement*>(element));
        break;
    default:
        break;
    }
    return true;
}
