// ROOM: room records with their pointer lists, placements, tiles and layers.
#include "tools/gamedata/GameDataRoomEncode.h"

namespace
{

// Builds the ROOM chunk body as one block of words in which a link from one part to another is a
// label reference, so a table can point at records written after it. The slot table comes first,
// then each present room's fixed record with its lists behind it. Reference and label must be
// spelled alike, so both sides build the name from room index, list name and item number. Problems
// are appended to a shared error list while encoding goes on, so one run can report several of
// them.
constexpr uint32_t kFlagEnableViews = 0x1;
constexpr uint32_t kFlagClearViewBackground = 0x2;
constexpr uint32_t kFlagKeepDisplayBuffer = 0x4;
// The record version shares the flags word with the bits above: version 3 with only views enabled
// gives 0x30001.
constexpr int32_t kVersionShift = 16;
// These words hold their place as zeros between the physics flag and gravity; without them the
// later fields would move up 16 bytes.
constexpr uint32_t kUnreadWords = 4;

// Room 2 with "inst.0" gives the internal prefix followed by ROOM.2.inst.0. The room index keeps
// equal list names of different rooms apart.
std::string Label(size_t room, const std::string& what)
{
    return std::string(kGameDataInternalLabel) + "ROOM." + std::to_string(room) + "." + what;
}

// Falls back on the slot number, so a nameless room in slot 3 is reported as ROOM room #3.
std::string Describe(const GameDataRoom& room, size_t index)
{
    return "ROOM room " + (room.name ? "\"" + *room.name + "\"" : "#" + std::to_string(index));
}

// {count, label refs to name.0 .. name.(count-1)}.
void PointerList(CGameDataBlock& block, size_t room, const std::string& name, size_t count, const std::string& context)
{
    // The label stands on the count word, so a reference to the list leads to its count. An empty
    // list is still labelled and written as a single 0, which gives the room record's reference a
    // target.
    block.Label(Label(room, name));
    block.U32(static_cast<uint32_t>(count));
    // Only references are written here. The caller must afterwards label items 0 to count - 1 by
    // the same naming, or a reference is left without a target.
    for (size_t i = 0; i < count; i++)
        block.LabelRef(Label(room, name + "." + std::to_string(i)), context);
}

// Each background takes ten words (40 bytes) under the label its list entry refers to. Flags fill
// a whole word, and invisible slots are written too, so that positions in the list stay as
// described.
void Backgrounds(CGameDataBlock& block, const GameDataRoom& room, size_t index, const std::string& context)
{
    PointerList(block, index, "bg", room.backgrounds.size(), context);
    for (size_t i = 0; i < room.backgrounds.size(); i++)
    {
        const GameDataRoomBackground& bg = room.backgrounds[i];
        block.Label(Label(index, "bg." + std::to_string(i)));
        block.U32(bg.visible ? 1 : 0);
        block.U32(bg.foreground ? 1 : 0);
        block.I32(bg.index);
        block.I32(bg.x);
        block.I32(bg.y);
        block.U32(bg.tileH ? 1 : 0);
        block.U32(bg.tileV ? 1 : 0);
        block.I32(bg.speedH);
        block.I32(bg.speedV);
        block.U32(bg.stretch ? 1 : 0);
    }
}

void Views(CGameDataBlock& block, const GameDataRoom& room, size_t index, const std::string& context)
{
    PointerList(block, index, "view", room.views.size(), context);
    for (size_t i = 0; i < room.views.size(); i++)
    {
        const GameDataRoomView& view = room.views[i];
        block.Label(Label(index, "view." + std::to_string(i)));
        // The order of this list is the file layout: fourteen words, 56 bytes per view. Moving a
        // name here moves the field in the record.
        for (int32_t word :
             {int32_t(view.visible ? 1 : 0), view.x, view.y, view.width, view.height, view.portX, view.portY,
              view.portWidth, view.portHeight, view.borderH, view.borderV, view.speedH, view.speedV, view.follow})
            block.I32(word);
    }
}

void Instances(CGameDataBlock& block, const GameDataRoom& room, size_t index, const GameDataCodeTable& table,
               const std::string& context, std::vector<std::string>& errors)
{
    PointerList(block, index, "inst", room.instances.size(), context);
    for (size_t i = 0; i < room.instances.size(); i++)
    {
        const GameDataRoomInstance& inst = room.instances[i];
        // Names the instance by its id rather than its list position, since the id is also what
        // layers use to list it.
        const std::string who = context + " instance " + std::to_string(inst.id);
        block.Label(Label(index, "inst." + std::to_string(i)));
        block.I32(inst.x);
        block.I32(inst.y);
        block.I32(inst.object);
        block.I32(inst.id);
        // Code is stored as the number the table resolves it to. An instance has two such fields,
        // this one and the last word of its twelve, so the text passed along tells which of them
        // an error concerns.
        block.I32(GameDataCodeTable_Resolve(table, inst.creationCode, true, who + " creation code", errors));
        block.F32(inst.xScale);
        block.F32(inst.yScale);
        block.F32(inst.imageSpeed);
        block.I32(inst.imageIndex);
        block.U32(inst.colour);
        block.F32(inst.rotation);
        block.I32(GameDataCodeTable_Resolve(table, inst.preCreateCode, true, who + " pre-create code", errors));
    }
}

void Tiles(CGameDataBlock& block, const GameDataRoom& room, size_t index, const std::string& context)
{
    PointerList(block, index, "tile", room.tiles.size(), context);
    for (size_t i = 0; i < room.tiles.size(); i++)
    {
        const GameDataRoomTile& tile = room.tiles[i];
        block.Label(Label(index, "tile." + std::to_string(i)));
        // Nine integer words come first. The scales stay outside the loop because they need F32 to
        // keep a fraction such as 1.5; with the colour the record has twelve words, 48 bytes.
        for (int32_t word : {tile.x, tile.y, tile.background, tile.sourceX, tile.sourceY, tile.width, tile.height,
                             tile.depth, tile.id})
            block.I32(word);
        block.F32(tile.xScale);
        block.F32(tile.yScale);
        block.U32(tile.colour);
    }
}

// Writes three offset words and then the lists that are present, in the same order. An absent list
// gives offset 0, while a present but empty one gives a reference to a count of 0, so the two stay
// distinct in the data. The presence tests for references and for lists must agree, or a reference
// loses its label.
void LayerAssets(CGameDataBlock& block, const GameDataRoomLayer& layer, const std::string& at,
                 const std::string& context)
{
    const std::string tiles = at + ".tiles";
    const std::string sprites = at + ".sprites";
    const std::string sequences = at + ".sequences";
    layer.tiles ? block.LabelRef(tiles, context) : block.U32(0);
    layer.sprites ? block.LabelRef(sprites, context) : block.U32(0);
    layer.sequences ? block.LabelRef(sequences, context) : block.U32(0);
    if (layer.tiles)
    {
        block.Label(tiles);
        block.U32(static_cast<uint32_t>(layer.tiles->size()));
        // All references precede the tile records, so the offset of tile i is word 1 + i from the
        // list's label.
        for (size_t i = 0; i < layer.tiles->size(); i++)
            block.LabelRef(tiles + "." + std::to_string(i), context);
        for (size_t i = 0; i < layer.tiles->size(); i++)
        {
            const GameDataLayerTile& tile = (*layer.tiles)[i];
            block.Label(tiles + "." + std::to_string(i));
            for (int32_t word : {tile.x, tile.y, tile.tileset, tile.regionX, tile.regionY, tile.width, tile.height,
                                 tile.depth, tile.id})
                block.I32(word);
            block.F32(tile.xScale);
            block.F32(tile.yScale);
            block.U32(tile.blend);
        }
    }
    // Sprites and sequences share one record form of eleven words, so one loop serves both. The
    // pairs hold pointers to the layer's fields: *list is the field that may be absent, **list the
    // list inside it.
    for (const auto& [label, list] : {std::pair{sprites, &layer.sprites}, std::pair{sequences, &layer.sequences}})
    {
        if (!*list)
            continue;
        block.Label(label);
        block.U32(static_cast<uint32_t>((*list)->size()));
        for (size_t i = 0; i < (*list)->size(); i++)
            block.LabelRef(label + "." + std::to_string(i), context);
        for (size_t i = 0; i < (*list)->size(); i++)
        {
            const GameDataLayerAsset& asset = (**list)[i];
            block.Label(label + "." + std::to_string(i));
            block.String(asset.name, context);
            block.I32(asset.asset);
            block.I32(asset.x);
            block.I32(asset.y);
            block.F32(asset.xScale);
            block.F32(asset.yScale);
            block.U32(asset.blend);
            block.F32(asset.animationSpeed);
            block.I32(asset.speedType);
            block.F32(asset.frame);
            block.F32(asset.rotation);
        }
    }
}

// The content follows the effect properties directly, with no offset or length before it, so a
// reader depends on the layer's type word to know its form. Only the asset case needs `at`, as the
// stem for the labels of its lists.
void LayerContent(CGameDataBlock& block, const GameDataRoomLayer& layer, const std::string& at,
                  const std::string& context, std::vector<std::string>& errors)
{
    switch (layer.type)
    {
    case kGameDataLayerBackground:
    {
        const GameDataLayerBackground& bg = layer.background;
        block.U32(bg.visible ? 1 : 0);
        block.U32(bg.foreground ? 1 : 0);
        block.I32(bg.sprite);
        block.U32(bg.tileH ? 1 : 0);
        block.U32(bg.tileV ? 1 : 0);
        block.U32(bg.stretch ? 1 : 0);
        block.U32(bg.blend);
        block.F32(bg.firstFrame);
        block.F32(bg.animationSpeed);
        block.I32(bg.speedType);
        break;
    }
    case kGameDataLayerInstances:
        block.U32(static_cast<uint32_t>(layer.instances.size()));
        for (int32_t id : layer.instances)
            block.I32(id);
        break;
    case kGameDataLayerAssets:
        LayerAssets(block, layer, at, context);
        break;
    case kGameDataLayerTilemap:
        // Cells are written without a count, so width and height have to account for them: 4 x 3
        // needs 12 cells. A negative side counts as 0, because converting it to size_t would give
        // a huge number. With a negative tileset the sizes are not compared, and the cells are
        // still written as given.
        if (layer.tileset >= 0 && layer.cells.size() != size_t(layer.tilemapWidth < 0 ? 0 : layer.tilemapWidth) *
                                                            size_t(layer.tilemapHeight < 0 ? 0 : layer.tilemapHeight))
            errors.push_back(context + ": tilemap cell count is not width x height");
        block.I32(layer.tileset);
        block.I32(layer.tilemapWidth);
        block.I32(layer.tilemapHeight);
        for (uint32_t cell : layer.cells)
            block.U32(cell);
        break;
    // Another type number gets the common layer fields and no content, without an error.
    default:
        break;
    }
}

// Up to and including the property count a layer takes twelve words, 48 bytes. Each effect
// property adds three words, so with two properties the content starts at byte 72.
void Layers(CGameDataBlock& block, const GameDataRoom& room, size_t index, const std::string& context,
            std::vector<std::string>& errors)
{
    PointerList(block, index, "layer", room.layers.size(), context);
    for (size_t i = 0; i < room.layers.size(); i++)
    {
        const GameDataRoomLayer& layer = room.layers[i];
        // Serves both as the layer's own label and as the stem for its asset lists, which keeps
        // those unique across rooms and layers.
        const std::string at = Label(index, "layer." + std::to_string(i));
        const std::string who = context + " layer " + std::to_string(layer.id);
        block.Label(at);
        block.String(layer.name, who);
        block.I32(layer.id);
        block.I32(layer.type);
        block.I32(layer.depth);
        block.F32(layer.xOffset);
        block.F32(layer.yOffset);
        block.F32(layer.speedH);
        block.F32(layer.speedV);
        block.U32(layer.visible ? 1 : 0);
        block.U32(layer.effectEnabled ? 1 : 0);
        block.String(layer.effectType, who);
        block.U32(static_cast<uint32_t>(layer.properties.size()));
        for (const GameDataLayerEffectProperty& property : layer.properties)
        {
            block.I32(property.type);
            block.String(property.name, who);
            block.String(property.value, who);
        }
        LayerContent(block, layer, at, who, errors);
    }
}

// Unlike the other lists this one holds plain numbers instead of references: three sequences take
// four words, the count and the numbers.
void Sequences(CGameDataBlock& block, const GameDataRoom& room, size_t index)
{
    block.Label(Label(index, "seq"));
    block.U32(static_cast<uint32_t>(room.sequences.size()));
    for (int32_t sequence : room.sequences)
        block.I32(sequence);
}

void Record(CGameDataBlock& block, const GameDataRoom& room, size_t index, const GameDataCodeTable& table,
            std::vector<std::string>& errors)
{
    const std::string context = Describe(room, index);
    // Eight of either kind pass and nine are reported; the lists are written in full all the same.
    if (room.backgrounds.size() > kGameDataRoomSlotLimit || room.views.size() > kGameDataRoomSlotLimit)
        errors.push_back(context + ": more than 8 backgrounds or views");
    uint32_t flags = (room.enableViews ? kFlagEnableViews : 0) |
                     (room.clearViewBackground ? kFlagClearViewBackground : 0) |
                     (room.keepDisplayBuffer ? kFlagKeepDisplayBuffer : 0);
    // The cast comes before the shift so that the version is shifted as an unsigned value.
    flags |= static_cast<uint32_t>(room.recordVersion) << kVersionShift;
    block.Label(Label(index, "record"));
    block.String(room.name, context);
    block.String(room.caption, context);
    block.I32(room.width);
    block.I32(room.height);
    block.I32(room.speed);
    block.U32(room.persistent ? 1 : 0);
    block.U32(room.colour);
    block.U32(room.showColour ? 1 : 0);
    block.I32(GameDataCodeTable_Resolve(table, room.creationCode, true, context + " creation code", errors));
    block.U32(flags);
    block.LabelRef(Label(index, "bg"), context);
    block.LabelRef(Label(index, "view"), context);
    block.LabelRef(Label(index, "inst"), context);
    block.LabelRef(Label(index, "tile"), context);
    block.U32(room.physicsWorld ? 1 : 0);
    block.Zeros(kUnreadWords * 4);
    block.F32(room.gravityX);
    block.F32(room.gravityY);
    block.F32(room.pixelsToMetres);
    // These two conditions decide both the offset word and whether the list is written below, so
    // each reference gets its label. Version 2 has a layer list, possibly empty, and 0 for
    // sequences; version 1 has 0 for both.
    const bool layers = room.recordVersion >= kGameDataRoomVersionLayers;
    const bool sequences = room.recordVersion >= kGameDataRoomVersionSequences;
    layers ? block.LabelRef(Label(index, "layer"), context) : block.U32(0);
    sequences ? block.LabelRef(Label(index, "seq"), context) : block.U32(0);
    // Layers of an older record version are not written, so the description is reported instead of
    // losing them silently.
    if (!layers && !room.layers.empty())
        errors.push_back(context + ": layers need record version 2 or more");
    if (!sequences && !room.sequences.empty())
        errors.push_back(context + ": sequences need record version 3 or more");

    // The fixed record of 24 words, 96 bytes, is complete here. The lists must come after it,
    // since anything written in between would shift its fields.
    Backgrounds(block, room, index, context);
    Views(block, room, index, context);
    Instances(block, room, index, table, context, errors);
    Tiles(block, room, index, context);
    if (layers)
        Layers(block, room, index, context, errors);
    if (sequences)
        Sequences(block, room, index);
}

} // namespace

// Takes two passes so that the offset table stays contiguous ahead of the records. With three
// slots and the middle one empty it reads {3, offset, 0, offset}, 16 bytes.
CGameDataBlock GameDataEncode_Rooms(const GameDataRooms& rooms, const GameDataCodeTable& table,
                                    std::vector<std::string>& errors)
{
    CGameDataBlock block;
    block.U32(static_cast<uint32_t>(rooms.size()));
    for (size_t i = 0; i < rooms.size(); i++)
    {
        if (rooms[i])
            block.LabelRef(Label(i, "record"), "ROOM");
        else
            block.U32(0);
    }
    for (size_t i = 0; i < rooms.size(); i++)
    {
        // Passes the slot index, not a count of present rooms, because the table's references were
        // named by slot.
        if (rooms[i])
            Record(block, *rooms[i], i, table, errors);
    }
    return block;
}
