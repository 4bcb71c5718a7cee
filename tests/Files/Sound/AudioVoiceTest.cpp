// Voices: finding, reusing and stealing, the three starts, stopping, pausing,
// gain fades, pitch, length, track position, group operations and the
// channel count.
#include "tests/Files/Sound/AudioVoiceFixture.h"

#include <cmath>

#include "Files/Sound/ZkOpenAL/ALc.h"
#include "Files/Support/Linux/Timing.h"

namespace voicetest
{
namespace
{

// Small enough for the stealing test to fill in a short loop, and large enough that the other
// tests using it never have to steal a voice.
constexpr int32_t kPool = 8;

using AudioVoiceTest = AudioVoiceFixture;

// The second of two starts is inspected, so that the loop flag and the source index differ from
// the first voice's and a mix-up between the two would show.
TEST_F(AudioVoiceTest, PlainStartSetsTheSourceAndIssuesHandlesFrom400001)
{
    MakePool(kPool);
    const int32_t sound = AddSound("snd_a", 0.5f);
    // Written straight into the sound's record, so the 1.25 found on the source below can only
    // have come from the sound: the voice is never given a pitch of its own.
    g_Audio.sounds.items[sound]->pitch = 1.25f;

    const int32_t first = Audio_PlaySimpleSound(sound, 0, 1);
    const int32_t second = Audio_PlaySimpleSound(sound, 1, 1);
    EXPECT_EQ(first, kVoiceHandleFirst);
    EXPECT_EQ(second, kVoiceHandleFirst + 1);

    CAudioVoice* voice = Voice(second);
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->sourceIndex, 1);
    EXPECT_EQ(voice->loop, 1);
    MixerSource* source = SourceOf(voice);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->state, AL_PLAYING);
    EXPECT_EQ(source->sourceRelative, 1);
    EXPECT_EQ(source->looping, 1);
    EXPECT_FLOAT_EQ(source->maxDistance, kAudioDefaultMaxDistance);
    EXPECT_FLOAT_EQ(source->gain, 0.5f);
    EXPECT_FLOAT_EQ(source->pitch, 1.25f);
    EXPECT_NE(source->currentBuffer, nullptr);

    EXPECT_TRUE(Audio_Exists(first));
    EXPECT_TRUE(Audio_IsPlaying(sound));
    // The base of the handle range is itself not a handle. It must answer false even while two
    // voices are playing.
    EXPECT_FALSE(Audio_Exists(kVoiceHandleBase));
    // Both voices play this sound; the search answers with the one that comes first in the pool.
    EXPECT_EQ(Audio_FindVoiceOfSound(sound), Voice(first));
}

// The failure answers differ between the starts. The plain start gives 0 for an unknown sound but
// -1 for an unloaded group, while the positioned and emitter starts give 0 for the unloaded group.
// The last two emitter calls use the same sound, so the -1 also shows that the emitter is judged
// before the group.
TEST_F(AudioVoiceTest, StartFailuresAnswerAsEachStartSays)
{
    MakePool(kPool);
    const int32_t grouped = AddSound("snd_grouped", 1.0f, 2);
    const int32_t emitter = Audio_CreateEmitter();

    EXPECT_EQ(Audio_PlaySimpleSound(77, 0, 1), 0) << "no such sound";
    EXPECT_EQ(Audio_PlaySimpleSound(grouped, 0, 1), -1) << "group not loaded";
    EXPECT_EQ(Audio_PlaySoundAt(grouped, 0, 0, 0, 0, 1, 100, 1, 1), 0);
    EXPECT_EQ(Audio_PlaySound(emitter, grouped, 0, 1), 0);
    EXPECT_EQ(Audio_PlaySound(emitter + 1, grouped, 0, 1), -1) << "inactive emitter";
    // Voices are added to the pool as starts need them, so a count of 0 proves that the refused
    // starts turned back before taking one.
    EXPECT_EQ(g_Audio.voices.count, 0);

    // The current table is copied and put back with one entry changed, which keeps whatever else
    // the fixture installed.
    AudioVoiceServices voices = AudioVoice_Services();
    voices.groupIsLoaded = [](int32_t group) { return group == 2; };
    AudioVoice_SetServices(&voices);
    // This is still the very first handle number: the refused starts above used none up.
    EXPECT_EQ(Audio_PlaySimpleSound(grouped, 0, 1), kVoiceHandleFirst);
}

