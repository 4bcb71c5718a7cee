// Error word, listener and context-wide distance model.
#include "Files/Sound/ZkOpenAL/ALc.h"

namespace
{
// Implements the AL calls that change the listener and the distance model, and the read of the
// shared error word. Each setter takes a MixerContextLock first and returns without an error when
// there is no current context. The scalar and vector calls share helpers, so both apply the same
// checks and write the same context fields. Rejected input ends in Mixer_SetError and leaves the
// context as it was.
constexpr int VECTOR_SIZE = 3;
constexpr int ORIENTATION_UP_OFFSET = 3; // values 0..2 the at vector, 3..5 the up vector

void CopyVector(float* destination, float x, float y, float z)
{
    destination[0] = x;
    destination[1] = y;
    destination[2] = z;
}

bool IsKnownDistanceModel(ALenum model)
{
    // The range test accepts whatever lies between the two constants, so a new model code must
    // fall between them or be tested by itself like AL_NONE.
    return model == AL_NONE || (model >= AL_INVERSE_DISTANCE && model <= AL_ZK_DISTANCE_MODEL_8);
}

void SetListenerGain(ALCcontext_struct* context, float value)
{
    // NaN fails this comparison too and is refused with the negative values; there is no upper
    // limit.
    if (value >= 0.0f)
        context->listenerGain = value;
    else
        Mixer_SetError(AL_INVALID_VALUE);
}

// True when param names one of the listener's vectors; stores it.
bool SetListenerVector(ALCcontext_struct* context, ALenum param, float x, float y, float z)
{
    if (param == AL_POSITION)
        CopyVector(context->listenerPosition, x, y, z);
    else if (param == AL_VELOCITY)
        CopyVector(context->listenerVelocity, x, y, z);
    else
        return false;
    return true;
}
} // namespace

extern "C"
{

    ALenum alGetError(void)
    {
        // One exchange reads and clears the word, so an error set by another thread cannot get
        // lost between the two.
        return g_ALLastError.exchange(AL_NO_ERROR);
    }

    void alListenerf(ALenum param, ALfloat value)
    {
        MixerContextLock lock;
        if (lock.context() == nullptr)
            return;
        if (param == AL_GAIN)
            SetListenerGain(lock.context(), value);
        else
            Mixer_SetError(AL_INVALID_ENUM);
    }

    void alListener3f(ALenum param, ALfloat x, ALfloat y, ALfloat z)
    {
        MixerContextLock lock;
        if (lock.context() == nullptr)
            return;
        if (!SetListenerVector(lock.context(), param, x, y, z))
            Mixer_SetError(AL_INVALID_ENUM);
    }

    void alListenerfv(ALenum param, const ALfloat* values)
    {
        MixerContextLock lock;
        ALCcontext_struct* context = lock.context();
        if (context == nullptr)
            return;
        if (values == nullptr)
        {
            Mixer_SetError(AL_INVALID_VALUE);
            return;
        }
        // The number of floats read depends on param: one for AL_GAIN, six for AL_ORIENTATION,
        // otherwise three, even for an unknown param, because the arguments are read before
        // SetListenerVector rejects it.
        if (param == AL_GAIN)
            SetListenerGain(context, values[0]);
        else if (param == AL_ORIENTATION)
        {
            for (int i = 0; i < VECTOR_SIZE; ++i)
            {
                context->listenerAt[i] = values[i];
                context->listenerUp[i] = values[ORIENTATION_UP_OFFSET + i];
            }
        }
        else if (!SetListenerVector(context, param, values[0], values[1], values[2]))
            Mixer_SetError(AL_INVALID_ENUM);
    }

    void alDistanceModel(ALenum model)
    {
        MixerContextLock lock;
        if (lock.context() == nullptr)
            return;
        if (IsKnownDistanceModel(model))
            lock.context()->distanceModel = model;
        else
            Mixer_SetError(AL_INVALID_VALUE);
    }

} // extern "C"
