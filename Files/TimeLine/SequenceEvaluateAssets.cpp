// What graphic and nested sequence tracks show at the head: the sprite of a
// graphic track's key (its own sequence following the head), and the
// sequence of a nested sequence track's key evaluated at its own head.
#include "Files/Code/GC.h"
#include "Files/Run/Frame.h"
#include "Files/Sprite/Sprite.h"
#include "Files/TimeLine/Sequence.h"
#include "Files/TimeLine/SequenceEvalNode.h"
#include "Files/TimeLine/SequenceEvaluate.h"
#include "Files/TimeLine/SequenceEvaluateInternal.h"
#include "Files/TimeLine/SequenceKeyData.h"
#include "Files/TimeLine/SequenceManager.h"
#include "Files/TimeLine/SequenceTrack.h"
#include "Files/TimeLine/TrackPathStack.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{

constexpr float kUnbounded = std::numeric_limits<float>::infinity();
constexpr int32_t kNoSprite = -1;
constexpr int32_t kNoSequenceId = -1;
// An imageIndexFromSpeed that gives no image index.
constexpr float kNoImageIndex = -1.0f;

template <typename K> int32_t IndexAt(IKeyframeStore* store, float head, float length)
{
    auto* typed = dynamic_cast<CKeyFrameStore<K*>*>(store);
    return typed == nullptr ? kKeyframeNoIndex : typed->FindKeyframeAt(head, length);
}

// How far keyframe i reaches; `lastReach` for a stretched last keyframe.
float SpanOf(const IKeyframeStore* store, int32_t i, float lastReach)
{
    const Keyframe<int>* keyframe = store->At(i);
    if (!keyframe->stretch)
        return keyframe->length;
    if (i + 1 < store->count)
        return store->At(i + 1)->frame - keyframe->frame;
    return lastReach - keyframe->frame;
}

float Clamp(float value, float low, float high)
{
    return std::min(std::max(value, low), high);
}

float DirectionOf(float head, float lastHead)
{
    return head < lastHead ? -1.0f : 1.0f;
}

void Wrap(CSequence* sequence, float* head, float* direction)
{
    if (SequenceEval_Services().wrapHeadPosition == nullptr)
        return;
    bool finished = false;
    bool wrapped = false;
    SequenceEval_Services().wrapHeadPosition(sequence, head, direction, &finished, &wrapped);
}

// A graphic track's key whose sprite plays a sequence of its own, and how
// many of that sequence's frames one frame of the playing sequence makes.
struct SpriteKeyTime
{
    const TrackEvalNode* node;
    CSequenceBaseTrack* track;
    const Keyframe<int>* keyframe;
    float span;
    float factor;
};

// How far into the key the head `at` is, in frames of the playing sequence.
float OffsetInKey(const SpriteKeyTime& time, float at)
{
    const float frame = time.keyframe->frame;
    return Clamp(at, frame, frame + time.span) - frame;
}

// Where the sprite's sequence is (before its loop mode) when the head is at
// `at`, in its own frames: the time into the key, or, while the node's image
// speed is animated, the image index that speed gave by then.
float SpritePosition(const SpriteKeyTime& time, float at, float imageIndexFromSpeed)
{
    if ((time.node->flags & kEvalNodeImageSpeedAnimated) != 0 && imageIndexFromSpeed >= 0.0f)
        return imageIndexFromSpeed * time.factor;
    return OffsetInKey(time, at) * time.factor;
}

// The node's imageIndexFromSpeed as it was with the head at `lastHead`:
// none when the speed is not animated or gave nothing at the head, and the
// one at the head when the speed's samples give nothing at `lastHead`.
float LastImageIndexFromSpeed(const SpriteKeyTime& time, float lastHead)
{
    const float atHead = time.node->imageIndexFromSpeed;
    if ((time.node->flags & kEvalNodeImageSpeedAnimated) == 0 || atHead < 0.0f)
        return kNoImageIndex;
    const float frame = time.keyframe->frame;
    const float atLast = SequenceEval_ImageSpeedIntegral(time.track, frame, frame + OffsetInKey(time, lastHead));
    return atLast >= 0.0f ? atLast : atHead;
}

} // namespace

float SequenceEval_SpriteFrameFactor(const CSequence* spriteSequence, const CSequence* playing, float fps)
{
    const float parentSpeed = playing->playbackSpeed;
    if (parentSpeed == 0.0f || !std::isfinite(parentSpeed))
        return 1.0f;
    float speed = spriteSequence->playbackSpeed;
    if (spriteSequence->playbackSpeedType == kSequenceSpeedPerFrame)
        speed *= fps;
    return speed / parentSpeed;
}