// A positive handle does not prove that anything is playing. Callers have to ask Audio_Exists or
// Audio_IsPlaying.
TEST_F(AudioVoiceTest, SoundWithoutMixerBufferReturnsHandleButStaysFree)
{
    MakePool(kPool);
    const int32_t sound = AddSound("snd_silent");
    CSoundAsset* record = g_Audio.sounds.items[sound];
    // Deleted while the record still holds the id; overwriting the field first would lose it.
    alDeleteBuffers(1, reinterpret_cast<ALuint*>(&record->mixerBuffer));
    record->mixerBuffer = kSoundNoMixerBuffer;

    const int32_t handle = Audio_PlaySimpleSound(sound, 0, 1);
    EXPECT_EQ(handle, kVoiceHandleFirst);
    ASSERT_EQ(g_Audio.voices.count, 1);
    // The start got as far as adding a voice to the pool, but left it inactive so that a later
    // start can take it.
    EXPECT_EQ(g_Audio.voices.items[0]->active, 0);
    EXPECT_FALSE(Audio_Exists(handle));
}

TEST_F(AudioVoiceTest, FinishedVoiceIsReusedAndTheOldHandleGoesStale)
{
    MakePool(kPool);
    const int32_t sound = AddSound("snd_a");
    const int32_t first = Audio_PlaySimpleSound(sound, 0, 1);
    // Stopped at the mixer instead of through the voice functions, as when a sound runs out. No
    // frame runs before the next start, so that start has to notice the stopped source by itself.
    alSourceStop(AudioVoice_Source(Voice(first)));

    const int32_t second = Audio_PlaySimpleSound(sound, 0, 1);
    EXPECT_EQ(g_Audio.voices.count, 1) << "the finished voice is taken again";
    // It is the same voice on the same source 0, but it now carries the new handle, so a script
    // that kept the old one cannot reach the new sound.
    EXPECT_EQ(Voice(first), nullptr);
    ASSERT_NE(Voice(second), nullptr);
    EXPECT_EQ(Voice(second)->sourceIndex, 0);
}

TEST_F(AudioVoiceTest, FullPoolStealsOnlyStrictlyLowerPriorityNearestTheStart)
{
    MakePool(kPool);
    const int32_t sound = AddSound("snd_a");
    std::vector<int32_t> handles;
    // Looping keeps every voice busy, so a later start can only get one by stealing.
    for (int32_t i = 0; i < kPool; ++i)
        handles.push_back(Audio_PlaySimpleSound(sound, 1, 5));
    ASSERT_EQ(g_Audio.voices.count, kPool);

    // Equal priority is not enough: 5 against eight voices at 5 is refused with -1.
    EXPECT_EQ(Audio_PlaySimpleSound(sound, 1, 5), -1);

    // A priority of 6 beats all eight voices. They tie at 5, so the one at index 0 is taken.
    const int32_t stolen = Audio_PlaySimpleSound(sound, 1, 6);
    EXPECT_NE(stolen, -1);
    EXPECT_EQ(Voice(handles[0]), nullptr) << "the first voice of the lowest priority goes";
    EXPECT_EQ(Voice(stolen), g_Audio.voices.items[0]);

    // A soft-stopped voice has the lowest priority of all.
    Audio_StopSound(handles[3]);
    EXPECT_FLOAT_EQ(g_Audio.voices.items[3]->priority, kVoicePriorityStopping);
    // The other voices stand at 5 and 6, so a start at priority 0 can only displace the stopping
    // one, whose priority must therefore lie below 0.
    const int32_t next = Audio_PlaySimpleSound(sound, 1, 0);
    EXPECT_EQ(Voice(next), g_Audio.voices.items[3]);
}

