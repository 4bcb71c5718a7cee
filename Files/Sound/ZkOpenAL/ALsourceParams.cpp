// Source parameters: alSourcef / alSourcei / alSource3f and their getters.
// Every parameter is listed once in SOURCE_PARAMS; what each set and get
// function accepts follows from its row.
#include "Files/Sound/ZkOpenAL/ALbuffer.h"
#include "Files/Sound/ZkOpenAL/ALsource.h"
#include <cfloat>
#include <climits>
#include <cmath>

namespace
{
// Sets and reads source parameters through one table, which tells for each code how it may be set,
// how it may be read, its float range and, for a plain float, the member that holds it. Rows with
// a member are written straight through the member pointer; the others go to SetOffset, SetBuffer
// or a switch. Setters and getters hold the context mutex, find the source and then the row. An
// unknown source name sets AL_INVALID_NAME in the getters, while the setters return without an
// error. The three vectors of alSource3f are handled outside the table.
enum class SetKind
{
    None,  // not settable
    Float, // alSourcef
    Int,   // alSourcei
};

enum class GetKind
{
    None, // not readable
    // Readable by either getter; alGetSourcei truncates, so a rolloff factor of 0.75 reads as 0.
    Both,
    Int,   // alGetSourcei only
    Float, // alGetSourcef only
};

// The largest finite float, so the range check in alSourcef still refuses infinity.
constexpr float UNBOUNDED = FLT_MAX;

struct SourceParam
{
    ALenum param;
    SetKind set;
    GetKind get;
    // Both ends are accepted. Only alSourcef checks the range; rows set through alSourcei hold 0
    // and 0, which nothing compares.
    float low; // accepted range of a float set
    float high;
    // A null field sends a float set to SetOffset and a read to the switch in ReadParam, so a new
    // readable row without a field needs its own case there.
    float MixerSource::*field; // the plain float field, or null for special rows
};

// FindParam returns the first match, so a code must not be listed twice.
constexpr SourceParam SOURCE_PARAMS[] = {
    {AL_SOURCE_RELATIVE, SetKind::Int, GetKind::Int, 0, 0, nullptr},
    {AL_CONE_INNER_ANGLE, SetKind::Float, GetKind::Both, 0, MIXER_MAX_CONE_ANGLE, &MixerSource::coneInnerAngle},
    {AL_CONE_OUTER_ANGLE, SetKind::Float, GetKind::Both, 0, MIXER_MAX_CONE_ANGLE, &MixerSource::coneOuterAngle},
    {AL_PITCH, SetKind::Float, GetKind::Float, 0, UNBOUNDED, &MixerSource::pitch},
    {AL_LOOPING, SetKind::Int, GetKind::Int, 0, 0, nullptr},
    {AL_BUFFER, SetKind::Int, GetKind::Int, 0, 0, nullptr},
    {AL_GAIN, SetKind::Float, GetKind::Float, 0, UNBOUNDED, &MixerSource::gain},
    {AL_MIN_GAIN, SetKind::Float, GetKind::Float, 0, 1, &MixerSource::minGain},
    {AL_MAX_GAIN, SetKind::Float, GetKind::Float, 0, 1, &MixerSource::maxGain},
    {AL_SOURCE_STATE, SetKind::None, GetKind::Int, 0, 0, nullptr},
    {AL_BUFFERS_QUEUED, SetKind::None, GetKind::Int, 0, 0, nullptr},
    {AL_BUFFERS_PROCESSED, SetKind::None, GetKind::Int, 0, 0, nullptr},
    {AL_REFERENCE_DISTANCE, SetKind::Float, GetKind::Both, 0, UNBOUNDED, &MixerSource::referenceDistance},
    {AL_ROLLOFF_FACTOR, SetKind::Float, GetKind::Both, 0, UNBOUNDED, &MixerSource::rolloffFactor},
    {AL_CONE_OUTER_GAIN, SetKind::Float, GetKind::Float, 0, 1, &MixerSource::coneOuterGain},
    {AL_MAX_DISTANCE, SetKind::Float, GetKind::Both, 0, UNBOUNDED, &MixerSource::maxDistance},
    {AL_SEC_OFFSET, SetKind::Float, GetKind::Both, 0, UNBOUNDED, nullptr},
    {AL_SAMPLE_OFFSET, SetKind::Float, GetKind::Both, 0, UNBOUNDED, nullptr},
    {AL_BYTE_OFFSET, SetKind::Float, GetKind::Both, 0, UNBOUNDED, nullptr},
    {AL_SOURCE_TYPE, SetKind::None, GetKind::Int, 0, 0, nullptr},
    {AL_ZK_DOPPLER_SCALE, SetKind::Float, GetKind::Both, 0, 1, &MixerSource::dopplerScale},
    {AL_ZK_DISTANCE_MODEL, SetKind::Int, GetKind::Int, 0, 0, nullptr},
    {AL_ZK_NO_SPATIALISE, SetKind::Int, GetKind::None, 0, 0, nullptr},
};

const SourceParam* FindParam(ALenum param)
{
    for (const SourceParam& row : SOURCE_PARAMS)
        if (row.param == param)
            return &row;
    return nullptr;
}

// Frames are 32-bit unsigned: offsets beyond that range stop at its end.
uint32_t FramesFromDouble(double frames)
{
    // Written as a negation so that NaN also ends here; casting NaN to an integer is undefined.
    if (!(frames > 0.0))
        return 0;
    // Casting a value beyond the 32-bit range is undefined, so it is held at the limit first.
    if (frames >= static_cast<double>(UINT32_MAX))
        return UINT32_MAX;
    return static_cast<uint32_t>(frames);
}

void SetOffset(MixerSource* source, ALenum param, float value)
{
    if (param == AL_SEC_OFFSET)
    {
        // Seconds need the current buffer's rate: 1.5 s at 22050 Hz gives frame 33075. Without a
        // current buffer the value is dropped and the position stays.
        if (source->currentBuffer != nullptr)
            source->positionFrames = FramesFromDouble(static_cast<double>(source->currentBuffer->frequency) * value);
    }
    else if (param == AL_SAMPLE_OFFSET)
        source->positionFrames = FramesFromDouble(value);
    // AL_BYTE_OFFSET is accepted and has no effect. The fraction is kept.
}

// True when the value is accepted; 0..1 for the two flags.
bool SetIntParam(MixerSource* source, ALenum param, ALint value)
{
    switch (param)
    {
    case AL_SOURCE_RELATIVE:
        if (value != 0 && value != 1)
            return false;
        source->sourceRelative = static_cast<uint8_t>(value);
        source->changed = 1;
        return true;
    case AL_LOOPING:
        if (value != 0 && value != 1)
            return false;
        source->looping = static_cast<uint8_t>(value);
        return true;
    case AL_ZK_DISTANCE_MODEL:
        source->distanceModel = value;
        return true;
    case AL_ZK_NO_SPATIALISE:
        // Any nonzero value counts as set, while the two flags above accept just 0 and 1.
        source->noSpatialise = value != 0 ? 1 : 0;
        return true;
    // AL_BUFFER does not come through here: alSourcei hands it to SetBuffer, which needs the
    // context as well.
    default:
        return false;
    }
}

// AL_BUFFER: only while initial or stopped. A known buffer becomes the
// current buffer at its loop start; 0 or an unknown name clears it.
void SetBuffer(ALCcontext_struct* context, MixerSource* source, ALint value)
{
    // The refusal comes before any write, so a playing or paused source keeps both its buffer and
    // its position.
    if (source->state != AL_INITIAL && source->state != AL_STOPPED)
        return Mixer_SetError(AL_INVALID_VALUE);
    MixerBuffer* buffer = value != 0 ? Mixer_FindBuffer(context, static_cast<ALuint>(value)) : nullptr;
    source->currentBuffer = buffer;
    if (buffer != nullptr)
        source->positionFrames = static_cast<uint32_t>(buffer->loopStart);
    else
    {
        source->buffersProcessed = 0;
        source->positionFrames = 0;
    }
}

bool IsPlayingOrPaused(const MixerSource* source)
{
    return source->state == AL_PLAYING || source->state == AL_PAUSED;
}

double OffsetSeconds(const MixerSource* source)
{
    // An initial or stopped source reads 0 even if an offset was set on it. The frequency test
    // keeps the division below from dividing by zero.
    if (!IsPlayingOrPaused(source) || source->currentBuffer == nullptr || source->currentBuffer->frequency <= 0)
        return 0.0;
    // Rounded to float here so that both getters start from the same value: 33075 frames at 22050
    // Hz give 1.5, which alGetSourcei returns as 1.
    return static_cast<float>(static_cast<double>(source->positionFrames) / source->currentBuffer->frequency);
}

// The value of a readable parameter, as a double that both getters convert.
double ReadParam(const SourceParam& row, const MixerSource* source)
{
    // A double holds every float and every 32-bit integer exactly, so nothing is lost before the
    // getter converts it.
    if (row.field != nullptr)
        return source->*row.field;
    switch (row.param)
    {
    case AL_SOURCE_RELATIVE:
        return source->sourceRelative;
    case AL_LOOPING:
        return source->looping;
    case AL_BUFFER:
        return source->currentBuffer != nullptr ? 1 : 0;
    case AL_SOURCE_STATE:
        return source->state;
    case AL_BUFFERS_QUEUED:
        return source->buffersQueued;
    case AL_BUFFERS_PROCESSED:
        return source->buffersProcessed;
    case AL_SEC_OFFSET:
        return OffsetSeconds(source);
    case AL_SAMPLE_OFFSET:
        // No rate is involved, so unlike AL_SEC_OFFSET this needs no current buffer.
        return IsPlayingOrPaused(source) ? source->positionFrames : 0;
    case AL_SOURCE_TYPE:
        return source->sourceType;
    case AL_ZK_DISTANCE_MODEL:
        return source->distanceModel;
    default: // AL_BYTE_OFFSET
        return 0;
    }
}

// AL_GAIN reads the gain the last mix applied, not the value last set.
double ReadFloatParam(const SourceParam& row, const MixerSource* source)
{
    // The two differ between a set and the next mix: after alSourcef changes the gain from 1.0 to
    // 0.5, this still gives 1.0 until the source is mixed.
    return row.param == AL_GAIN ? source->appliedGain : ReadParam(row, source);
}

// Truncation toward zero, held inside the integer range (the largest
// distance is far beyond it).
ALint TruncateToInt(double value)
{
    // NaN would fail both limit tests below and reach the cast, which is undefined for it.
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (value <= static_cast<double>(INT_MIN))
        return INT_MIN;
    // Within the limits the cast just drops the fraction: a cone angle of 359.9 reads as 359.
    return static_cast<ALint>(value);
}

// Shared front of the getters: null output, then the name, then the row.
template <typename Out, typename Read>
void GetSourceParam(ALuint name, ALenum param, Out* value, GetKind own, Read read)
{
    MixerContextLock lock;
    if (lock.context() == nullptr)
        return;
    if (value == nullptr)
        return Mixer_SetError(AL_INVALID_VALUE);
    MixerSource* source = Mixer_FindSource(lock.context(), name);
    if (source == nullptr)
        return Mixer_SetError(AL_INVALID_NAME);
    const SourceParam* row = FindParam(param);
    // own is the kind of the calling getter. AL_LOOPING is marked Int, so alGetSourcef gets
    // AL_INVALID_ENUM for it and the caller's value is not written.
    if (row == nullptr || (row->get != GetKind::Both && row->get != own))
        return Mixer_SetError(AL_INVALID_ENUM);
    *value = read(*row, source);
}
} // namespace

