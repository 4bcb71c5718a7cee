// Sprites timed by their own sequence: their frames as keyframes of the
// sequence's frames track, their playback, and the messages and frames that
// sprite_get_info lists (SequenceLayer.h).
#include "Files/Function/Function_GraphicsInfoViews.h"
#include "Files/Sprite/Sprite.h"
#include "Files/TimeLine/Sequence.h"
#include "Files/TimeLine/SequenceLayer.h"
#include "Files/TimeLine/SequenceSprite.h"
#include "Files/TimeLine/SequenceTrack.h"

#include <cmath>
#include <span>
#include <vector>

namespace
{

// The sequence's frames track: its first track when that is a sprite-frames
// track; null otherwise.
CSequenceBaseTrack* FramesTrack(const CSequence* sequence)
{
    // A null sequence and one without tracks both give null, so callers can pass a sprite's
    // sequence pointer on unchecked.
    if (sequence == nullptr || sequence->firstTrack == nullptr)
        return nullptr;
    CSequenceBaseTrack* first = sequence->firstTrack;
    return first->type == kTrackTypeSpriteFrames ? first : nullptr;
}

// The keyframes of the sprite's frames track; null when the sprite is not
// timed by a sequence.
IKeyframeStore* SpriteFrames(int32_t sprite)
{
    const CSprite* record = Sprite_Get(sprite);
    // A missing sprite, a sprite without a sequence and a first track of another type all end as
    // the same null.
    CSequenceBaseTrack* track = record != nullptr ? FramesTrack(record->sequence) : nullptr;
    return track != nullptr ? track->GetLinkedKeyframeStore() : nullptr;
}

// One view per message keyframe; the views borrow the keys' message lists.
std::vector<SequenceMessageKeyView> MessageKeys(CKeyFrameStore<CMessageEventKey*>* store)
{
    std::vector<SequenceMessageKeyView> keys;
    // The store is dereferenced at once, so the caller must rule out null first; FrameKeys below
    // accepts null.
    for (int32_t i = 0; i < store->count; ++i)
    {
        const Keyframe<int>* keyframe = store->At(i);
        // The cast gives null both for a keyframe without channel data and for data of another
        // class; such a keyframe is still listed, with its flag false and no messages.
        const auto* data = dynamic_cast<const CMessageEventKey*>(keyframe->FirstChannelData());
        SequenceMessageKeyView view{keyframe->frame, data != nullptr, {}};
        // The count must be above zero before the cast to size_t, which would turn a negative
        // count into a huge span length.
        if (data != nullptr && data->messages != nullptr && data->messageCount > 0)
            view.messages = std::span<const char* const>(data->messages, size_t(data->messageCount));
        keys.push_back(view);
    }
    return keys;
}

// One view per keyframe, in store order; a null store gives an empty list. Index 0 also stands in
// for missing key data, so the flag before it tells the two apart.
std::vector<SequenceFrameKeyView> FrameKeys(IKeyframeStore* store)
{
    std::vector<SequenceFrameKeyView> keys;
    for (int32_t i = 0; store != nullptr && i < store->count; ++i)
    {
        const Keyframe<int>* keyframe = store->At(i);
        const auto* data = dynamic_cast<const CSpriteFramesTrackKey*>(keyframe->FirstChannelData());
        keys.push_back({keyframe->frame, data != nullptr, data != nullptr ? data->imageIndex : 0});
    }
    return keys;
}

} // namespace

// A key out of range, such as -1, leaves both outputs untouched but still returns the count, so
// the count can be asked for alone.
int32_t SequenceLayer_SpriteFrameKeys(int32_t sprite, int32_t key, float* time, float* length)
{
    const IKeyframeStore* store = SpriteFrames(sprite);
    if (store == nullptr)
        return 0;
    if (key >= 0 && key < store->count)
    {
        const Keyframe<int>* keyframe = store->At(key);
        if (time != nullptr)
            *time = keyframe->frame;
        if (length != nullptr)
            *length = keyframe->length;
    }
    return store->count;
}

bool SequenceLayer_SpriteFramePosition(int32_t sprite, float frame, float* out)
{
    const IKeyframeStore* store = SpriteFrames(sprite);
    // A count of 0 would make fmod give NaN, and converting NaN to an integer key is undefined, so
    // both cases leave here.
    if (store == nullptr || store->count < 1 || !std::isfinite(frame))
        return false;
    const float count = float(store->count);
    // fmod keeps the sign of the frame, hence the added count and second fmod: with 4 keyframes,
    // -1.5 becomes 2.5, and 9.25 becomes 1.25.
    const float wrapped = std::fmod(std::fmod(frame, count) + count, count);
    const float whole = std::floor(wrapped);
    // Rounding can bring a wrapped frame just below 0 up to the count.
    const int32_t key = whole >= count ? store->count - 1 : int32_t(whole);
    // For a wrapped frame of 2.5, key 2 starting at 20 with length 10 gives 20 + 0.5 * 10 = 25.
    const Keyframe<int>* keyframe = store->At(key);
    *out = keyframe->frame + (wrapped - whole) * keyframe->length;
    return true;
}

bool SequenceLayer_Playback(CSequence* sequence, float* speed, int32_t* speedType)
{
    if (sequence == nullptr)
        return false;
    Sequence_GetPlayback(sequence, speed, speedType);
    return true;
}

void SequenceLayer_AddSpriteInfo(CSequence* sequence, ZkObjectBase* info)
{
    if (sequence == nullptr || info == nullptr)
        return;
    // Both lists are locals that outlive the builder call at the end, while the message texts stay
    // owned by the sequence's keys.
    const std::vector<SequenceMessageKeyView> messages = sequence->messageEventKeyframes != nullptr
                                                             ? MessageKeys(sequence->messageEventKeyframes)
                                                             : std::vector<SequenceMessageKeyView>{};
    CSequenceBaseTrack* frames = FramesTrack(sequence);
    const std::vector<SequenceFrameKeyView> frameKeys =
        frames != nullptr ? FrameKeys(frames->GetLinkedKeyframeStore()) : std::vector<SequenceFrameKeyView>{};
    SequenceInfoView view{};
    // The two track flags keep a store or track without keyframes distinct from an absent one,
    // since the list is empty either way.
    view.hasMessageTrack = sequence->messageEventKeyframes != nullptr;
    view.messageKeys = messages;
    view.hasFramesTrack = frames != nullptr;
    view.frameKeys = frameKeys;
    GraphicsInfo_AddSequenceMembers(view, info);
}