TEST_F(AudioVoiceTest, StreamedVoiceIsStolenOnlyForStreamySounds)
{
    // Two voices fill this pool: the streamed one at index 0 and a plain one at index 1, both with
    // priority 1.
    MakePool(2);
    InstallOggDoubles();
    const int32_t plain = AddSound("snd_plain");
    const int32_t stream = AddStreamySound("snd_stream", true);
    const int32_t streamed = Audio_PlaySimpleSound(stream, 1, 1);
    ASSERT_NE(Voice(streamed), nullptr);
    EXPECT_EQ(Voice(streamed)->streamed, 1);
    EXPECT_EQ(g_OggLog.plays, 1);
    Audio_PlaySimpleSound(plain, 1, 1);

    // On a tie the streamed voice at index 0 would go first. A plain sound has to pass over it and
    // takes index 1, which now holds priority 9.
    const int32_t forPlain = Audio_PlaySimpleSound(plain, 0, 9);
    EXPECT_NE(Voice(streamed), nullptr) << "the streamed voice is left alone";
    EXPECT_EQ(Voice(forPlain), g_Audio.voices.items[1]);

    // Priority 10 beats both voices, and the streamed one is the lower at 1 against 9. A streamy
    // sound may take it, as the logged stop confirms.
    const int32_t forStream = Audio_PlaySimpleSound(stream, 0, 10);
    EXPECT_NE(forStream, -1);
    EXPECT_EQ(g_OggLog.stops, 1) << "the stolen streamed voice's stop goes to the Ogg layer";
}

TEST_F(AudioVoiceTest, StreamyStartFailureLeavesTheVoiceFree)
{
    MakePool(kPool);
    // This sound is not added as a stream, yet its start goes through the Ogg layer as well, as
    // the play log below shows.
    const int32_t compressed = AddStreamySound("snd_ogg", false);
    // Without an Ogg layer nothing can play it.
    const int32_t handle = Audio_PlaySimpleSound(compressed, 0, 1);
    // As with a missing mixer buffer, the caller gets a handle although the voice stays free.
    EXPECT_EQ(handle, kVoiceHandleFirst);
    EXPECT_EQ(g_Audio.voices.items[0]->active, 0);

    InstallOggDoubles();
    // Now the layer is present but refuses. The play call is logged, and the voice at index 0 must
    // be free again for the next attempt.
    g_OggLog.playResult = -1;
    Audio_PlaySimpleSound(compressed, 0, 1);
    EXPECT_EQ(g_OggLog.plays, 1);
    EXPECT_EQ(g_Audio.voices.items[0]->active, 0);

    g_OggLog.playResult = 0;
    const int32_t playing = Audio_PlaySimpleSound(compressed, 0, 1);
    EXPECT_TRUE(Audio_IsPlaying(playing)) << "a streamy voice counts as playing";
    // For a streamy voice these three calls are passed on to the Ogg layer, so they are checked in
    // its log and not on a mixer source.
    Audio_PauseSound(playing);
    Audio_ResumeSound(playing);
    Audio_SetTrackPos(playing, 0.25);
    EXPECT_EQ(g_OggLog.pauses, 1);
    EXPECT_EQ(g_OggLog.resumes, 1);
    EXPECT_FLOAT_EQ(g_OggLog.seekSeconds, 0.25f);
}