extern "C"
{

    void alSourcef(ALuint name, ALenum param, ALfloat value)
    {
        MixerContextLock lock;
        if (lock.context() == nullptr)
            return;
        MixerSource* source = Mixer_FindSource(lock.context(), name);
        if (source == nullptr)
            return;
        const SourceParam* row = FindParam(param);
        if (row == nullptr || row->set != SetKind::Float)
            return Mixer_SetError(AL_INVALID_ENUM);
        // The negated form refuses NaN together with values outside the range.
        if (!(value >= row->low && value <= row->high))
            return Mixer_SetError(AL_INVALID_VALUE);
        // Runs after the range check, so a pitch of 0 is legal and is stored as 0.001, which is
        // also what AL_PITCH then reads.
        if (row->param == AL_PITCH && value < MIXER_MIN_PITCH)
            value = MIXER_MIN_PITCH;
        if (row->field != nullptr)
            source->*row->field = value;
        else
            SetOffset(source, row->param, value);
        source->changed = 1;
    }

    void alSourcei(ALuint name, ALenum param, ALint value)
    {
        MixerContextLock lock;
        if (lock.context() == nullptr)
            return;
        MixerSource* source = Mixer_FindSource(lock.context(), name);
        if (source == nullptr)
            return;
        const SourceParam* row = FindParam(param);
        if (row == nullptr || row->set != SetKind::Int)
            return Mixer_SetError(AL_INVALID_ENUM);
        // Kept apart because it looks up the buffer in the context and can be refused for the
        // state of the source.
        if (param == AL_BUFFER)
            return SetBuffer(lock.context(), source, value);
        if (!SetIntParam(source, param, value))
            Mixer_SetError(AL_INVALID_VALUE);
    }

    void alSource3f(ALuint name, ALenum param, ALfloat x, ALfloat y, ALfloat z)
    {
        MixerContextLock lock;
        if (lock.context() == nullptr)
            return;
        MixerSource* source = Mixer_FindSource(lock.context(), name);
        if (source == nullptr)
            return;
        // The target is chosen before anything is written, so an unknown param leaves the source
        // unchanged.
        float* vector = param == AL_POSITION    ? source->position
                        : param == AL_VELOCITY  ? source->velocity
                        : param == AL_DIRECTION ? source->direction
                                                : nullptr;
        if (vector == nullptr)
            return Mixer_SetError(AL_INVALID_ENUM);
        vector[0] = x;
        vector[1] = y;
        vector[2] = z;
    }

    void alGetSourcei(ALuint name, ALenum param, ALint* value)
    {
        GetSourceParam(name, param, value, GetKind::Int,
                       [](const SourceParam& row, const MixerSource* source)
                       { return TruncateToInt(ReadParam(row, source)); });
    }

    void alGetSourcef(ALuint name, ALenum param, ALfloat* value)
    {
        // A float holds whole numbers exactly up to 16777216, so larger frame offsets are rounded
        // here; alGetSourcei returns them exact up to INT_MAX.
        GetSourceParam(name, param, value, GetKind::Float,
                       [](const SourceParam& row, const MixerSource* source)
                       { return static_cast<float>(ReadFloatParam(row, source)); });
    }

} // extern "C"
