// TMLN: {count, record offsets (0 for an empty slot)}, then each record with
// its moments and, right after them, the moments' one-word code records.
#include "tools/gamedata/GameDataTimelineEncode.h"

namespace
{

// Writes the timeline chunk: a table of record references, then for each filled slot its name, its
// moments and their code records. References are labels built from positions, so the moments can
// point forward to code records that have not been written yet. Code references are resolved
// through the code table, with failures going to the shared error list.
const std::string kLabelPrefix = std::string(kGameDataInternalLabel) + "TMLN.";

std::string RecordLabel(size_t index)
{
    return kLabelPrefix + "record." + std::to_string(index);
}

// Uses the moment's position, not its step, so two moments on the same step still get separate
// labels. Timeline 2, moment 5 ends in "code.2.5".
std::string CodeLabel(size_t index, size_t moment)
{
    return kLabelPrefix + "code." + std::to_string(index) + "." + std::to_string(moment);
}

// An id of -1 means no code unless the reference is by name; id 0 counts as code. Both loops in
// EncodeRecord rely on this one test, so every referenced label is also defined.
bool HasCode(const GameDataCodeRef& code)
{
    return code.byName || code.id != -1;
}

void EncodeRecord(CGameDataBlock& block, const GameDataTimeline& timeline, size_t index, const GameDataCodeTable& table,
                  std::vector<std::string>& errors)
{
    const std::string context = "TMLN record " + std::to_string(index);
    block.Label(RecordLabel(index));
    block.String(timeline.name, context);
    block.U32(static_cast<uint32_t>(timeline.moments.size()));
    for (size_t m = 0; m < timeline.moments.size(); m++)
    {
        block.I32(timeline.moments[m].step);
        if (HasCode(timeline.moments[m].code))
            block.LabelRef(CodeLabel(index, m), context);
        else
            block.U32(0);
    }
    for (size_t m = 0; m < timeline.moments.size(); m++)
    {
        const GameDataTimelineMoment& moment = timeline.moments[m];
        if (!HasCode(moment.code))
            continue;
        block.Label(CodeLabel(index, m));
        block.I32(GameDataCodeTable_Resolve(table, moment.code, false,
                                            context + " moment " + std::to_string(moment.step), errors));
    }
}

} // namespace

CGameDataBlock GameDataEncode_Timelines(const GameDataTimelines& timelines, const GameDataCodeTable& table,
                                        std::vector<std::string>& errors)
{
    CGameDataBlock block;
    block.U32(static_cast<uint32_t>(timelines.size()));
    for (size_t i = 0; i < timelines.size(); i++)
    {
        if (timelines[i])
            block.LabelRef(RecordLabel(i), "TMLN");
        else
            block.U32(0);
    }
    for (size_t i = 0; i < timelines.size(); i++)
        if (timelines[i])
            EncodeRecord(block, *timelines[i], i, table, errors);
    return block;
}