const Keyframe<int>* SequenceEval_ActiveKeyframe(CSequenceBaseTrack* track, float head, float length, float* span)
{
    if (!std::isfinite(head))
        return nullptr;
    IKeyframeStore* store = track->GetLinkedKeyframeStore();
    if (store == nullptr)
        return nullptr;
    int32_t index = kKeyframeNoIndex;
    if (track->type == kTrackTypeGraphic)
        index = IndexAt<CGraphicTrackKey>(store, head, length);
    else if (track->type == kTrackTypeInstance)
        index = IndexAt<CInstanceTrackKey>(store, head, length);
    if (index < 0 || index >= store->count)
        return nullptr;
    if (span != nullptr)
        *span = SpanOf(store, index, kUnbounded);
    return store->At(index);
}

void SequenceEval_Graphic(CSequenceInstance* instance, CSequence* sequence, TrackEvalNode* node,
                          CSequenceBaseTrack* track, float head, float lastHead)
{
    node->asset1.index = kNoSprite;
    float span = 0.0f;
    const Keyframe<int>* keyframe = SequenceEval_ActiveKeyframe(track, head, sequence->length, &span);
    if (keyframe == nullptr)
        return;
    auto* key = dynamic_cast<CGraphicTrackKey*>(keyframe->FirstChannelData());
    if (key == nullptr || !Sprite_IsValid(key->spriteIndex))
        return;
    CSprite* sprite = Sprite_Get(key->spriteIndex);
    if (sprite == nullptr)
        return;
    node->asset1.index = key->spriteIndex;
    if ((node->flags & kEvalNodeXOriginSet) == 0)
        node->xorigin += float(sprite->xOrigin);
    if ((node->flags & kEvalNodeYOriginSet) == 0)
        node->yorigin += float(sprite->yOrigin);

    CSequence* own = sprite->sequence;
    if (own == nullptr || sprite->frameCount <= 1 || (node->flags & kEvalNodeImageIndexAnimated) != 0)
        return;
    const float fps = float(Frame_GetFPS());
    const SpriteKeyTime time{node, track, keyframe, span, SequenceEval_SpriteFrameFactor(own, sequence, fps)};
    float position = SpritePosition(time, head, node->imageIndexFromSpeed);
    float direction = DirectionOf(head, lastHead);
    Wrap(own, &position, &direction);
    const auto collect = SequenceEval_Services().collectSpriteMessages;
    if (collect == nullptr || own->firstTrack == nullptr || own->firstTrack->type != kTrackTypeSpriteFrames)
        return;
    // The messages the sprite's sequence passed since the last head, both
    // ends in its own frames, at the pace of this instance.
    float from = SpritePosition(time, lastHead, LastImageIndexFromSpeed(time, lastHead));
    float fromDirection = DirectionOf(head, lastHead);
    Wrap(own, &from, &fromDirection);
    collect(own, instance->id, fps, instance->speedScale, instance->headDirection, from, position);
}

