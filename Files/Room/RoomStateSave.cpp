// Writing a room's saved state: the settings, the eight backgrounds and
// views, the live tiles, the layers with their background, tilemap, sprite
// and tile elements, and both instance lists. Instance elements, legacy tile
// batches, particle systems and sequences are not written.
#include "Files/Room/Room.h"
#include "Files/Room/RoomStateIO.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Instance.h"
#include "Files/Code/RuntimeError.h"

#include <cmath>
#include <initializer_list>
#include <limits>

namespace
{

// Flattens a room into a buffer as an untagged run of words and texts, so that its position alone
// tells the loader what a value is. SaveState sets the order and hands each part to a small
// writer; SaveLayer does the same for one layer, with the kSavedKinds table driving its elements.
// Tiles, layers, elements and instances are each preceded by a count, which must match the entries
// that follow. A field added or moved here needs the same change in the matching loader.
constexpr int32_t kNoScript = -1;

// A view rectangle value truncated toward zero; values outside the 32-bit
// range stop at its ends and NaN gives 0.
int32_t Truncated(float value)
{
    // NaN has to be caught before the clamp: fmax returns its other operand for a NaN, so the
    // result would be kMin instead of 0.
    if (std::isnan(value))
        return 0;
    constexpr double kMin = static_cast<double>(std::numeric_limits<int32_t>::min());
    constexpr double kMax = static_cast<double>(std::numeric_limits<int32_t>::max());
    // The clamp runs in double because a float cannot hold 2147483647 and would round it up out of
    // range for the cast. For example, -12.9 gives -12 and 3e9 gives 2147483647.
    const double clamped = std::fmin(std::fmax(static_cast<double>(value), kMin), kMax);
    return static_cast<int32_t>(clamped);
}

// A layer script: its number as an integer; -1 for a method or anything else
// that is not a number.
int32_t ScriptIndex(const RValue* value)
{
    double number = 0.0;
    // RValue_NumberOf serves only as the test here; the number it stores is dropped and the result
    // comes from RValue_ToInt32.
    return RValue_NumberOf(value, &number) ? RValue_ToInt32(value) : kNoScript;
}

void WriteBackground(IBuffer* b, const RoomBackground& g)
{
    RoomState_WriteFlag(b, g.visible != 0);
    RoomState_WriteFlag(b, g.foreground != 0);
    RoomState_WriteS32(b, g.backgroundIndex);
    RoomState_WriteF32(b, g.x);
    RoomState_WriteF32(b, g.y);
    RoomState_WriteFlag(b, g.tileH != 0);
    RoomState_WriteFlag(b, g.tileV != 0);
    RoomState_WriteF32(b, g.speedH);
    RoomState_WriteF32(b, g.speedV);
    RoomState_WriteF32(b, g.xScale);
    RoomState_WriteF32(b, g.yScale);
    RoomState_WriteS32(b, g.blend);
    RoomState_WriteF32(b, g.alpha);
}

void WriteView(IBuffer* b, const RoomView& v)
{
    RoomState_WriteFlag(b, v.visible != 0);
    // The rectangle is kept as whole numbers, so a viewX of 10.75 is written as 10 and loads as
    // 10.0.
    for (float field : {v.viewX, v.viewY, v.viewWidth, v.viewHeight})
        RoomState_WriteS32(b, Truncated(field));
    for (int32_t field : {v.portX, v.portY, v.portWidth, v.portHeight})
        RoomState_WriteS32(b, field);
    RoomState_WriteF32(b, v.angle);
    for (int32_t field : {v.borderH, v.borderV, v.speedH, v.speedV, v.followedObject, v.surface, v.cameraId})
        RoomState_WriteS32(b, field);
}

// Writes 14 words, the size the loader states as kTileBytes and passes to its count check. A new
// field changes that constant as well as ReadTile.
void WriteTile(IBuffer* b, const RoomTile& t)
{
    RoomState_WriteF32(b, t.x);
    RoomState_WriteF32(b, t.y);
    for (int32_t field : {t.backgroundIndex, t.sourceX, t.sourceY, t.width, t.height})
        RoomState_WriteS32(b, field);
    RoomState_WriteF32(b, t.depth);
    RoomState_WriteS32(b, t.id);
    RoomState_WriteF32(b, t.xScale);
    RoomState_WriteF32(b, t.yScale);
    RoomState_WriteS32(b, t.blend);
    RoomState_WriteF32(b, t.alpha);
    RoomState_WriteFlag(b, t.visible != 0);
}

// ---- Layer elements -----------------------------------------------------------

bool IsSaved(const LayerElement* e, int32_t kind)
{
    // The kind is compared first because the cast below is valid only for an element that really
    // is a background.
    if (e->kind != kind)
        return false;
    // A background element without its settings has nothing to save.
    return kind != kLayerElementBackground || static_cast<const BackgroundElement*>(e)->data != nullptr;
}

// Uses the same IsSaved test as the writing loop in SaveLayer, which keeps the count equal to the
// records written. Three background elements, one of them without data, count as 2.
int32_t CountOf(const CLayerRecord* layer, int32_t kind)
{
    int32_t count = 0;
    for (const LayerElement* e = layer->elements.first; e != nullptr; e = e->next)
        count += IsSaved(e, kind) ? 1 : 0;
    return count;
}

void WriteBackgroundElement(IBuffer* b, const LayerElement* e)
{
    // The data pointer is followed without a test because IsSaved has already left out background
    // elements that lack it.
    const BackgroundLayerData& d = *static_cast<const BackgroundElement*>(e)->data;
    RoomState_WriteFlag(b, d.visible != 0);
    RoomState_WriteFlag(b, d.foreground != 0);
    RoomState_WriteS32(b, d.sprite);
    RoomState_WriteFlag(b, d.hTiled != 0);
    RoomState_WriteFlag(b, d.vTiled != 0);
    RoomState_WriteF32(b, d.xScale);
    RoomState_WriteF32(b, d.yScale);
    RoomState_WriteFlag(b, d.stretch != 0);
    RoomState_WriteS32(b, static_cast<int32_t>(d.colour));
    RoomState_WriteF32(b, d.alpha);
    RoomState_WriteF32(b, d.imageIndex);
    RoomState_WriteF32(b, d.imageSpeed);
    RoomState_WriteS32(b, d.speedType);
}

void WriteTilemapElement(IBuffer* b, const LayerElement* e)
{
    const TilemapElement& t = *static_cast<const TilemapElement*>(e);
    RoomState_WriteS32(b, t.tileset);
    RoomState_WriteText(b, t.name);
    RoomState_WriteF32(b, t.x);
    RoomState_WriteF32(b, t.y);
    RoomState_WriteS32(b, t.width);
    RoomState_WriteS32(b, t.height);
    RoomState_WriteF32(b, t.frame);
    // The product is taken in 64 bits, since 70000 by 70000 cells would overflow an int32_t. A
    // zero or negative side gives no cells at all, even when both sides are negative.
    const int64_t cells = t.width > 0 && t.height > 0 ? int64_t{t.width} * t.height : 0;
    // A tilemap without a cell array still writes a zero for each cell, so that the data agrees
    // with the width and height already written: a 3 by 2 map gives six zeros.
    for (int64_t i = 0; i < cells; ++i)
        RoomState_WriteU32(b, t.cells != nullptr ? t.cells[i] : 0u);
    RoomState_WriteU32(b, t.tileMask);
}

void WriteSpriteElement(IBuffer* b, const LayerElement* e)
{
    const SpriteElement& s = *static_cast<const SpriteElement*>(e);
    RoomState_WriteS32(b, s.sprite);
    RoomState_WriteF32(b, s.imageSpeed);
    RoomState_WriteS32(b, s.speedType);
    RoomState_WriteF32(b, s.xScale);
    RoomState_WriteF32(b, s.yScale);
    RoomState_WriteF32(b, s.angle);
    RoomState_WriteU32(b, s.colour);
    RoomState_WriteF32(b, s.alpha);
    RoomState_WriteF32(b, s.x);
    RoomState_WriteF32(b, s.y);
}

void WriteTileElement(IBuffer* b, const LayerElement* e)
{
    const TileElement& t = *static_cast<const TileElement*>(e);
    RoomState_WriteFlag(b, t.visible != 0);
    RoomState_WriteS32(b, t.tileset);
    RoomState_WriteF32(b, t.x);
    RoomState_WriteF32(b, t.y);
    RoomState_WriteS32(b, t.width);
    RoomState_WriteS32(b, t.height);
    RoomState_WriteF32(b, t.xScale);
    RoomState_WriteF32(b, t.yScale);
    RoomState_WriteF32(b, t.angle);
    RoomState_WriteU32(b, t.colour);
    RoomState_WriteF32(b, t.alpha);
    RoomState_WriteS32(b, t.regionX);
    RoomState_WriteS32(b, t.regionY);
}

// The saved element kinds in record order, each with its writer.
struct SavedKind
{
    int32_t kind;
    void (*write)(IBuffer* buffer, const LayerElement* element);
};
// The order of the rows is part of the record format. Each row adds one count to every layer, and
// the four counts are included in the loader's kLayerMinBytes, so a new row changes that constant
// too.
constexpr SavedKind kSavedKinds[] = {
    {kLayerElementBackground, WriteBackgroundElement},
    {kLayerElementTilemap, WriteTilemapElement},
    {kLayerElementSprite, WriteSpriteElement},
    {kLayerElementTile, WriteTileElement},
};

void WriteInstances(IBuffer* b, CInstance* first, int32_t count)
{
    RoomState_WriteS32(b, count);
    for (CInstance* i = first; i != nullptr; i = i->roomNext)
        i->SaveState(b);
}

// Walks the same roomNext chain that WriteInstances follows, so the count written is the number of
// instances saved.
int32_t ListLength(const CInstance* first)
{
    int32_t count = 0;
    for (const CInstance* i = first; i != nullptr; i = i->roomNext)
        ++count;
    return count;
}

} // namespace

