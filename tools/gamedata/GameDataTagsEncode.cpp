// TAGS: {version, N, N name offsets, M, M record offsets}, then the records.
#include "tools/gamedata/GameDataTagsEncode.h"

namespace
{

// Writes the tag names and, behind a table of label references, one record per tagged asset. A
// record repeats its tags as strings of its own instead of indexes into the name list, and nothing
// here checks that they occur in that list.
const std::string kLabelPrefix = std::string(kGameDataInternalLabel) + "TAGS.";

std::string RecordLabel(size_t index)
{
    return kLabelPrefix + "record." + std::to_string(index);
}

} // namespace

// Type 1 with index 5 gives 0x01000005. The masks keep 8 bits of type and 24 of index, so an index
// of -1 becomes 0xFFFFFF without touching the type byte.
uint32_t GameDataTags_AssetKey(int32_t type, int32_t index)
{
    return ((uint32_t(type) & 0xFFu) << 24) | (uint32_t(index) & 0xFFFFFFu);
}

CGameDataBlock GameDataEncode_Tags(const GameDataTags& tags)
{
    CGameDataBlock block;
    block.U32(tags.version);
    block.U32(static_cast<uint32_t>(tags.names.size()));
    for (size_t i = 0; i < tags.names.size(); i++)
        block.String(tags.names[i], "TAGS name " + std::to_string(i));
    block.U32(static_cast<uint32_t>(tags.assets.size()));
    for (size_t i = 0; i < tags.assets.size(); i++)
        block.LabelRef(RecordLabel(i), "TAGS");
    for (size_t i = 0; i < tags.assets.size(); i++)
    {
        const GameDataAssetTags& asset = tags.assets[i];
        block.Label(RecordLabel(i));
        block.U32(GameDataTags_AssetKey(asset.type, asset.index));
        block.U32(static_cast<uint32_t>(asset.tags.size()));
        for (size_t t = 0; t < asset.tags.size(); t++)
            block.String(asset.tags[t], "TAGS record " + std::to_string(i));
    }
    return block;
}
