// The sound record's own operations and the shared fade rule.
#include "Files/Sound/AudioSound.h"

#include <cstring>

#include "Files/Sound/ZkOpenAL/ZkAL.h"
#include "Platform/MemoryManager.h"

void CSoundAsset::FreeBuffer()
{
    if (Sound_HasMixerBuffer(mixerBuffer))
    {
        ALuint name = static_cast<ALuint>(mixerBuffer);
        alDeleteBuffers(1, &name);
    }
    // With the field back at -1, a second call deletes nothing.
    mixerBuffer = kSoundNoMixerBuffer;
}

void CSoundAsset::Free()
{
    ZK_FREE(fileName);
    fileName = nullptr;
    ZK_FREE(path);
    path = nullptr;
    FreeBuffer();
}

// The record has no destructor that frees its texts or its mixer buffer, so Free has to run before
// the delete.
void CSoundAsset_Delete(CSoundAsset* sound)
{
    if (sound == nullptr)
        return;
    sound->Free();
    delete sound;
}

void Sound_RunFade(float& gain, float startGain, float targetGain, int64_t startTime, int64_t& endTime, int64_t now)
{
    if (endTime == 0)
        return;
    if (endTime < now)
    {
        gain = targetGain;
        endTime = 0;
        return;
    }
    int64_t span = endTime - startTime;
    if (span <= 0)
    {
        // A fade that ends where it starts has reached its target.
        gain = targetGain;
        endTime = 0;
        return;
    }
    // A fade from 1 to 0 over 1000000 microseconds gives 0.75 after 250000. At exactly the end
    // time the fraction is 1, but endTime is cleared only by a later call.
    double fraction = static_cast<double>(now - startTime) / static_cast<double>(span);
    gain = static_cast<float>(startGain + fraction * (static_cast<double>(targetGain) - startGain));
}
