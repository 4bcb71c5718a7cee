// Sampling and evaluation of curve channels: the sample table built from the
// points by the channel's type (linear, smooth, bezier), its lazy rebuild by
// change stamps, and the interpolation in it.
#include "Files/TimeLine/AnimCurve.h"

#include "Files/Base/Console.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr const char* kSmoothTooFewPoints =
    "Cannot evaluate catmull-rom animation curve, a minimum of 2 points is required\n";
constexpr const char* kBezierTooFewPoints =
    "Cannot evaluate bezier animation curve, a minimum of 2 points is required\n";
constexpr const char* kTooManySamples =
    "Animation curve channel would need %lld samples, more than %lld; it keeps none\n";

constexpr int32_t kMinSampledPoints = 2;
// The sample table doubles from this capacity; past kMaxSampleCapacity it
// stops growing.
constexpr int32_t kFirstSampleCapacity = 1;
constexpr int32_t kMaxSampleCapacity = int32_t(1) << 30;
// Distance taken between two points at the same place, for the knot spacing.
constexpr double kCoincidentDistance = 0.01;
// Knot spacing exponent of the centripetal form.
constexpr double kKnotExponent = 0.5;
// Entries of the smooth scratch list beyond the point count (the repeated
// first and last point).
constexpr int64_t kScratchExtra = 2;

// The scratch list every smooth build shares (main thread only).
CurveSample* g_Scratch = nullptr;
int32_t g_ScratchCapacity = 0;

bool ReserveScratch(int64_t entries)
{
    if (entries <= g_ScratchCapacity)
        return true;
    if (entries > kMaxSampleCapacity)
        return false;
    void* block = ZK_REALLOC(g_Scratch, sizeof(CurveSample) * size_t(entries));
    if (block == nullptr)
        return false;
    g_Scratch = static_cast<CurveSample*>(block);
    g_ScratchCapacity = int32_t(entries);
    return true;
}

bool WithinSampleLimit(int64_t needed)
{
    if (needed <= kCurveMaxSamples)
        return true;
    g_pConsole->Output(kTooManySamples, static_cast<long long>(needed), static_cast<long long>(kCurveMaxSamples));
    return false;
}

// The newest stamp handed out so far: the counter is the stamp the next
// change takes.
int32_t NewestStamp()
{
    return static_cast<int32_t>(static_cast<uint32_t>(SequenceChangeCounter()) - 1u);
}

// The knot step between two points of the centripetal form: the square root
// of their distance.
double KnotStep(const CurveSample& a, const CurveSample& b)
{
    const double dx = double(b.x) - double(a.x);
    const double dy = double(b.y) - double(a.y);
    const double squared = dx * dx + dy * dy;
    const double distance = squared == 0.0 ? kCoincidentDistance : std::sqrt(squared);
    return std::pow(distance, kKnotExponent);
}

// (wa a + wb b) / sum, in double precision, rounded to single precision.
CurveSample Blend(const CurveSample& a, double wa, const CurveSample& b, double wb, double sum)
{
    return {static_cast<float>((wa * a.x + wb * b.x) / sum), static_cast<float>((wa * a.y + wb * b.y) / sum)};
}

// The point of the cubic from p0 to p3 with control points c1 and c2 at t.
float Cubic(float p0, float c1, float c2, float p3, float t)
{
    const float u = 1.0f - t;
    return p0 * u * u * u + 3.0f * c1 * u * u * t + 3.0f * c2 * u * t * t + p3 * t * t * t;
}

} // namespace

void AnimCurve_FreeScratch()
{
    ZK_FREE(g_Scratch);
    g_Scratch = nullptr;
    g_ScratchCapacity = 0;
}

// ---- Evaluation ------------------------------------------------------------------------

// A rebuild stamps the channel with the newest stamp, not the counter
// itself: a point changed right afterwards takes the counter's value as its
// stamp, and must compare as newer than the channel.
void CAnimCurveChannel::UpdateSamples()
{
    if (sampleCount == 0)
    {
        BuildSamples();
        modifiedStamp = NewestStamp();
        return;
    }
    if (refreshedStamp < SequenceChangeCounter())
    {
        const bool changed = PointsChangedSinceBuild();
        refreshedStamp = SequenceChangeCounter();
        if (changed)
        {
            BuildSamples();
            modifiedStamp = NewestStamp();
        }
    }
}

const CurveSample* CAnimCurveChannel::GetSamples(int32_t* count)
{
    UpdateSamples();
    if (count != nullptr)
        *count = sampleCount;
    return samples;
}

float CAnimCurveChannel::Evaluate(float x)
{
    UpdateSamples();
    // The search needs an interval: a table of one sample is that sample's
    // value, an empty one 0.
    if (sampleCount < kMinSampledPoints)
        return sampleCount == 1 ? samples[0].y : 0.0f;
    if (x < 0.0f)
        x = 0.0f;
    else if (x > 1.0f)
        x = 1.0f;

    // Every step keeps lo < mid <= hi, so lo + 1 is a sample.
    int32_t lo = 0;
    int32_t hi = sampleCount - 1;
    int32_t mid = hi / 2;
    while (mid != 0)
    {
        if (x < samples[mid].x)
        {
            hi = mid;
            const int32_t next = (lo + mid) / 2;
            if (next == lo)
                break;
            mid = next;
        }
        else
        {
            lo = mid;
            const int32_t next = (mid + hi) / 2;
            if (next == mid)
                break;
            mid = next;
        }
    }

    const CurveSample& a = samples[lo];
    const CurveSample& b = samples[lo + 1];
    if (a.x == b.x)
        return a.y;
    return a.y + (x - a.x) / (b.x - a.x) * (b.y - a.y);
}

// ---- Building ----------------------------------------------------------------------------