void CRoomRecord::SaveLayer(CLayerRecord* layer, IBuffer* buffer)
{
    if (layer == nullptr || buffer == nullptr)
        return;
    RoomState_WriteS32(buffer, layer->id);
    RoomState_WriteText(buffer, layer->name);
    RoomState_WriteS32(buffer, layer->depth);
    for (float field : {layer->xOffset, layer->yOffset, layer->hSpeed, layer->vSpeed})
        RoomState_WriteF32(buffer, field);
    RoomState_WriteFlag(buffer, layer->visible != 0);
    RoomState_WriteFlag(buffer, layer->managed != 0);
    // The scripts and the effect may hold values that are not numbers; each still takes exactly
    // one word, with -1 standing for none.
    RoomState_WriteS32(buffer, ScriptIndex(&layer->beginScript));
    RoomState_WriteS32(buffer, ScriptIndex(&layer->endScript));
    RoomState_WriteS32(buffer, ScriptIndex(&layer->effect));
    RoomState_WriteS32(buffer, layer->shader);
    // Each kind gets its own pass over the chain, so elements are grouped by kind and keep their
    // chain order only within it. A chain of sprite, background, sprite is written as one
    // background, no tilemaps, two sprites and no tiles.
    for (const SavedKind& saved : kSavedKinds)
    {
        RoomState_WriteS32(buffer, CountOf(layer, saved.kind));
        for (const LayerElement* e = layer->elements.first; e != nullptr; e = e->next)
        {
            if (IsSaved(e, saved.kind))
                saved.write(buffer, e);
        }
    }
}

