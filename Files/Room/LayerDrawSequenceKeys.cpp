// The key a track shows at a head position, and the two sequence services
// the layer drawing uses for sprites that play as sequences.
#include "Files/Room/LayerDrawSequence.h"

#include "Files/TimeLine/KeyframeStore.h"
#include "Files/TimeLine/Sequence.h"
#include "Files/TimeLine/SequenceKeyData.h"
#include "Files/TimeLine/SequenceTrack.h"

#include <limits>

namespace
{

constexpr float kEndless = std::numeric_limits<float>::max();
constexpr int32_t kNoImage = -1;

// Where key i stops holding a head: its start + length, a stretched key the
// next key's start (the last one never).
float EndOf(const IKeyframeStore* store, int32_t i)
{
    const Keyframe<int>* key = store->At(i);
    if (!key->stretch)
        return key->frame + key->length;
    if (i + 1 < store->count && store->At(i + 1) != nullptr)
        return store->At(i + 1)->frame;
    return kEndless;
}

bool Holds(const IKeyframeStore* store, int32_t i, float head)
{
    const Keyframe<int>* key = store->At(i);
    return key != nullptr && key->frame <= head && head < EndOf(store, i);
}

// The last key starting at or before the head, in a store sorted by frame.
int32_t LastStartingBy(const IKeyframeStore* store, float head)
{
    int32_t low = 0;
    int32_t high = store->count; // first key starting after the head
    while (low < high)
    {
        const int32_t middle = low + (high - low) / 2;
        if (store->At(middle)->frame <= head)
            low = middle + 1;
        else
            high = middle;
    }
    return low - 1;
}

int32_t Search(const IKeyframeStore* store, float head)
{
    if (store->inOrder)
    {
        const int32_t i = LastStartingBy(store, head);
        return i >= 0 && Holds(store, i, head) ? i : kKeyframeNoIndex;
    }
    for (int32_t i = 0; i < store->count; ++i)
    {
        if (Holds(store, i, head))
            return i;
    }
    return kKeyframeNoIndex;
}

} // namespace

int32_t SequenceDraw_ActiveKey(const IKeyframeStore* store, float head, float length)
{
    if (store == nullptr || store->count <= 0 || store->keyframes == nullptr || head != head)
        return kKeyframeNoIndex;
    const int32_t found = Search(store, head);
    if (found >= 0)
        return found;
    const int32_t last = store->count - 1;
    if (store->At(last) != nullptr && head == length && head == EndOf(store, last))
        return last;
    return kKeyframeNoIndex;
}

void Sequence_WrapHead(CSequence* sequence, float* headPosition, float* headDirection)
{
    if (sequence == nullptr || headPosition == nullptr || headDirection == nullptr)
        return;
    bool finished = false;
    bool wrapped = false;
    sequence->WrapHeadPosition(headPosition, headDirection, &finished, &wrapped);
}

int32_t Sequence_SpriteFramesKeyAt(CSequence* sequence, float headPosition, bool* isSpriteFrames)
{
    if (isSpriteFrames != nullptr)
        *isSpriteFrames = false;
    CSequenceBaseTrack* track = sequence != nullptr ? sequence->firstTrack : nullptr;
    if (track == nullptr || track->type != kTrackTypeSpriteFrames)
        return kNoImage;
    if (isSpriteFrames != nullptr)
        *isSpriteFrames = true;
    IKeyframeStore* store = track->GetLinkedKeyframeStore();
    const int32_t index = SequenceDraw_ActiveKey(store, headPosition, sequence->length);
    if (index < 0)
        return kNoImage;
    const auto* key = dynamic_cast<const CSpriteFramesTrackKey*>(store->At(index)->FirstChannelData());
    return key != nullptr ? key->imageIndex : kNoImage;
}