bool CAnimCurveChannel::AppendSample(float x, float y)
{
    if (sampleCount == sampleCapacity)
    {
        if (sampleCapacity >= kMaxSampleCapacity)
            return false;
        const int32_t capacity = sampleCapacity == 0 ? kFirstSampleCapacity : sampleCapacity * 2;
        void* block = ZK_REALLOC(samples, sizeof(CurveSample) * size_t(capacity));
        if (block == nullptr)
            return false;
        samples = static_cast<CurveSample*>(block);
        sampleCapacity = capacity;
    }
    samples[sampleCount++] = {x, y};
    return true;
}

void CAnimCurveChannel::BuildSamples()
{
    sampleCount = 0;
    if (type == kCurveChannelSmooth)
        SampleSmooth();
    else if (type == kCurveChannelBezier)
        SampleBezier();
    else
        SampleLinear();
    for (int32_t i = 0; i < pointCount; ++i)
    {
        if (points[i] != nullptr)
            modifiedStamp = std::max(modifiedStamp, points[i]->modifiedStamp);
    }
}

void CAnimCurveChannel::SampleLinear()
{
    for (int32_t i = 0; i < pointCount; ++i)
    {
        if (points[i] != nullptr && !AppendSample(points[i]->posx, points[i]->value))
            return;
    }
}

// Centripetal Catmull-Rom in the Barry-Goldman form, over the points with
// their values shifted to start at 0 and, when they span more than 1, scaled
// to span 1, so that the knot spacing does not depend on the value range.
// The first and last point are repeated to give the end pieces their outer
// points. Within a piece, x never goes back and never passes the piece's end.
void CAnimCurveChannel::SampleSmooth()
{
    int32_t n = 0;
    float minV = 0.0f;
    float maxV = 0.0f;
    for (int32_t i = 0; i < pointCount; ++i)
    {
        if (points[i] == nullptr)
            continue;
        minV = n == 0 ? points[i]->value : std::min(minV, points[i]->value);
        maxV = n == 0 ? points[i]->value : std::max(maxV, points[i]->value);
        ++n;
    }
    if (n < kMinSampledPoints)
    {
        g_pConsole->Output("%s", kSmoothTooFewPoints);
        return;
    }
    const int64_t perPiece = std::max(iterations, 0);
    if (!WithinSampleLimit(perPiece * (n - 1) + 1) || !ReserveScratch(int64_t(n) + kScratchExtra))
        return;

    const float range = maxV - minV;
    const float scale = range > 1.0f ? 1.0f / range : 1.0f;
    const float span = range > 1.0f ? range : 1.0f;
    CurveSample* w = g_Scratch;
    const CCurvePoint* last = nullptr;
    int32_t filled = 1;
    for (int32_t i = 0; i < pointCount; ++i)
    {
        if (points[i] == nullptr)
            continue;
        last = points[i];
        w[filled++] = {last->posx, (last->value - minV) * scale};
    }
    w[0] = w[1];
    w[n + 1] = w[n];

    for (int32_t piece = 0; piece + 1 < n; ++piece)
    {
        const CurveSample* p = w + piece;
        const double t0 = 0.0;
        const double t1 = t0 + KnotStep(p[0], p[1]);
        const double t2 = t1 + KnotStep(p[1], p[2]);
        const double t3 = t2 + KnotStep(p[2], p[3]);
        float prev = p[1].x;
        for (int32_t k = 0; k < iterations; ++k)
        {
            const double t = t1 + k * ((t2 - t1) / iterations);
            const CurveSample a1 = Blend(p[0], t1 - t, p[1], t - t0, t1 - t0);
            const CurveSample a2 = Blend(p[1], t2 - t, p[2], t - t1, t2 - t1);
            const CurveSample a3 = Blend(p[2], t3 - t, p[3], t - t2, t3 - t2);
            const CurveSample b1 = Blend(a1, t2 - t, a2, t - t0, t2 - t0);
            const CurveSample b2 = Blend(a2, t3 - t, a3, t - t1, t3 - t1);
            const CurveSample c = Blend(b1, t2 - t, b2, t - t1, t2 - t1);
            float x = std::max(c.x, prev);
            if (x >= p[2].x)
                x = p[2].x;
            prev = x;
            if (!AppendSample(x, minV + span * c.y))
                return;
        }
    }
    AppendSample(last->posx, last->value);
}

// Cubic bezier pieces from each point to the next, the control points being
// the first point's out-handle and the second's in-handle.
void CAnimCurveChannel::SampleBezier()
{
    int32_t n = 0;
    for (int32_t i = 0; i < pointCount; ++i)
        n += points[i] != nullptr ? 1 : 0;
    if (n < kMinSampledPoints)
    {
        g_pConsole->Output("%s", kBezierTooFewPoints);
        return;
    }
    const int64_t steps = 2 * int64_t(iterations);
    if (steps > 0 && !WithinSampleLimit(steps * (n - 1) + 1))
        return;
    const float step = steps > 0 ? 1.0f / static_cast<float>(steps) : 0.0f;

    const CCurvePoint* a = nullptr;
    for (int32_t i = 0; i < pointCount; ++i)
    {
        const CCurvePoint* b = points[i];
        if (b == nullptr)
            continue;
        if (a != nullptr)
        {
            for (int64_t j = 0; j < steps; ++j)
            {
                const float t = static_cast<float>(j) * step;
                const float x = Cubic(a->posx, a->posx + a->handleOutX, b->posx + b->handleInX, b->posx, t);
                const float y = Cubic(a->value, a->value + a->handleOutY, b->value + b->handleInY, b->value, t);
                if (!AppendSample(x, y))
                    return;
            }
        }
        a = b;
    }
    AppendSample(a->posx, a->value);
}