namespace
{

struct NestedPass
{
    CSequenceInstance* instance;
    CSequence* sequence;
    TrackEvalNode* node;
    CSequenceBaseTrack* track;
    float head;
    float lastHead;
    Matrix* world;
    bool secondPass;
};

// The nested sequence's heads from the parent's, in the nested sequence's
// frames.
void LocalHeads(const NestedPass& pass, const CSequence* nested, float frame, float span, float* head, float* lastHead)
{
    *head = Clamp(pass.head, frame, frame + span) - frame;
    *lastHead = Clamp(pass.lastHead, frame, frame + span) - frame;
    const float parentSpeed = pass.sequence->playbackSpeed;
    if (parentSpeed == 0.0f)
        return;
    const float factor = pass.sequence->playbackSpeedType == kSequenceSpeedPerFrame
                             ? nested->playbackSpeed
                             : nested->playbackSpeed / parentSpeed;
    *head *= factor;
    *lastHead *= factor;
}

void VisitKey(const NestedPass& pass, const IKeyframeStore* store, int32_t index)
{
    const Keyframe<int>* keyframe = store->At(index);
    auto* key = dynamic_cast<CSequenceTrackKey*>(keyframe->FirstChannelData());
    if (key == nullptr)
        return;
    CSequence* nested = g_SequenceManager.GetSequence(key->sequence);
    // A sequence already being evaluated on this path is not entered again.
    if (nested == nullptr || TrackPathStack_Contains(nested))
        return;
    TrackPathScope keyframeScope(keyframe);
    TrackPathScope keyScope(key);
    TrackPathScope nestedScope(nested);
    if (!nestedScope.Pushed())
        return;
    const float span = SpanOf(store, index, pass.sequence->length);
    const float frame = keyframe->frame;
    const float whole = std::trunc(pass.head);
    if (!(frame <= whole && whole < frame + span))
        return;
    TrackEvalNode* node = pass.node;
    if (!pass.secondPass)
    {
        if ((node->flags & kEvalNodeXOriginSet) == 0)
            node->xorigin += nested->xorigin;
        if ((node->flags & kEvalNodeYOriginSet) == 0)
            node->yorigin += nested->yorigin;
        return;
    }
    node->asset1.sequence = nested;
    GC_WriteBarrier(node, nested);
    node->asset2.index = nested->id;
    float head = 0.0f;
    float lastHead = 0.0f;
    LocalHeads(pass, nested, frame, span, &head, &lastHead);
    float direction = DirectionOf(pass.head, pass.lastHead);
    Wrap(nested, &head, &direction);
    pass.instance->EvaluateTrack(nested, head, lastHead, direction, &node->firstChild, node, pass.world, pass.track,
                                 nested->firstTrack, false);
}

bool InRanges(int32_t index, const int32_t starts[kKeyframeRangeCount], const int32_t ends[kKeyframeRangeCount])
{
    for (int32_t r = 0; r < kKeyframeRangeCount; ++r)
    {
        if (starts[r] >= 0 && ends[r] >= 0 && std::min(starts[r], ends[r]) <= index &&
            index <= std::max(starts[r], ends[r]))
            return true;
    }
    return false;
}

// The keyframe that holds the head's whole frame when the crossed ranges
// left it out, else -1. The crossed keys do not always include it:
// - moving forward, the search's upper bound is exclusive, so on the step the
//   head lands on a key's first frame (or rests there, as a paused
//   instance's one evaluation does) the key is not among them;
// - the search measures a key by its stored length, so a stretched key (its
//   stored length often 0) that the head entered on an earlier step is not
//   among them either, though it holds the head up to the next key.
// Without it the nested sequence would be missing for those frames.
int32_t KeyHoldingHead(const CKeyFrameStore<CSequenceTrackKey*>* store, float head, float length,
                       const int32_t starts[kKeyframeRangeCount], const int32_t ends[kKeyframeRangeCount])
{
    const int32_t index = store->FindKeyframeAt(std::trunc(head), length);
    return index < 0 || InRanges(index, starts, ends) ? kKeyframeNoIndex : index;
}

} // namespace

void SequenceEval_NestedPass(CSequenceInstance* instance, CSequence* sequence, TrackEvalNode* node,
                             CSequenceBaseTrack* track, float head, float lastHead, float direction, Matrix* world,
                             bool secondPass)
{
    node->asset1.sequence = nullptr;
    node->asset2.index = kNoSequenceId;
    auto* store = dynamic_cast<CKeyFrameStore<CSequenceTrackKey*>*>(track->GetLinkedKeyframeStore());
    if (store == nullptr || !std::isfinite(head) || !std::isfinite(lastHead))
        return;
    const float speed = sequence->playbackSpeed;
    const float reciprocalStep = (speed != 0.0f && std::isfinite(speed)) ? 1.0f / std::fabs(speed) : 0.0f;
    const float searchDirection = speed < 0.0f ? -direction : direction;
    int32_t starts[kKeyframeRangeCount];
    int32_t ends[kKeyframeRangeCount];
    store->FindKeyframesInRange(sequence->loopmode, starts, ends, reciprocalStep, sequence->length, lastHead, head,
                                searchDirection, false, false);
    const NestedPass pass{instance, sequence, node, track, head, lastHead, world, secondPass};
    for (int32_t r = 0; r < kKeyframeRangeCount; ++r)
    {
        if (starts[r] < 0 || ends[r] < 0 || starts[r] >= store->count || ends[r] >= store->count)
            continue;
        const int32_t step = ends[r] >= starts[r] ? 1 : -1;
        for (int32_t i = starts[r];; i += step)
        {
            VisitKey(pass, store, i);
            if (i == ends[r])
                break;
        }
    }
    // Last in play order: the head reached it after everything it crossed.
    const int32_t holding = KeyHoldingHead(store, head, sequence->length, starts, ends);
    if (holding >= 0)
        VisitKey(pass, store, holding);
}
