// PATH: {count, record offsets (0 for an empty slot)}, then each record with
// its points right after it.
#include "tools/gamedata/GameDataPathEncode.h"

namespace
{

// Shared by the table and the records, so that both build the same label for a slot.
const std::string kLabelPrefix = std::string(kGameDataInternalLabel) + "PATH.";

std::string RecordLabel(size_t index)
{
    return kLabelPrefix + "record." + std::to_string(index);
}

// The head takes 20 bytes and each point 12, so a record with two points is 44 bytes long. The
// points have no offset and must follow their count directly.
void EncodeRecord(CGameDataBlock& block, const GameDataPath& path, size_t index)
{
    block.Label(RecordLabel(index));
    block.String(path.name, "PATH record " + std::to_string(index));
    block.I32(path.kind);
    block.U32(path.closed ? 1 : 0);
    block.I32(path.precision);
    block.U32(static_cast<uint32_t>(path.points.size()));
    for (const GameDataPathPoint& point : path.points)
    {
        block.F32(point.x);
        block.F32(point.y);
        block.F32(point.speed);
    }
}

} // namespace

CGameDataBlock GameDataEncode_Paths(const GameDataPaths& paths)
{
    CGameDataBlock block;
    block.U32(static_cast<uint32_t>(paths.size()));
    for (size_t i = 0; i < paths.size(); i++)
    {
        if (paths[i])
            block.LabelRef(RecordLabel(i), "PATH");
        else
            block.U32(0);
    }
    // Empty slots were given a 0 offset above and get no record, but the index still counts them,
    // so labels match the slot numbers.
    for (size_t i = 0; i < paths.size(); i++)
        if (paths[i])
            EncodeRecord(block, *paths[i], i);
    return block;
}