TEST_F(AudioVoiceTest, SoftStopSilencesAtOnceAndEndsTwoFramesLater)
{
    MakePool(kPool);
    const int32_t sound = AddSound("snd_a");
    const int32_t handle = Audio_PlaySimpleSound(sound, 1, 1);
    // Taken before the stop, because the handle no longer leads to the voice afterwards.
    CAudioVoice* voice = Voice(handle);
    MixerSource* source = SourceOf(voice);

    // The stop sets the counter to 1 and the gain to 0. The first tick leaves the voice active but
    // silent; the second ends it and puts the counter back to 0.
    Audio_StopSound(sound);
    EXPECT_EQ(voice->stopCounter, 1);
    EXPECT_FLOAT_EQ(source->gain, 0.0f);
    EXPECT_EQ(Voice(handle), nullptr) << "a stopping voice is not found by its handle";
    EXPECT_FALSE(Audio_IsPlaying(sound));

    Tick();
    EXPECT_EQ(voice->active, 1);
    EXPECT_FLOAT_EQ(source->gain, 0.0f) << "the frame keeps a stopping voice silent";
    Tick();
    EXPECT_EQ(voice->active, 0);
    EXPECT_EQ(voice->stopCounter, 0);
    EXPECT_EQ(source->state, AL_STOPPED);
    // OpenAL refuses to delete a buffer that is still attached to a source, so a sound could not
    // be freed if its ended voice kept the buffer.
    EXPECT_EQ(source->currentBuffer, nullptr) << "the buffer is detached";
}

TEST_F(AudioVoiceTest, StopAllSoftOrAtOnce)
{
    MakePool(kPool);
    const int32_t sound = AddSound("snd_a");
    for (int i = 0; i < 3; ++i)
        Audio_PlaySimpleSound(sound, 1, 1);

    // The soft form only marks the voices: without a tick they all stay active.
    Audio_StopAll(false);
    for (int32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(g_Audio.voices.items[i]->stopCounter, 1);
        EXPECT_EQ(g_Audio.voices.items[i]->active, 1);
    }
    // The immediate form must also end voices that are already in a soft stop, and without waiting
    // for a frame.
    Audio_StopAll(true);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(g_Audio.voices.items[i]->active, 0);
}

TEST_F(AudioVoiceTest, PausedSoundStillCountsAsPlaying)
{
    MakePool(kPool);
    const int32_t sound = AddSound("snd_a");
    const int32_t handle = Audio_PlaySimpleSound(sound, 1, 1);

    // Pausing by sound id reaches the voice, and the questions below may be asked with either the
    // handle or the sound id.
    Audio_PauseSound(sound);
    EXPECT_EQ(SourceOfHandle(handle)->state, AL_PAUSED);
    EXPECT_TRUE(Audio_IsPaused(handle));
    EXPECT_TRUE(Audio_IsPaused(sound));
    EXPECT_TRUE(Audio_IsPlaying(sound));
    EXPECT_TRUE(Audio_Exists(handle));

    Audio_ResumeAll();
    EXPECT_EQ(SourceOfHandle(handle)->state, AL_PLAYING);
    EXPECT_FALSE(Audio_IsPaused(sound));
    Audio_PauseAll();
    EXPECT_TRUE(Audio_IsPaused(handle));
}