bool CRoomRecord::SaveState(IBuffer* buffer)
{
    // The test stands before the first write, so a refused save adds nothing to the buffer.
    if (physics != 0)
    {
        // Raises (and ends the save); while errors are suppressed it returns.
        RaiseRuntimeError("%s", kRoomErrorSavePhysics);
        return false;
    }
    RoomState_WriteText(buffer, caption);
    for (int32_t field : {width, height, speed})
        RoomState_WriteS32(buffer, field);
    RoomState_WriteFlag(buffer, persistent != 0);
    RoomState_WriteU32(buffer, colour);
    RoomState_WriteFlag(buffer, showColour != 0);
    RoomState_WriteText(buffer, creationCodeText);
    for (const RoomBackground* background : backgrounds)
        WriteBackground(buffer, *background);
    RoomState_WriteFlag(buffer, enableViews != 0);
    for (const RoomView* view : views)
        WriteView(buffer, *view);

    RoomState_WriteS32(buffer, tileCount);
    for (int32_t i = 0; i < tileCount; ++i)
        WriteTile(buffer, tiles[i]);
    // The stored count is written but the chain is what gets walked, so layers.count must equal
    // the number of linked layers or the loader would misread what follows.
    RoomState_WriteS32(buffer, layers.count);
    for (CLayerRecord* layer = layers.first; layer != nullptr; layer = layer->next)
        SaveLayer(layer, buffer);
    // Both lists are written as they stand, active first. The flags are not consulted here; the
    // loader sorts the instances by them afterwards.
    WriteInstances(buffer, activeFirst, ListLength(activeFirst));
    WriteInstances(buffer, deactivatedFirst, ListLength(deactivatedFirst));
    return true;
}
