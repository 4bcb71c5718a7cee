// ACRV: {word0, count, record offsets (0 for an empty slot)}, then the curve
// records; each channel's points follow its head.
#include "tools/gamedata/GameDataCurveEncode.h"

namespace
{

// Writes curve records either as a chunk of their own, reached through a table of label
// references, or straight into a caller's block. Both forms hand their channels to EncodeChannels,
// so the channel layout is defined once. The chunk form makes two passes over the same indexes,
// and RecordLabel ties each table reference to its record.
const std::string kLabelPrefix = std::string(kGameDataInternalLabel) + "ACRV.";

std::string RecordLabel(size_t index)
{
    return kLabelPrefix + "record." + std::to_string(index);
}

void EncodeChannels(CGameDataBlock& block, const std::vector<GameDataCurveChannel>& channels,
                    const std::string& context)
{
    // A channel takes 16 bytes plus 24 for each point, so one with 3 points takes 88.
    block.U32(static_cast<uint32_t>(channels.size()));
    for (const GameDataCurveChannel& channel : channels)
    {
        block.String(channel.name, context);
        block.I32(channel.type);
        block.I32(channel.iterations);
        block.U32(static_cast<uint32_t>(channel.points.size()));
        for (const GameDataCurvePoint& point : channel.points)
        {
            block.F32(point.posx);
            block.F32(point.value);
            block.F32(point.handleInX);
            block.F32(point.handleInY);
            block.F32(point.handleOutX);
            block.F32(point.handleOutY);
        }
    }
}

} // namespace

void GameDataEncode_EmbeddedCurve(CGameDataBlock& block, const GameDataEmbeddedCurve& curve, const std::string& context)
{
    // There is no name here, which makes this head one word shorter than that of a chunk record.
    block.U32(curve.unreadWord);
    EncodeChannels(block, curve.channels, context);
}

CGameDataBlock GameDataEncode_Curves(const GameDataCurves& curves)
{
    CGameDataBlock block;
    block.U32(curves.word0);
    block.U32(static_cast<uint32_t>(curves.curves.size()));
    for (size_t i = 0; i < curves.curves.size(); i++)
    {
        // An empty slot keeps its place in the table, so later curves keep their index.
        if (curves.curves[i])
            block.LabelRef(RecordLabel(i), "ACRV");
        else
            block.U32(0);
    }
    for (size_t i = 0; i < curves.curves.size(); i++)
    {
        if (!curves.curves[i])
            continue;
        const GameDataCurve& curve = *curves.curves[i];
        const std::string context = "ACRV record " + std::to_string(i);
        block.Label(RecordLabel(i));
        block.String(curve.name, context);
        block.U32(curve.unreadWord);
        EncodeChannels(block, curve.channels, context);
    }
    return block;
}
