// Collecting the message events and moments a play head passed in one step
// into the pending lists (SequenceEventsInternal.h).
#include "Files/TimeLine/Sequence.h"
#include "Files/TimeLine/SequenceEventsInternal.h"

#include <cfloat>
#include <cmath>

namespace
{

// One range query: the store's keyframes crossed between `from` and `to`.
struct PassQuery
{
    int32_t loopMode;
    float length;
    float from;
    float to;
    bool wrapped;
};

// The frames one step advances: the speed per game frame, scaled unless the
// scale is 0. A negative advance is taken by its size, and the direction's
// sign is turned instead.
void StepAdvance(const CSequence* sequence, float fps, float speedScale, float* direction, float* reciprocal)
{
    double advance = sequence->playbackSpeed;
    if (sequence->playbackSpeedType == kSequenceSpeedPerSecond)
        advance /= static_cast<double>(fps);
    if (speedScale != 0.0f)
        advance *= static_cast<double>(speedScale);
    if (advance < 0.0)
    {
        advance = -advance;
        *direction = -*direction;
    }
    // 1 / 0 and the reciprocal of a non-number stay floating-point values;
    // the store only compares them.
    const double inverse = 1.0 / advance;
    *reciprocal = std::isfinite(inverse) && std::fabs(inverse) > FLT_MAX ? INFINITY : static_cast<float>(inverse);
}

// Appends the keyframes of `store` crossed by the query in the order of
// travel: range 0, then range 1, each from its start index to its end index.
// Keyframes of another key class than the store's are passed over.
template <typename K>
void AppendPassed(CKeyFrameStore<K*>* store, const PassQuery& query, float fps, float speedScale, float direction,
                  const CSequence* sequence, SequencePendingList list, int32_t id, CSequenceInstance* instance)
{
    if (store == nullptr || store->GetKeyframeCount() == 0)
        return;
    float reciprocal = 0.0f;
    StepAdvance(sequence, fps, speedScale, &direction, &reciprocal);
    int32_t starts[kKeyframeRangeCount];
    int32_t ends[kKeyframeRangeCount];
    store->FindKeyframesInRange(query.loopMode, starts, ends, reciprocal, query.length, query.from, query.to, direction,
                                true, query.wrapped);
    for (int32_t r = 0; r < kKeyframeRangeCount; ++r)
    {
        if (starts[r] == kKeyframeNoIndex || ends[r] == kKeyframeNoIndex)
            continue;
        const int32_t step = ends[r] < starts[r] ? -1 : 1;
        for (int32_t i = starts[r];; i += step)
        {
            if (i >= 0 && i < store->count && store->KeyframeAt(i) != nullptr)
                SequencePending_Append(list, SequencePendingEntry{store->At(i), id, instance});
            if (i == ends[r])
                break;
        }
    }
}

} // namespace

void CSequence::CollectMessageEvents(int32_t ownerId, float fps, float speedScale, float direction, float from,
                                     float to)
{
    const PassQuery query{loopmode, length, from, to, false};
    AppendPassed(messageEventKeyframes, query, fps, speedScale, direction, this, kPendingSpriteMessages, ownerId,
                 nullptr);
}

void CSequenceInstance::CollectMessageEvents(CSequence* playing, int32_t elementId, float fps)
{
    if (playing == nullptr)
        return;
    const PassQuery query{playing->loopmode, playing->length, lastHeadPosition, headPosition, wrapped};
    AppendPassed(playing->messageEventKeyframes, query, fps, speedScale, headDirection, playing, kPendingMessages,
                 elementId, nullptr);
}

void CSequenceInstance::CollectMoments(CSequence* playing, float fps)
{
    if (playing == nullptr)
        return;
    const PassQuery query{playing->loopmode, playing->length, lastHeadPosition, headPosition, wrapped};
    AppendPassed(playing->momentKeyframes, query, fps, speedScale, headDirection, playing, kPendingMoments, -1, this);
}
