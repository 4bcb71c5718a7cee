// The three curve classes: construction, their script classes, what each
// marks for the collector, the curve's change-stamp refresh, the curve's
// leaving of the curve table when it is released, and the owned texts and
// arrays their destructors free.
#include "Files/TimeLine/AnimCurve.h"

#include "Files/Code/GC.h"
#include "Files/Runner/GameData.h"
#include "Files/TimeLine/SequenceClasses.h"
#include "Files/TimeLine/SequenceProperties.h"
#include "Platform/MemoryManager.h"

#include <cstring>

namespace
{

// Replaces an owned object array with a copy of `count` entries of `list`,
// recording each entry as a reference of `owner`.
template <typename T>
bool ReplaceObjectArray(ZkObjectBase* owner, T**& array, int32_t& arrayCount, T* const* list, int32_t count)
{
    // A refused list leaves the old array in place. A count of 0 is accepted even with a null list
    // and empties the array.
    if (count < 0 || (count > 0 && list == nullptr))
        return false;
    T** copy = nullptr;
    if (count > 0)
    {
        copy = static_cast<T**>(ZK_ALLOC(sizeof(T*) * size_t(count)));
        if (copy == nullptr)
            return false;
        std::memcpy(copy, list, sizeof(T*) * size_t(count));
    }
    // The old array is freed only once the copy exists, so running out of memory changes nothing,
    // and `list` may even be the current array.
    ZK_FREE(array);
    array = copy;
    arrayCount = count;
    for (int32_t i = 0; i < count; ++i)
        GC_WriteBarrier(owner, copy[i]);
    return true;
}

} // namespace

// ---- Points ------------------------------------------------------------------------------

CCurvePoint::CCurvePoint()
    : posx(0.0f), value(0.0f), handleInX(0.0f), handleInY(0.0f), handleOutX(0.0f), handleOutY(0.0f)
{
    kind = kObjectKindCurvePoint;
    const SequencePropertyTable table = SequenceProperties_CurvePoint();
    SequenceClass_Apply(this, kSequenceClassCurvePoint, table.rows, table.count);
}

// ---- Channels ----------------------------------------------------------------------------

CAnimCurveChannel::CAnimCurveChannel()
    : name(nullptr), type(kCurveChannelLinear), iterations(kCurveDefaultIterations), pointCount(0), points(nullptr),
      sampleCount(0), sampleCapacity(0), samples(nullptr)
{
    kind = kObjectKindAnimCurveChannel;
    const SequencePropertyTable table = SequenceProperties_AnimCurveChannel();
    SequenceClass_Apply(this, kSequenceClassAnimCurveChannel, table.rows, table.count);
}

CAnimCurveChannel::~CAnimCurveChannel()
{
    SequenceText_Free(&name);
    // Only the array of pointers is freed. The points are objects of the collector, kept alive
    // through Mark, and are not deleted here.
    ZK_FREE(points);
    ZK_FREE(samples);
    points = nullptr;
    samples = nullptr;
    pointCount = sampleCount = sampleCapacity = 0;
}

bool CAnimCurveChannel::Mark(uint32_t* bitmap, int32_t bitCount)
{
    // When the base gives false, the points are not walked and the caller gets false too.
    if (!ZkObjectBase::Mark(bitmap, bitCount))
        return false;
    for (int32_t i = 0; i < pointCount; ++i)
        MarkChild(points[i]);
    return true;
}

void CAnimCurveChannel::RefreshChangeStamp()
{
    if (PointsChangedSinceBuild())
        BuildSamples();
}

bool CAnimCurveChannel::PointsChangedSinceBuild()
{
    for (int32_t i = 0; i < pointCount; ++i)
    {
        // The first point newer than the channel's own stamp settles it. Null entries are skipped,
        // and a channel without points gives false.
        if (points[i] != nullptr && points[i]->HasChangedSince(modifiedStamp))
            return true;
    }
    return false;
}

bool CAnimCurveChannel::SetName(const char* text)
{
    return SequenceText_Replace(&name, text);
}

bool CAnimCurveChannel::SetPoints(CCurvePoint* const* list, int32_t count)
{
    return ReplaceObjectArray(this, points, pointCount, list, count);
}

// ---- Curves ------------------------------------------------------------------------------

CAnimCurve::CAnimCurve() : id(-1), name(nullptr), channelCount(0), channels(nullptr), fromGameData(false)
{
    kind = kObjectKindAnimCurve;
    const SequencePropertyTable table = SequenceProperties_AnimCurve();
    SequenceClass_Apply(this, kSequenceClassAnimCurve, table.rows, table.count);
}

CAnimCurve::~CAnimCurve()
{
    SequenceText_Free(&name);
    // The channels themselves are left to the collector. Leaving the curve table is the work of
    // Release and ClearWeakRefs, not of the destructor.
    ZK_FREE(channels);
    channels = nullptr;
    channelCount = 0;
}

bool CAnimCurve::Mark(uint32_t* bitmap, int32_t bitCount)
{
    if (!ZkObjectBase::Mark(bitmap, bitCount))
        return false;
    // Only the direct children are handed on here; the points are walked by the channel's own
    // Mark.
    for (int32_t i = 0; i < channelCount; ++i)
        MarkChild(channels[i]);
    return true;
}

void CAnimCurve::Release(bool keepSmallMap)
{
    // The curve leaves the table first, so the table does not still list a curve whose base-class
    // release has begun.
    g_AnimCurveManager.Unregister(this);
    CSequenceBaseClass::Release(keepSmallMap);
}

void CAnimCurve::ClearWeakRefs()
{
    // Covers a curve that comes here without passing through Release. When both run, the curve is
    // unregistered twice, so Unregister has to accept one it no longer holds.
    g_AnimCurveManager.Unregister(this);
    ZkObjectBase::ClearWeakRefs();
}

void CAnimCurve::RefreshChangeStamp()
{
    // Taken before the loop so that every channel is measured against the same stamp, even if
    // modifiedStamp moves on the way. If it went from 10 to 12 at the first channel, the second
    // would still be given 10.
    const int32_t since = modifiedStamp;
    // The count is read again after each channel.
    for (int32_t i = 0; i < channelCount; ++i)
        TakeStampOf(channels[i], since);
}

bool CAnimCurve::SetName(const char* text)
{
    return SequenceText_Replace(&name, text);
}

bool CAnimCurve::SetChannels(CAnimCurveChannel* const* list, int32_t count)
{
    // False means the old channels are still in place, as after a negative count or a failed
    // allocation.
    return ReplaceObjectArray(this, channels, channelCount, list, count);
}