TEST_F(AudioVoiceTest, VoiceGainFadeRunsWithTheFrameClock)
{
    MakePool(kPool);
    const int32_t sound = AddSound("snd_a", 0.5f);
    const int32_t handle = Audio_PlaySimpleSound(sound, 1, 1);
    CAudioVoice* voice = Voice(handle);

    Audio_SoundGain(handle, 1000, 0.0);
    ASSERT_NE(voice->fadeEndTime, 0);
    // The duration is asked in milliseconds, but the voice keeps its fade times in microseconds.
    // An end time of 0 means that no fade is running.
    EXPECT_EQ(voice->fadeEndTime - voice->fadeStartTime, 1000 * kMicrosecondsPerMillisecond);
    const int64_t start = voice->fadeStartTime;

    // The frame clock is set by hand, so the result does not depend on real time. Halfway from 1
    // to 0 the voice gain is 0.5, and with the sound's own 0.5 the source gets 0.25.
    g_AudioFrameTime.store(start + 500 * kMicrosecondsPerMillisecond);
    AudioVoice_TickAll();
    EXPECT_NEAR(voice->gain, 0.5f, 1e-4f);
    EXPECT_NEAR(SourceOf(voice)->gain, 0.25f, 1e-4f) << "sound gain x voice gain";

    // One millisecond past the end the gain must be exactly the target, hence the comparison
    // without tolerance, and the cleared end time marks the fade as finished.
    g_AudioFrameTime.store(start + 1001 * kMicrosecondsPerMillisecond);
    AudioVoice_TickAll();
    EXPECT_EQ(voice->gain, 0.0f);
    EXPECT_EQ(voice->fadeEndTime, 0);
    EXPECT_EQ(Audio_GetGain(handle), 0.0f);
}

TEST_F(AudioVoiceTest, SoundGainAtOnceReachesEveryVoiceAndNegativeIsZero)
{
    MakePool(kPool);
    const int32_t sound = AddSound("snd_a");
    const int32_t a = Audio_PlaySimpleSound(sound, 1, 1);
    const int32_t b = Audio_PlaySimpleSound(sound, 1, 1);
    // Gives one voice a gain of its own, so that the sound gain below has to be multiplied in and
    // not copied: 0.8 x 1 for the first voice, 0.8 x 0.5 = 0.4 for this one.
    Audio_SoundGain(b, 0, 0.5);

    Audio_SoundGain(sound, 0, 0.8);
    EXPECT_FLOAT_EQ(Audio_GetGain(sound), 0.8f);
    EXPECT_FLOAT_EQ(SourceOfHandle(a)->gain, 0.8f);
    EXPECT_FLOAT_EQ(SourceOfHandle(b)->gain, 0.4f);

    Audio_SoundGain(sound, 0, -3.0);
    EXPECT_EQ(Audio_GetGain(sound), 0.0f);
    // NaN compares unequal to everything, itself included, so the check below would fail if it
    // were stored.
    Audio_SoundGain(sound, 0, std::nan(""));
    EXPECT_EQ(Audio_GetGain(sound), 0.0f);
}

TEST_F(AudioVoiceTest, PitchIsClampedAndSoundPitchTakesTheEmitterFactor)
{
    MakePool(kPool);
    const int32_t sound = AddSound("snd_a");
    const int32_t handle = Audio_PlaySimpleSound(sound, 1, 1);

    struct Case
    {
        double asked;
        float stored;
    };
    for (const Case& c : {Case{1000.0, kVoicePitchMax}, Case{0.0, kVoicePitchMin}, Case{2.0, 2.0f}})
    {
        // The value is clamped before it is stored, so the getter and the source agree on the
        // limit and not on what was asked.
        Audio_SoundPitch(handle, c.asked);
        EXPECT_FLOAT_EQ(Audio_GetPitch(handle), c.stored) << c.asked;
        EXPECT_FLOAT_EQ(SourceOfHandle(handle)->pitch, c.stored) << c.asked;
    }

    const int32_t emitter = Audio_CreateEmitter();
    Audio_EmitterPitch(emitter, 2.0f);
    const int32_t onEmitter = Audio_PlaySound(emitter, sound, 1, 1);
    // The voice on the emitter gets 1.5 x 2.0 = 3.0. The loop left the plain voice at 2.0, yet its
    // source ends at 1.5 and not 3.0: a sound pitch does not multiply with a pitch set earlier on
    // the voice.
    Audio_SoundPitch(sound, 1.5);
    EXPECT_FLOAT_EQ(Audio_GetPitch(sound), 1.5f);
    EXPECT_FLOAT_EQ(SourceOfHandle(onEmitter)->pitch, 3.0f);
    EXPECT_FLOAT_EQ(SourceOfHandle(handle)->pitch, 1.5f);
    // A number in the handle range that belongs to no voice gets the neutral pitch.
    EXPECT_FLOAT_EQ(Audio_GetPitch(kVoiceHandleBase + 99), 1.0f);
}

