// The play head of a sequence instance: loop modes and the advance of one
// step (CSequence::WrapHeadPosition and CSequenceInstance::AdvanceHead in
// Sequence.h).
#include "Files/Sprite/Sprite.h"
#include "Files/TimeLine/Sequence.h"

#include <cfloat>
#include <cmath>
#include <limits>

namespace
{

void WrapPlayOnce(float length, float* head, const float* direction, bool* finished, bool* wrapped)
{
    if (*head <= 0.0f)
    {
        *head = 0.0f;
        if (*direction < 0.0f)
            *finished = *wrapped = true;
    }
    else if (*head >= length)
    {
        *head = length;
        if (*direction > 0.0f)
            *finished = *wrapped = true;
    }
}

void WrapLoop(float length, float* head, bool* wrapped)
{
    if (*head < 0.0f || *head >= length)
    {
        *wrapped = true;
        *head = PositiveFmod(*head, length);
    }
}

// The number of whole lengths the head has run is only needed for its
// parity, taken on the float value so that no head, however large or not
// finite, is turned into an integer. A quotient that is not finite (an
// infinite head, a length of 0) leaves head and direction as they are.
void WrapPingPong(float length, float* head, float* direction, bool* wrapped)
{
    const bool wasNegative = *head < 0.0f;
    if (wasNegative)
        *head = -*head;
    if (!wasNegative && *head < length)
        return;
    *wrapped = true;
    const float lengths = *head / length;
    if (!std::isfinite(lengths))
        return;
    const float rest = PositiveFmod(*head, length);
    if (std::fmod(std::trunc(static_cast<double>(lengths)), 2.0) == 0.0)
    {
        *direction = 1.0f;
        *head = rest;
    }
    else
    {
        *direction = -1.0f;
        *head = length - rest;
    }
}

// Narrows a head computed in double; values past the float range become
// infinities instead of an out-of-range conversion.
float NarrowHead(double value)
{
    if (value > FLT_MAX)
        return std::numeric_limits<float>::infinity();
    if (value < -FLT_MAX)
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

} // namespace

void CSequence::WrapHeadPosition(float* head, float* direction, bool* finished, bool* wrapped) const
{
    if (head == nullptr || direction == nullptr)
        return;
    bool finishedHere = false;
    bool wrappedHere = false;
    switch (loopmode)
    {
    case kLoopModePlayOnce:
        WrapPlayOnce(length, head, direction, &finishedHere, &wrappedHere);
        break;
    case kLoopModeLoop:
        WrapLoop(length, head, &wrappedHere);
        break;
    case kLoopModePingPong:
        WrapPingPong(length, head, direction, &wrappedHere);
        break;
    default:
        break;
    }
    if (finished != nullptr)
        *finished = finishedHere;
    if (wrapped != nullptr && wrappedHere)
        *wrapped = true;
}

bool CSequenceInstance::IsDueForStep(uint32_t changedProperties) const
{
    if (changedProperties != 0)
        return true;
    if (!paused)
        return !finished;
    return !spawned && !finished;
}

bool CSequenceInstance::AdvanceHead(const CSequence* playing, float fps)
{
    if (playing == nullptr)
        return false;
    lastHeadPosition = headPosition;
    if (!paused && !finished)
    {
        double speed = playing->playbackSpeed;
        if (playing->playbackSpeedType == kSequenceSpeedPerSecond)
            speed /= static_cast<double>(fps);
        const double step = static_cast<double>(headDirection * speedScale) * speed;
        headPosition = NarrowHead(static_cast<double>(headPosition) + step);
    }
    bool finishedNow = false;
    bool wrappedNow = false;
    playing->WrapHeadPosition(&headPosition, &headDirection, &finishedNow, &wrappedNow);
    wrapped = wrappedNow;
    return finishedNow;
}
