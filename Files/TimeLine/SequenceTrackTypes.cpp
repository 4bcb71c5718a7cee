// The typed tracks: construction by type, the clip-mask track and the
// sprite-frames track's image lookup.
#include "Files/TimeLine/SequenceClasses.h"
#include "Files/TimeLine/SequenceParameterTrack.h"
#include "Files/TimeLine/SequenceProperties.h"
#include "Files/TimeLine/SequenceTrack.h"

#include <limits>

// Every track class by its type: X(type, class).
#define SEQUENCE_TRACK_CLASSES(X)                                                                                      \
    X(kTrackTypeGraphic, CSequenceGraphicTrack)                                                                        \
    X(kTrackTypeAudio, CSequenceAudioTrack)                                                                            \
    X(kTrackTypeReal, CSequenceRealTrack)                                                                              \
    X(kTrackTypeColour, CSequenceColorTrack)                                                                           \
    X(kTrackTypeBool, CSequenceBoolTrack)                                                                              \
    X(kTrackTypeString, CSequenceStringTrack)                                                                          \
    X(kTrackTypeSequence, CSequenceSequenceTrack)                                                                      \
    X(kTrackTypeClipMask, CSequenceClipMaskTrack)                                                                      \
    X(kTrackTypeClipMaskMask, CSequenceClipMask_MaskTrack)                                                             \
    X(kTrackTypeClipMaskSubject, CSequenceClipMask_SubjectTrack)                                                       \
    X(kTrackTypeGroup, CSequenceGroupTrack)                                                                            \
    X(kTrackTypeSpriteFrames, CSequenceSpriteFramesTrack)                                                              \
    X(kTrackTypeInstance, CSequenceInstanceTrack)                                                                      \
    X(kTrackTypeText, CSequenceTextTrack)

// Each row of the class list expands to one case, so a class added to the list can be made here
// without touching the switch, and a type listed twice does not compile. An unlisted type returns
// before anything is constructed, so it uses up no track id.
CSequenceBaseTrack* SequenceTrack_New(int32_t type)
{
    switch (type)
    {
#define ZK_NEW_TRACK(type, Class)                                                                                      \
    case type:                                                                                                         \
        return new Class();
        SEQUENCE_TRACK_CLASSES(ZK_NEW_TRACK)
#undef ZK_NEW_TRACK
    default:
        return nullptr;
    }
}

// ---- Clip-mask track ---------------------------------------------------------------------

CSequenceClipMaskTrack::CSequenceClipMaskTrack()
    : CSequenceBaseTrack(kTrackTypeClipMask), maskTrack(nullptr), subjectTrack(nullptr)
{
    // A virtual call made while the base constructor runs reaches the base version, so this class
    // calls InitScriptClass itself, once both part fields are null.
    InitScriptClass();
}

void CSequenceClipMaskTrack::InitScriptClass()
{
    const SequencePropertyTable table = SequenceProperties_Track(kSequenceClassClipMaskTrack);
    SequenceClass_Apply(this, kSequenceClassClipMaskTrack, table.rows, table.count);
}

bool CSequenceClipMaskTrack::Mark(uint32_t* bitmap, int32_t bitCount)
{
    if (!CSequenceBaseTrack::Mark(bitmap, bitCount))
        return false;
    // PeekLinkedTrack resolves the link without storing it; GetLinkedTrack would write the tag's
    // cache and call the write barrier in the middle of marking. A link whose id is not in the map
    // gives null here, so such a track still marks its own parts.
    if (PeekLinkedTrack() == nullptr)
    {
        MarkChild(maskTrack);
        MarkChild(subjectTrack);
    }
    return true;
}

// Sets the field only: the track gets no parent here and does not join the sub-track list, which
// is why Mark and the track walk reach the mask and subject tracks through their fields.
void CSequenceClipMaskTrack::SetMaskTrack(CSequenceBaseTrack* track)
{
    maskTrack = track;
    GC_WriteBarrier(this, track);
}

void CSequenceClipMaskTrack::SetSubjectTrack(CSequenceBaseTrack* track)
{
    subjectTrack = track;
    GC_WriteBarrier(this, track);
}

// ---- Sprite-frames track ------------------------------------------------------------------

