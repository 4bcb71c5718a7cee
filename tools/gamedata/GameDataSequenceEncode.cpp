// SEQN: {word0, count, record offsets (0 for an empty slot)}, then the
// sequence records, each with its keyframes, tracks and handlers inline.
#include "tools/gamedata/GameDataSequenceEncode.h"

#include "tools/gamedata/GameDataKeyframeEncode.h"
#include "tools/gamedata/GameDataTrackEncode.h"

namespace
{

// Builds the SEQN chunk body: a table of record references by slot, then the present records in
// the same order. The record encoder stands apart from the table, so it can append a sequence to
// another block too. Fields and lists follow one another inline, which makes the order of the
// calls the file layout.
const std::string kLabelPrefix = std::string(kGameDataInternalLabel) + "SEQN.";

std::string RecordLabel(size_t index)
{
    return kLabelPrefix + "record." + std::to_string(index);
}

// A count of 0 is written even without handlers, because the moment keyframes follow directly and
// are found by it.
void EncodeEventHandlers(CGameDataBlock& block, const std::vector<GameDataEventHandler>& handlers,
                         const std::string& context)
{
    block.U32(static_cast<uint32_t>(handlers.size()));
    for (const GameDataEventHandler& handler : handlers)
    {
        block.I32(handler.event);
        block.String(handler.function, context + " event handler");
    }
}

} // namespace

void GameDataEncode_SequenceRecord(CGameDataBlock& block, const GameDataSequence& sequence, const std::string& context,
                                   std::vector<std::string>& errors)
{
    block.String(sequence.name, context);
    block.I32(sequence.loopmode);
    block.F32(sequence.playbackSpeed);
    block.I32(sequence.playbackSpeedType);
    block.F32(sequence.length);
    block.I32(sequence.xorigin);
    block.I32(sequence.yorigin);
    block.F32(sequence.volume);
    // Message and moment keyframes write their own count, so none is written here.
    GameDataEncode_MessageKeyframes(block, sequence.messages, context);
    // The track count is written apart from the tracks because a sub-track count likewise stands
    // in its parent's head, ahead of tags and resources.
    block.U32(static_cast<uint32_t>(sequence.tracks.size()));
    GameDataEncode_Tracks(block, sequence.tracks, context + " track", errors);
    EncodeEventHandlers(block, sequence.eventHandlers, context);
    GameDataEncode_MomentKeyframes(block, sequence.moments, context);
}

CGameDataBlock GameDataEncode_Sequences(const GameDataSequences& sequences, std::vector<std::string>& errors)
{
    CGameDataBlock block;
    block.U32(sequences.word0);
    block.U32(static_cast<uint32_t>(sequences.sequences.size()));
    for (size_t i = 0; i < sequences.sequences.size(); i++)
    {
        if (sequences.sequences[i])
            block.LabelRef(RecordLabel(i), "SEQN");
        else
            block.U32(0);
    }
    for (size_t i = 0; i < sequences.sequences.size(); i++)
    {
        if (!sequences.sequences[i])
            continue;
        // The label is set here and not in the record encoder, which therefore needs no slot
        // index.
        block.Label(RecordLabel(i));
        GameDataEncode_SequenceRecord(block, *sequences.sequences[i], "SEQN record " + std::to_string(i), errors);
    }
    return block;
}