TEST_F(AudioVoiceTest, LengthComesFromTheMixerBufferAndIsStored)
{
    MakePool(kPool);
    const int32_t sound = AddSound("snd_a");
    EXPECT_FLOAT_EQ(Audio_SoundLength(sound), 1.0f);
    // Asking for the length also writes it into the sound's record.
    EXPECT_FLOAT_EQ(g_Audio.sounds.items[sound]->length, 1.0f);
    const int32_t handle = Audio_PlaySimpleSound(sound, 0, 1);
    EXPECT_FLOAT_EQ(Audio_SoundLength(handle), 1.0f);
    // An unknown id answers -1, which cannot be confused with a real length.
    EXPECT_FLOAT_EQ(Audio_SoundLength(55), -1.0f);
}

TEST_F(AudioVoiceTest, TrackPositionOfASoundIsItsNextStartOffset)
{
    MakePool(kPool);
    const int32_t sound = AddSound("snd_a");

    Audio_SetTrackPos(sound, 0.5);
    EXPECT_FLOAT_EQ(Audio_GetTrackPos(sound), 0.5f);
    // The sound lasts 1 s. A position at or past its end is refused and the earlier 0.5 stays,
    // whereas a negative one is accepted as 0.
    for (double beyond : {1.0, 5.0})
    {
        Audio_SetTrackPos(sound, beyond);
        EXPECT_FLOAT_EQ(Audio_GetTrackPos(sound), 0.5f) << beyond;
    }
    Audio_SetTrackPos(sound, -2.0);
    EXPECT_FLOAT_EQ(Audio_GetTrackPos(sound), 0.0f);

    // Set on the sound, a position waits for the next start; set on a handle, it moves the source
    // that is already playing.
    Audio_SetTrackPos(sound, 0.25);
    const int32_t handle = Audio_PlaySimpleSound(sound, 0, 1);
    EXPECT_NEAR(Audio_GetTrackPos(handle), 0.25f, 1e-3f) << "the start offset reaches the source";
    Audio_SetTrackPos(handle, 0.75);
    EXPECT_NEAR(Audio_GetTrackPos(handle), 0.75f, 1e-3f);
}

TEST_F(AudioVoiceTest, ExistsFollowsTheIdRanges)
{
    MakePool(kPool);
    const int32_t sound = AddSound("snd_a");
    g_Audio.sounds.Resize(sound + 2); // slot sound+1 stays empty
    g_Audio.bufferSounds.Resize(1);
    // The slot is filled on purpose: the false answer below then comes from the id range and not
    // from an empty slot.
    g_Audio.bufferSounds.items[0] = new CSoundAsset();

    EXPECT_TRUE(Audio_Exists(sound));
    EXPECT_FALSE(Audio_Exists(sound + 1));
    EXPECT_FALSE(Audio_Exists(kSoundIdBufferBase)) << "buffer sounds never exist";
    EXPECT_FALSE(Audio_Exists(kSoundIdQueueBase));
    EXPECT_FALSE(Audio_Exists(kSoundIdStreamBase));
    EXPECT_FALSE(Audio_Exists(-1));
    // Keeps the name table as long as the sound table, which was lengthened by hand above.
    g_Audio.soundNames.Resize(sound + 2);

    g_Audio.queues.Resize(1);
    g_Audio.queues.items[0] = new CSoundAsset();
    // Slot 0 stays empty and slot 1 holds a record marked destroyed. Only the empty slot answers
    // false, so the destroyed mark plays no part in the answer.
    g_Audio.streams.Resize(2);
    g_Audio.streams.items[1] = new CSoundAsset();
    g_Audio.streams.items[1]->destroyed = 1;
    EXPECT_TRUE(Audio_Exists(kSoundIdQueueBase));
    EXPECT_FALSE(Audio_Exists(kSoundIdStreamBase));
    EXPECT_TRUE(Audio_Exists(kSoundIdStreamBase + 1)) << "the slot is not empty";
}

