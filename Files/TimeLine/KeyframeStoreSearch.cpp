// The keyframe searches of the per-frame step: each is a halving search (or
// two) over the sorted keyframes plus constant work; nothing is allocated.
#include "Files/TimeLine/KeyframeStore.h"

#include <algorithm>
#include <limits>

namespace
{

// A ping-pong step shorter than this part of a full step is a turn.
constexpr float kPingPongTurnFraction = 0.99f;
// The length passed for the half of a ping-pong step before the turn: no
// bound equals it, so the turning point is an exclusive bound.
constexpr float kNoSequenceLength = -1.0f;

float FrameOf(const IKeyframeStore& store, int32_t i)
{
    return store.At(i)->frame;
}

float EndOf(const IKeyframeStore& store, int32_t i)
{
    const Keyframe<int>* keyframe = store.At(i);
    return keyframe->frame + keyframe->length;
}

// The halving search shared by the interval search: the index where it ends
// going left whenever `goLeft(frame(middle))` holds. For a monotone test on
// sorted frames this is the last index whose frame does not send it left (0
// when every frame does).
template <typename GoLeft> int32_t HalvingSearch(const IKeyframeStore& store, GoLeft goLeft)
{
    const int32_t count = store.count;
    if (count < 2)
        return 0;
    int32_t low = 0;
    int32_t high = count;
    int32_t middle = count / 2;
    for (;;)
    {
        if (goLeft(FrameOf(store, middle)))
        {
            const int32_t next = (low + middle) / 2;
            if (next == low)
                return low;
            high = middle;
            middle = next;
        }
        else
        {
            const int32_t next = (middle + high) / 2;
            if (next == middle)
                return middle;
            low = middle;
            middle = next;
        }
    }
}

// Whether keyframe i holds x in the lookup of the current keyframe: from its
// frame up to its end, where a stretched keyframe ends at the next frame (the
// last one never ends).
float HoldEnd(const IKeyframeStore& store, int32_t i)
{
    const Keyframe<int>* keyframe = store.At(i);
    if (!keyframe->stretch)
        return keyframe->frame + keyframe->length;
    if (i + 1 < store.count)
        return FrameOf(store, i + 1);
    return std::numeric_limits<float>::infinity();
}

bool Holds(const IKeyframeStore& store, int32_t i, float x)
{
    return FrameOf(store, i) <= x && x < HoldEnd(store, i);
}

} // namespace

bool IKeyframeStore::SearchInterval(int32_t* first, int32_t* last, bool endsInclusive, float x0, float x1,
                                    float direction, float length) const
{
    if (count == 0)
        return false;
    const float lo = std::min(x0, x1);
    const float hi = std::max(x0, x1);
    const bool reversed = x0 > x1;
    bool lowInclusive;
    bool highInclusive;
    if (direction > 0.0f)
    {
        lowInclusive = true;
        highInclusive = endsInclusive && hi == length;
    }
    else
    {
        // Backward, or a direction that is not a number.
        highInclusive = true;
        lowInclusive = endsInclusive && lo == 0.0f;
    }

    // Quick rejections: the interval ends before the first keyframe, or
    // starts after the last one (when that one is not stretched; with
    // lengths of 0 or more a stretched last keyframe ends the same way below).
    const float firstFrame = FrameOf(*this, 0);
    if (highInclusive ? hi < firstFrame : hi <= firstFrame)
        return false;
    if (!At(count - 1)->stretch)
    {
        const float lastEnd = EndOf(*this, count - 1);
        if (lo > lastEnd || (lo == lastEnd && !lowInclusive))
            return false;
    }

    // First: the last keyframe starting at or before lo, or the one after it
    // when lo is past its end.
    int32_t from = HalvingSearch(*this, [lo](float frame) { return lo < frame; });
    const float fromEnd = EndOf(*this, from);
    if (lo > fromEnd || (lo == fromEnd && !lowInclusive))
        ++from;
    // Last: the last keyframe starting before hi (or at it, when inclusive).
    const int32_t to = highInclusive ? HalvingSearch(*this, [hi](float frame) { return hi < frame; })
                                     : HalvingSearch(*this, [hi](float frame) { return hi <= frame; });
    if (from > to)
        return false;
    *first = reversed ? to : from;
    *last = reversed ? from : to;
    return true;
}

