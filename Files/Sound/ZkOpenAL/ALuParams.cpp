// Per-source mixing parameters: listener space, distance attenuation by the
// source's own model, cone, gain limits, doppler and panning.
#include "Files/Sound/ZkOpenAL/ALu.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr float kPi = 3.14159265358979323846f;
constexpr float kDegreesPerRadian = 180.0f / kPi;
constexpr float kPanQuarter = 128.0f; // panning entries per quarter turn
// The mirroring in PanningEntry only meets up at the quarter turns while this equals two times
// kPanQuarter.
constexpr int kPanHalf = MIXER_PANNING_ENTRIES / 2;

struct Vec3
{
    float x, y, z;
};

Vec3 Load(const float* v)
{
    return {v[0], v[1], v[2]};
}
float Dot(const Vec3& a, const Vec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
float Length(const Vec3& v)
{
    return std::sqrt(Dot(v, v));
}
Vec3 Cross(const Vec3& a, const Vec3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// A zero vector stays zero rather than becoming NaN, and callers rely on that for unset
// directions.
void NormaliseInPlace(Vec3& v)
{
    const float length = Length(v);
    if (length != 0.0f)
        v = {v.x / length, v.y / length, v.z / length};
}

struct ListenerBasis
{
    Vec3 right, up, at;
};

// The at component is negated, so ahead is negative z: facing (0,0,-1), a point at (0,0,-5) keeps
// z = -5.
Vec3 Rotate(const ListenerBasis& basis, const Vec3& v)
{
    return {Dot(v, basis.right), Dot(v, basis.up), -Dot(v, basis.at)};
}

struct SourceInListenerSpace
{
    Vec3 position, direction, velocity, listenerVelocity;
};

// A source-relative source is already in listener space; its listener velocity stays zero, so only
// its own motion shifts the pitch.
SourceInListenerSpace ToListenerSpace(const MixerSource* source, const ALCcontext_struct* context)
{
    SourceInListenerSpace out{Load(source->position), Load(source->direction), Load(source->velocity), {0, 0, 0}};
    if (source->sourceRelative)
        return out;
    ListenerBasis basis{{0, 0, 0}, Load(context->listenerUp), Load(context->listenerAt)};
    NormaliseInPlace(basis.at);
    NormaliseInPlace(basis.up);
    basis.right = Cross(basis.at, basis.up);
    // The cross product of two unit vectors is shorter than 1 unless they are perpendicular, so it
    // needs its own normalising.
    NormaliseInPlace(basis.right);
    const Vec3 listener = Load(context->listenerPosition);
    const Vec3 d{out.position.x - listener.x, out.position.y - listener.y, out.position.z - listener.z};
    out.position = Rotate(basis, d);
    // Direction and velocity are only rotated; subtracting the listener position applies to points
    // alone.
    out.direction = Rotate(basis, out.direction);
    out.velocity = Rotate(basis, out.velocity);
    out.listenerVelocity = Rotate(basis, Load(context->listenerVelocity));
    return out;
}

// With ref 1, rolloff 1 and u 4 this gives 1 / (1 + 3) = 0.25. Unclamped, a u below ref can give
// more than 1, which maxGain limits later.
float InverseFactor(float u, float ref, float rolloff)
{
    const float denominator = ref + rolloff * (u - ref);
    if (ref <= 0.0f || denominator <= 0.0f)
        return 1.0f;
    return ref / denominator;
}

float LinearFactor(float u, float ref, float max, float rolloff)
{
    // Equal distances would divide by zero below.
    if (ref == max)
        return 1.0f;
    return 1.0f - rolloff * (u - ref) / (max - ref);
}

// With ref 2, rolloff 1 and u 4 this gives 2 to the power -1 = 0.5. A u of 0 would give infinity
// for a positive rolloff, hence the guard.
float ExponentFactor(float u, float ref, float rolloff)
{
    if (u <= 0.0f || ref <= 0.0f)
        return 1.0f;
    return static_cast<float>(std::pow(static_cast<double>(u) / ref, -static_cast<double>(rolloff)));
}

// The fall to 0 at the maximum distance of the two last models.
double EdgeFalloff(float u, float ref, float max)
{
    // Needs ref < max and u within ref..max, which both callers ensure. With ref 1, max 9 and u 5
    // it is 0.5 to the power 5/9, about 0.68.
    return std::pow(static_cast<double>(max - u) / static_cast<double>(max - ref), static_cast<double>(u) / max);
}

// Panning entry of a listener-space direction (x right, z behind).
int PanningEntry(float x, float z)
{
    const float ax = std::fabs(x);
    const float sum = ax + std::fabs(z);
    int k = 0;
    // Converting NaN or infinity to int is undefined, so such input keeps entry 0, as does a
    // source straight overhead.
    if (sum != 0.0f && std::isfinite(sum))
        k = static_cast<int>(ax * kPanQuarter / sum + 0.5f);
    if (z > 0.0f)
        k = kPanHalf - k;
    if (x < 0.0f)
        k = MIXER_PANNING_ENTRIES - k;
    // A tiny negative x rounds k to 0 and the mirroring turns it into MIXER_PANNING_ENTRIES, one
    // past the table; the modulo brings it back to 0.
    return ((k % MIXER_PANNING_ENTRIES) + MIXER_PANNING_ENTRIES) % MIXER_PANNING_ENTRIES;
}

// Velocities are projected on the unit vector from source to listener, so an approaching source
// raises the pitch: s 340, d 1, vs 34 and vl 0 give 340 / 306, about 1.11.
float DopplerFactor(const MixerSource* source, const ALCcontext_struct* context, const SourceInListenerSpace& space,
                    const Vec3& toListener)
{
    const float d = context->dopplerFactor * source->dopplerScale;
    if (d == 0.0f)
        return 1.0f;
    const float s = context->dopplerVelocity * context->speedOfSound;
    const float m = s / d;
    auto limit = [m](float v)
    {
        // At v = m the term s - d * v is zero; pulling v back to m - 1 makes it d. With s 340 and
        // d 1, a speed of 400 becomes 339.
        if (v >= m)
            return m - 1.0f;
        if (v <= -m)
            return 1.0f - m;
        return v;
    };
    const float vs = limit(Dot(space.velocity, toListener));
    const float vl = limit(Dot(space.listenerVelocity, toListener));
    return (s - d * vl) / (s - d * vs);
}

} // namespace

float Mixer_DistanceFactor(ALenum model, float dist, float ref, float max, float rolloff)
{
    // When ref exceeds max this yields max; the clamped models return 1 in that case before using
    // it.
    const float clamped = std::min(std::max(dist, ref), max);
    switch (model)
    {
    case AL_INVERSE_DISTANCE:
        return InverseFactor(dist, ref, rolloff);
    case AL_INVERSE_DISTANCE_CLAMPED:
        return ref > max ? 1.0f : InverseFactor(clamped, ref, rolloff);
    case AL_LINEAR_DISTANCE:
        // Even the unclamped linear model stops at max, so the gain does not keep falling beyond
        // it.
        return LinearFactor(std::min(dist, max), ref, max, rolloff);
    case AL_LINEAR_DISTANCE_CLAMPED:
        return ref > max ? 1.0f : LinearFactor(clamped, ref, max, rolloff);
    case AL_EXPONENT_DISTANCE:
        return ExponentFactor(dist, ref, rolloff);
    case AL_EXPONENT_DISTANCE_CLAMPED:
        return ref > max ? 1.0f : ExponentFactor(clamped, ref, rolloff);
    case AL_ZK_DISTANCE_MODEL_7:
    {
        const float denominator = ref + rolloff * (clamped - ref);
        // Equality is refused too, because EdgeFalloff divides by max - ref.
        if (ref >= max || ref <= 0.0f || denominator <= 0.0f)
            return 1.0f;
        return static_cast<float>(ref / denominator * EdgeFalloff(clamped, ref, max));
    }
    case AL_ZK_DISTANCE_MODEL_8:
    {
        if (ref >= max || ref <= 0.0f)
            return 1.0f;
        const double power = std::pow(static_cast<double>(clamped) / ref, -static_cast<double>(rolloff));
        return static_cast<float>(power * EdgeFalloff(clamped, ref, max));
    }
    default:
        return 1.0f;
    }
}

float Mixer_ConeFactor(float angle, float inner, float outer, float outerGain)
{
    if (inner <= angle && angle <= outer)
    {
        // A cone whose inner and outer angles meet has no transition band.
        if (outer == inner)
            return 1.0f;
        // Inner 60, outer 120 and outerGain 0.2 give 1 + 0.5 * -0.8 = 0.6 at 90 degrees.
        return 1.0f + (angle - inner) / (outer - inner) * (outerGain - 1.0f);
    }
    if (angle > outer)
        return outerGain;
    return 1.0f;
}

void Mixer_CalcSourceParams(const MixerSource* source, const ALCcontext_struct* context, const ALCdevice_struct* device,
                            float* out, float gain, int /*mode*/)
{
    std::fill(out, out + MIXER_PARAM_COUNT, 0.0f);
    const SourceInListenerSpace space = ToListenerSpace(source, context);

    const float dist = Length(space.position);
    Vec3 toListener{-space.position.x, -space.position.y, -space.position.z};
    if (dist != 0.0f)
        toListener = {toListener.x / dist, toListener.y / dist, toListener.z / dist};
    Vec3 direction = space.direction;
    NormaliseInPlace(direction);

    gain *= Mixer_DistanceFactor(source->distanceModel, dist, source->referenceDistance, source->maxDistance,
                                 source->rolloffFactor);
    // Rounding can push the dot product of two unit vectors just past 1, where acos returns NaN.
    const float cosine = std::clamp(Dot(toListener, direction), -1.0f, 1.0f);
    const float angle = std::acos(cosine) * kDegreesPerRadian;
    gain *= Mixer_ConeFactor(angle, source->coneInnerAngle, source->coneOuterAngle, source->coneOuterGain);
    // The minimum is applied last and wins over a smaller maximum. Listener gain follows both
    // limits: 0.1 raised to a minimum of 0.3, times 0.5, leaves 0.15.
    gain = std::min(gain, source->maxGain);
    gain = std::max(gain, source->minGain);
    gain *= context->listenerGain;

    // Distance, cone and gain limits still apply here; only panning and doppler are skipped.
    if (source->noSpatialise)
    {
        out[MIXER_FRONT_LEFT] = gain;
        out[MIXER_FRONT_RIGHT] = gain;
        out[MIXER_PARAM_PITCH] = 1.0f;
        return;
    }
    out[MIXER_PARAM_PITCH] = DopplerFactor(source, context, space, toListener);

    float x = space.position.x;
    float z = space.position.z;
    // Inside the reference distance the scaled vector is shorter than 1, so sound spreads to all
    // channels as the source nears. One unit to the right with reference 4 gives directional 0.25.
    const float scale = std::max(dist, source->referenceDistance);
    if (scale > 0.0f)
    {
        x /= scale;
        z /= scale;
    }
    const int entry = PanningEntry(x, z);
    const float directional = std::sqrt(x * x + z * z);
    // The upper bound keeps the gains clear of the pitch slot that follows them.
    const int channels = std::clamp<int>(device->outputChannels, 0, MIXER_MAX_CHANNELS);
    // Dividing by the root of the channel count keeps the summed power of the ambient share
    // independent of that count.
    const float ambient = channels > 0 ? (1.0f - directional) / std::sqrt(static_cast<float>(channels)) : 0.0f;
    for (int c = 0; c < channels; ++c)
    {
        const int speaker = std::clamp<int>(device->speakerToChannel[c], 0, MIXER_MAX_CHANNELS - 1);
        out[c] = (ambient + directional * device->panningTable[entry][speaker]) * gain;
    }
}