TEST_F(AudioVoiceTest, StreamedTrackPositionCountsPlayedBuffersAndWraps)
{
    MakePool(kPool);
    InstallOggDoubles();
    AudioVoiceServices voices = AudioVoice_Services();
    // Reports two finished buffers and a start offset of 0.5 s on every call, so each change in
    // the answers below comes from the loop flag or the length.
    voices.oggChannelPosition = [](int32_t, int32_t syncGroup, int32_t* played, float* start)
    {
        EXPECT_EQ(syncGroup, kVoiceNoSyncGroup);
        *played = 2;
        *start = 0.5f;
        return true;
    };
    AudioVoice_SetServices(&voices);
    const int32_t stream = AddStreamySound("snd_stream", true);
    CSoundAsset* record = g_Audio.sounds.items[stream];
    // At 1000 mono samples per second of two bytes each, buffer bytes turn into seconds with easy
    // numbers: 32768 bytes are 16384 samples, or 16.384 s.
    record->sampleRate = 1000;
    record->channels = 1;
    record->length = 10.0f;
    const double unwrapped = 2.0 * kVoiceStreamBufferBytes / 2 / 1000.0 + 0.5; // 16.884 s

    const int32_t looping = Audio_PlaySimpleSound(stream, 1, 1);
    // With a length of 10 s, 16.884 s wraps to 6.884 s.
    EXPECT_NEAR(Audio_GetTrackPos(looping), std::fmod(unwrapped, 10.0), 1e-3);
    Voice(looping)->loop = 0;
    EXPECT_FLOAT_EQ(Audio_GetTrackPos(looping), 10.0f) << "a one-shot stops at its length";
    // Now the position lies within the length, so even the one-shot reports it unchanged.
    record->length = 100.0f;
    EXPECT_NEAR(Audio_GetTrackPos(looping), unwrapped, 1e-3);

    // Even an immediate stop only leaves a request on a streamed voice. The voice must stay taken
    // until its channel has really stopped.
    Audio_StopVoice(Voice(looping), true);
    EXPECT_EQ(g_OggLog.stops, 1);
    CAudioVoice* voice = g_Audio.voices.items[0];
    EXPECT_EQ(voice->active, 1) << "the Ogg layer ends the voice when its channel stops";
    EXPECT_EQ(voice->stopRequested, 1);
    // Does by hand what ends the voice once the channel has stopped.
    voice->Release();
    EXPECT_EQ(voice->active, 0);
}

TEST_F(AudioVoiceTest, GroupOperationsTouchOnlyTheirGroup)
{
    MakePool(kPool);
    AudioVoiceServices voices = AudioVoice_Services();
    // Without this the start in group 1 would be refused, since its group would not count as
    // loaded.
    voices.groupIsLoaded = [](int32_t) { return true; };
    AudioVoice_SetServices(&voices);
    const int32_t inGroup = AddSound("snd_g1", 1.0f, 1);
    const int32_t outside = AddSound("snd_g0", 1.0f, 0);
    const int32_t a = Audio_PlaySimpleSound(inGroup, 1, 1);
    const int32_t b = Audio_PlaySimpleSound(outside, 1, 1);

    // The gain comes before the time here, the reverse of Audio_SoundGain.
    Audio_GroupSetGain(1, 0.25, 0);
    EXPECT_FLOAT_EQ(Audio_GetGain(inGroup), 0.25f);
    EXPECT_FLOAT_EQ(Audio_GetGain(outside), 1.0f);
    EXPECT_FALSE(Audio_GroupIsIdle(1));

    Audio_GroupStopAll(1);
    EXPECT_EQ(Voice(a), nullptr);
    EXPECT_NE(Voice(b), nullptr);
    // The group stop is a soft one: the handle is dead at once, but the group is idle only after
    // two frames have ended the voice.
    Tick();
    Tick();
    EXPECT_TRUE(Audio_GroupIsIdle(1));
    EXPECT_FALSE(Audio_GroupIsIdle(0));
}