bool IKeyframeStore::SearchRange(int32_t loopMode, int32_t starts[kKeyframeRangeCount],
                                 int32_t ends[kKeyframeRangeCount], float reciprocalStep, float length, float from,
                                 float to, float direction, bool endsInclusive, bool wrapped) const
{
    for (int32_t r = 0; r < kKeyframeRangeCount; ++r)
        starts[r] = ends[r] = kKeyframeNoIndex;
    bool found = false;
    auto search = [&](int32_t r, bool inclusive, float x0, float x1, float d, float l)
    { found = SearchInterval(&starts[r], &ends[r], inclusive, x0, x1, d, l) || found; };

    const bool forward = direction > 0.0f;
    switch (loopMode)
    {
    case kLoopModePlayOnce:
        search(0, endsInclusive, from, to, direction, length);
        break;
    case kLoopModeLoop:
        if (forward)
        {
            if (!wrapped && to >= from)
            {
                search(0, endsInclusive, from, to, direction, length);
                break;
            }
            // Split at the end, where the head wrapped.
            if (!(endsInclusive && from == length))
                search(0, endsInclusive, from, length, direction, length);
            search(1, endsInclusive, 0.0f, to, direction, length);
        }
        else
        {
            if (!wrapped && to <= from)
            {
                search(0, endsInclusive, from, to, direction, length);
                break;
            }
            // Split at 0.
            if (!(endsInclusive && from == 0.0f))
                search(0, endsInclusive, from, 0.0f, direction, length);
            search(1, endsInclusive, length, to, direction, length);
        }
        break;
    case kLoopModePingPong:
    {
        const float step = reciprocalStep > 0.0f ? 1.0f / reciprocalStep : 0.0f;
        const float fullStep = step * kPingPongTurnFraction;
        if (forward)
        {
            if (!wrapped && to >= from && to - from >= fullStep)
            {
                search(0, false, from, to, direction, kNoSequenceLength);
                break;
            }
            // The head turned at 0: the half before the turn is exclusive
            // there, the half after it inclusive.
            if (!(endsInclusive && from <= 0.0f))
                search(0, false, from, 0.0f, -direction, kNoSequenceLength);
            search(1, endsInclusive, 0.0f, to, direction, length);
        }
        else
        {
            if (!wrapped && to <= from && from - to >= fullStep)
            {
                search(0, false, from, to, direction, kNoSequenceLength);
                break;
            }
            // The head turned at the end.
            if (!(endsInclusive && from >= length))
                search(0, false, from, length, -direction, kNoSequenceLength);
            search(1, endsInclusive, length, to, direction, length);
        }
        break;
    }
    default:
        break;
    }
    return found;
}

int32_t IKeyframeStore::SearchAt(float x, float length) const
{
    if (count == 0)
        return kKeyframeNoIndex;
    int32_t candidate = 0;
    if (count >= 2)
    {
        int32_t low = 0;
        int32_t high = count;
        int32_t middle = count / 2;
        for (;;)
        {
            if (Holds(*this, middle, x))
                return middle;
            if (FrameOf(*this, middle) > x)
            {
                const int32_t next = (middle + low) / 2;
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
                const int32_t next = (high + middle) / 2;
                if (next == middle)
                {
                    candidate = middle;
                    break;
                }
                low = middle;
                middle = next;
            }
        }
    }
    if (Holds(*this, candidate, x))
        return candidate;
    // At the very end of a sequence the last keyframe still counts as current
    // when it ends exactly there.
    if (candidate == count - 1 && x == length && HoldEnd(*this, candidate) == length)
        return candidate;
    return kKeyframeNoIndex;
}