namespace
{

constexpr float kNoImage = -1.0f;

// Keyframe i covers [frame, frame + length), or when stretched up to the
// next keyframe's frame (the last one without end).
bool InSpan(const IKeyframeStore& store, int32_t i, float x)
{
    const Keyframe<int>* keyframe = store.At(i);
    if (x < keyframe->frame)
        return false;
    // With frame 10 and length 5, an unstretched keyframe holds 10 up to but not including 15.
    // Stretched, with the next keyframe at 20, it holds up to 20 and its length plays no part.
    if (!keyframe->stretch)
        return x < keyframe->frame + keyframe->length;
    if (i + 1 < store.count)
        return x < store.At(i + 1)->frame;
    // Comparing with infinity, where true might seem enough, keeps out an infinite or NaN x, so
    // the search answers -1 for those.
    return x < std::numeric_limits<float>::infinity();
}

// The keyframe whose span holds x, or -1 (a halving search).
int32_t FindHoldingKeyframe(const IKeyframeStore& store, float x)
{
    // Needs at least one keyframe, in ascending frame order. With four keyframes at 0, 10, 20 and
    // 30, x = 12 tries index 2, then index 1; if keyframe 1 is unstretched with length 1, the
    // search stops there with candidate 1, the last test fails and the result is -1.
    int32_t low = 0;
    int32_t high = store.count;
    int32_t middle = store.count / 2;
    int32_t candidate = 0;
    while (middle != 0)
    {
        if (InSpan(store, middle, x))
            return middle;
        if (x < store.At(middle)->frame)
        {
            // Index 0 is not tried inside the loop. Halving down to low makes low the candidate
            // for the test after the loop, which also serves a store of one keyframe, where the
            // loop does not run.
            const int32_t next = (low + middle) / 2;
            if (next == low)
            {
                candidate = low;
                break;
            }
            high = middle;
            middle = next;
        }
        else
        {
            const int32_t next = (middle + high) / 2;
            if (next == middle)
            {
                candidate = middle;
                break;
            }
            low = middle;
            middle = next;
        }
    }
    return InSpan(store, candidate, x) ? candidate : -1;
}

// The keyframe's first key data when it is a sprite-frames key; other data
// (a script may put any in) counts as missing.
const CSpriteFramesTrackKey* SpriteFramesData(const Keyframe<int>* keyframe)
{
    // Null data also casts to null, so callers need one check for both cases.
    return dynamic_cast<const CSpriteFramesTrackKey*>(keyframe->FirstChannelData());
}

} // namespace

float CSequenceSpriteFramesTrack::GetImageIndexAt(float x)
{
    if (keyframeStore == nullptr || keyframeStore->count == 0)
        return kNoImage;
    const IKeyframeStore& store = *keyframeStore;
    const int32_t k = FindHoldingKeyframe(store, x);
    if (k < 0)
        return kNoImage;
    const Keyframe<int>* keyframe = store.At(k);
    const float frame = keyframe->frame;
    const CSpriteFramesTrackKey* data = SpriteFramesData(keyframe);
    const Keyframe<int>* following = k + 1 < store.count ? store.At(k + 1) : nullptr;
    const CSpriteFramesTrackKey* nextData = following != nullptr ? SpriteFramesData(following) : nullptr;
    if (nextData != nullptr)
    {
        // There is no image to blend from, so the next keyframe's image holds, unblended, over
        // this whole span.
        if (data == nullptr)
            return float(nextData->imageIndex);
        // The blend runs over the distance between the two frames, not over the length: image 2 at
        // frame 10 and image 6 at frame 20 give 2 + 5 / 10 * 4 = 4 at x = 15.
        const float images = float(nextData->imageIndex) - float(data->imageIndex);
        return float(data->imageIndex) + (x - frame) / (following->frame - frame) * images;
    }
    // Reached for the last keyframe, and also when the next one has no sprite-frames data.
    if (data == nullptr)
        return kNoImage;
    // One image further over the keyframe's length (a frame when it has none).
    const float end = keyframe->length == 0.0f ? frame + 1.0f : frame + keyframe->length;
    // Image 3 at frame 10 with length 4 gives 3.5 at x = 12. A stretched keyframe can hold x
    // beyond its length, and the index then keeps growing, to 5 at x = 18.
    return float(data->imageIndex) + (x - frame) / (end - frame);
}