TEST_F(AudioVoiceTest, ChannelCountRoundsUpAndRebuildsThePool)
{
    MakePool(kPool);
    const int32_t sound = AddSound("snd_a");
    const int32_t emitter = Audio_CreateEmitter();
    Audio_PlaySound(emitter, sound, 1, 1);
    Audio_PlaySimpleSound(sound, 1, 1);

    struct Case
    {
        int32_t asked;
        int32_t channels;
    };
    // The lowest bits are added before the floor of two: 1, 0 and below give
    // 2, not 4.
    for (const Case& c :
         {Case{5, 6}, Case{1, 2}, Case{7, 10}, Case{8, 8}, Case{6, 8}, Case{-4, 2}, Case{2, 4}, Case{0, 2}})
    {
        // The count is asked + (asked & 3), then at least 2: 5 gives 5 + 1 = 6, 7 gives 7 + 3 =
        // 10, and 8 stays 8.
        Audio_SetChannelCount(c.asked);
        EXPECT_EQ(g_Audio.channelCount, c.channels) << c.asked;
        EXPECT_EQ(g_Audio.channelLimit, c.channels) << c.asked;
    }
    EXPECT_EQ(g_Audio.voices.count, 0);
    // The emitter had a voice in the old pool. Its list must be emptied along with the pool, or it
    // would refer to voices that are gone.
    EXPECT_EQ(g_Audio.emitters.items[emitter]->voiceCount, 0);
    const int32_t handle = Audio_PlaySimpleSound(sound, 1, 1);
    // Handle numbers carry on across a rebuild. Two were used before it, so this is the third, and
    // old handles cannot match new voices.
    EXPECT_EQ(handle, kVoiceHandleFirst + 2);

    // The loop ended with 0, which gave 2 channels. 1 gives 2 as well, so the pool and its playing
    // voice are kept.
    Audio_SetChannelCount(1);
    EXPECT_NE(Voice(handle), nullptr) << "the same count changes nothing";
    Audio_SetChannelCount(1 << 30);
    EXPECT_EQ(g_Audio.channelCount, kVoiceMaxChannels);
}

TEST_F(AudioVoiceTest, EverythingIsNeutralWhileAudioIsOff)
{
    MakePool(kPool);
    const int32_t sound = AddSound("snd_a");
    const int32_t handle = Audio_PlaySimpleSound(sound, 1, 1);
    // Switched off with a voice still playing, so the answers below must come from the switch and
    // not from an empty pool.
    g_RunnerOptions.audioOn = false;

    EXPECT_EQ(Audio_PlaySimpleSound(sound, 0, 1), -1);
    EXPECT_EQ(Audio_AllocVoice(sound, 1), nullptr);
    EXPECT_FALSE(Audio_IsPlaying(handle));
    EXPECT_FALSE(Audio_Exists(sound));
    EXPECT_EQ(Audio_GetGain(sound), 0.0f);
    EXPECT_EQ(Audio_GetPitch(sound), 1.0f);
    EXPECT_EQ(Audio_SoundLength(sound), -1.0f);
    EXPECT_EQ(Audio_CreateEmitter(), -1);
    // Has to do nothing while audio is off, even in its immediate form; the last check finds the
    // voice still playing.
    Audio_StopAll(true);
    g_RunnerOptions.audioOn = true;
    EXPECT_TRUE(Audio_IsPlaying(handle)) << "nothing was stopped while off";
}

} // namespace
} // namespace voicetest
