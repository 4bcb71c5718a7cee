// BGND: {count, record offsets (0 for an empty slot)}, then each record with
// its tileset block and tile ids right after it.
#include "tools/gamedata/GameDataBackgroundEncode.h"

namespace
{

// Labels are shared by the whole file, so the chunk name in the prefix keeps these records apart
// from those of other chunks.
const std::string kLabelPrefix = std::string(kGameDataInternalLabel) + "BGND.";

std::string RecordLabel(size_t index)
{
    return kLabelPrefix + "record." + std::to_string(index);
}

void EncodeTileset(CGameDataBlock& block, const GameDataTileset& tileset, const std::string& context,
                   std::vector<std::string>& errors)
{
    // Negative counts are tested first because the casts below would hide them: -1 times -1 wraps
    // to 1 and would accept a single tile id. Mistakes are only collected; the block is still
    // written in full.
    if (tileset.tileCount < 0 || tileset.framesPerTile < 0)
        errors.push_back(context + ": the tile count and frames per tile must not be negative");
    else if (tileset.tileIds.size() != size_t(tileset.tileCount) * size_t(tileset.framesPerTile))
        errors.push_back(context + ": " + std::to_string(tileset.tileIds.size()) + " tile ids, but tile count x " +
                         "frames per tile is " +
                         std::to_string(int64_t(tileset.tileCount) * int64_t(tileset.framesPerTile)));
    block.I32(tileset.tileWidth);
    block.I32(tileset.tileHeight);
    block.I32(tileset.borderX);
    block.I32(tileset.borderY);
    block.I32(tileset.columns);
    block.I32(tileset.framesPerTile);
    block.I32(tileset.tileCount);
    block.U32(tileset.reserved);
    block.U64(static_cast<uint64_t>(tileset.frameTime));
    for (int32_t id : tileset.tileIds)
        block.I32(id);
}

// The fixed part is six words, 24 bytes; a tileset adds 40 more before its tile ids, 64 in all.
void EncodeRecord(CGameDataBlock& block, const GameDataBackground& background, size_t index,
                  std::vector<std::string>& errors)
{
    const std::string context = "BGND record " + std::to_string(index);
    block.Label(RecordLabel(index));
    block.String(background.name, context);
    block.U32(background.transparent ? 1 : 0);
    block.U32(background.smooth ? 1 : 0);
    block.U32(background.preload ? 1 : 0);
    if (background.entry.empty())
        block.U32(0);
    else
        block.EntryRef(background.entry, context);
    const uint32_t version = background.tileset ? kGameDataBackgroundTilesetVersion : kGameDataBackgroundNoTileset;
    // A version given in the description wins over the default, but whether the tileset block
    // follows depends only on `tileset`.
    block.U32(background.tilesetVersion.value_or(version));
    if (background.tileset)
        EncodeTileset(block, *background.tileset, context, errors);
}

} // namespace

// The offset table comes before the records it points to, which works because label references are
// filled in after layout. Three slots with the middle one empty give the words 3, reference, 0,
// reference, so record 0 starts at byte 16 of the block. Labels use the slot index, so an empty
// slot does not shift later ones.
CGameDataBlock GameDataEncode_Backgrounds(const GameDataBackgrounds& backgrounds, std::vector<std::string>& errors)
{
    CGameDataBlock block;
    block.U32(static_cast<uint32_t>(backgrounds.size()));
    for (size_t i = 0; i < backgrounds.size(); i++)
    {
        if (backgrounds[i])
            block.LabelRef(RecordLabel(i), "BGND");
        else
            block.U32(0);
    }
    for (size_t i = 0; i < backgrounds.size(); i++)
        if (backgrounds[i])
            EncodeRecord(block, *backgrounds[i], i, errors);
    return block;
}
