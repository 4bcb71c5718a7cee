// The area under a parameter track's channel samples: how far an animated
// image speed has moved the image since a key began.
#include "Files/TimeLine/SequenceParameterTrack.h"

#include <algorithm>

namespace
{

// The area of the value over [p, q] inside the segment from sample i to
// sample i + 1.
float SegmentArea(const CurveSample* list, int32_t i, float p, float q, bool linear)
{
    const CurveSample& left = list[i];
    const CurveSample& right = list[i + 1];
    const float gap = right.x - left.x;
    if (!linear || !(gap > 0.0f))
        return left.y * (q - p);
    const float slope = (right.y - left.y) / gap;
    const float atP = left.y + (p - left.x) * slope;
    const float atQ = left.y + (q - left.x) * slope;
    return (q - p) * (atP + atQ) * 0.5f;
}

} // namespace

bool CSequenceParameterTrack::Integrate(int32_t channel, float* out, float a, float b)
{
    if (out == nullptr || !StoreUsable(GetKeyframeStore()))
        return false;
    if (channel < 0 || channel >= channelCount || sampleCounts[channel] <= 0)
        return false;
    if (!(b - a > 0.0f))
    {
        *out = 0.0f;
        return true;
    }
    const CurveSample* list = samples[channel];
    const int32_t count = sampleCounts[channel];
    const bool linear = interpolation == kInterpolationLinear;
    float area = 0.0f;
    // Before the first sample: its value.
    if (a < list[0].x)
        area += list[0].y * (std::min(b, list[0].x) - a);
    for (int32_t i = 0; i + 1 < count; ++i)
    {
        const float p = std::max(a, list[i].x);
        const float q = std::min(b, list[i + 1].x);
        if (q > p)
            area += SegmentArea(list, i, p, q, linear);
    }
    // After the last sample: its value.
    const CurveSample& last = list[count - 1];
    if (b > last.x)
        area += last.y * (b - std::max(a, last.x));
    *out = area < 0.0f ? 0.0f : area;
    return true;
}
