// Emitters, the listener, listener masks and falloff models.
#include "tests/Files/Sound/AudioVoiceFixture.h"

#include <cmath>

#include "Files/Code/SharedString.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Sound/ZkOpenAL/ALc.h"
#include "Files/Support/DsMap.h"

namespace voicetest
{
namespace
{

constexpr int32_t kPool = 8;

using AudioEmitterTest = AudioVoiceFixture;

// The real stored under `key` in map `handle`; NaN when the key is missing.
double MapReal(int32_t handle, const char* key)
{
    CDS_Map* map = DsMap_Get(handle);
    if (map == nullptr)
        return std::nan("");
    RValue name{};
    RValue_InitString(&name, key);
    const DsMapPair* pair = map->Find(&name);
    SharedString_Release(name.pString);
    return pair != nullptr ? pair->value.val : std::nan("");
}

TEST_F(AudioEmitterTest, FreedEmitterIsReusedWithItsValuesReset)
{
    EXPECT_EQ(Audio_CreateEmitter(), 0);
    Audio_EmitterFalloff(0, 5, 6, 7);
    Audio_EmitterGain(0, 0.5f);
    Audio_EmitterPitch(0, 3.0f);
    Audio_EmitterPosition(0, 1, 2, 3);
    Audio_FreeEmitter(0);
    EXPECT_FALSE(Audio_EmitterExists(0));

    EXPECT_EQ(Audio_CreateEmitter(), 0);
    const CAudioEmitter* emitter = g_Audio.emitters.items[0];
    EXPECT_FLOAT_EQ(emitter->falloffReference, 100.0f);
    EXPECT_FLOAT_EQ(emitter->falloffMaximum, 100000.0f);
    EXPECT_FLOAT_EQ(emitter->falloffFactor, 1.0f);
    EXPECT_FLOAT_EQ(Audio_EmitterGetGain(0), 1.0f);
    EXPECT_FLOAT_EQ(Audio_EmitterGetPitch(0), 1.0f);
    float position[3];
    Audio_EmitterGetPosition(0, position);
    EXPECT_EQ(position[0], 0.0f);
    EXPECT_EQ(position[2], 0.0f);
}

TEST_F(AudioEmitterTest, NinthEmitterGrowsTheTableByEight)
{
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_EQ(Audio_CreateEmitter(), i);
    EXPECT_EQ(g_Audio.emitters.count, 8);
    EXPECT_EQ(Audio_CreateEmitter(), 8);
    EXPECT_EQ(g_Audio.emitters.count, 16);
    EXPECT_EQ(Audio_EmitterCount(), 9) << "only slots with a record count";
    Audio_FreeEmitter(3);
    EXPECT_EQ(Audio_EmitterCount(), 9) << "a freed emitter keeps its record";
    EXPECT_EQ(Audio_CreateEmitter(), 3);
}

TEST_F(AudioEmitterTest, BadIndicesAndValuesAreIgnored)
{
    const int32_t emitter = Audio_CreateEmitter();
    Audio_EmitterGain(emitter, -1.0f);
    Audio_EmitterGain(emitter, std::nanf(""));
    Audio_EmitterPitch(emitter, -2.0f);
    EXPECT_FLOAT_EQ(Audio_EmitterGetGain(emitter), 1.0f);
    EXPECT_FLOAT_EQ(Audio_EmitterGetPitch(emitter), 1.0f);

    Audio_EmitterGain(99, 0.5f);
    EXPECT_EQ(Audio_EmitterGetGain(99), 0.0f);
    EXPECT_EQ(Audio_EmitterGetPitch(-1), 1.0f);
    EXPECT_EQ(Audio_EmitterGetListenerMask(99), 1);
    float velocity[3] = {9, 9, 9};
    Audio_EmitterGetVelocity(99, velocity);
    EXPECT_EQ(velocity[1], 0.0f);
}

TEST_F(AudioEmitterTest, EmitterStartCarriesTheEmitterValuesToTheSource)
{
    MakePool(kPool);
    const int32_t sound = AddSound("snd_a", 0.5f);
    const int32_t emitter = Audio_CreateEmitter();
    Audio_EmitterPosition(emitter, 10, 20, 30);
    Audio_EmitterVelocity(emitter, 1, 2, 3);
    Audio_EmitterFalloff(emitter, 50, 500, 2);
    Audio_EmitterGain(emitter, 0.5f);
    Audio_EmitterSetListenerMask(emitter, 6);
    Audio_SetFalloffModel(3);

    const int32_t handle = Audio_PlaySound(emitter, sound, 0, 1);
    MixerSource* source = SourceOfHandle(handle);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->sourceRelative, 0);
    EXPECT_FLOAT_EQ(source->position[1], 20.0f);
    EXPECT_FLOAT_EQ(source->velocity[2], 3.0f);
    EXPECT_FLOAT_EQ(source->referenceDistance, 50.0f);
    EXPECT_FLOAT_EQ(source->maxDistance, 500.0f);
    EXPECT_FLOAT_EQ(source->rolloffFactor, 2.0f);
    EXPECT_FLOAT_EQ(source->gain, 0.25f);
    EXPECT_EQ(source->distanceModel, AL_LINEAR_DISTANCE);
    EXPECT_EQ(source->listenerMask, 6u);
    EXPECT_EQ(Audio_SoundGetListenerMask(handle), 6);
    EXPECT_EQ(Voice(handle)->emitter, g_Audio.emitters.items[emitter]);
}

TEST_F(AudioEmitterTest, FrameMovesSourcesAppliesGainAndDropsEndedVoices)
{
    MakePool(kPool);
    const int32_t sound = AddSound("snd_a");
    const int32_t emitter = Audio_CreateEmitter();
    const int32_t kept = Audio_PlaySound(emitter, sound, 1, 1);
    const int32_t ended = Audio_PlaySound(emitter, sound, 0, 1);
    CAudioVoice* endedVoice = Voice(ended);
    alSourceStop(AudioVoice_Source(endedVoice));

    Audio_EmitterPosition(emitter, 4, 5, 6);
    Audio_EmitterGain(emitter, 0.0f);
    Tick();
    EXPECT_FLOAT_EQ(SourceOfHandle(kept)->position[0], 4.0f);
    EXPECT_FLOAT_EQ(SourceOfHandle(kept)->gain, 0.0f) << "the emitter's gain reaches its voices at the frame";
    EXPECT_EQ(endedVoice->active, 0);
    EXPECT_EQ(endedVoice->emitter, nullptr);

    // The ended voice's slot is taken by the next voice.
    const CAudioEmitter* record = g_Audio.emitters.items[emitter];
    const int32_t slots = record->voiceCount;
    Audio_PlaySound(emitter, sound, 0, 1);
    EXPECT_EQ(record->voiceCount, slots);
}

TEST_F(AudioEmitterTest, FreeingAnEmitterSoftStopsItsVoices)
{
    MakePool(kPool);
    const int32_t sound = AddSound("snd_a");
    const int32_t emitter = Audio_CreateEmitter();
    const int32_t handle = Audio_PlaySound(emitter, sound, 1, 1);
    CAudioVoice* voice = Voice(handle);
    Audio_FreeEmitter(emitter);
    EXPECT_EQ(voice->stopCounter, 1);
    EXPECT_EQ(Audio_PlaySound(emitter, sound, 0, 1), -1);
    Tick();
    Tick();
    EXPECT_EQ(voice->active, 0);
    EXPECT_EQ(voice->emitter, nullptr);
}

TEST_F(AudioEmitterTest, PitchAndFalloffReachPlayingVoicesAtOnce)
{
    MakePool(kPool);
    const int32_t sound = AddSound("snd_a");
    g_Audio.sounds.items[sound]->pitch = 1.5f;
    const int32_t emitter = Audio_CreateEmitter();
    const int32_t handle = Audio_PlaySound(emitter, sound, 1, 1);

    Audio_EmitterPitch(emitter, 2.0f);
    EXPECT_FLOAT_EQ(SourceOfHandle(handle)->pitch, 3.0f);
    Audio_EmitterFalloff(emitter, 7, 70, 0.5f);
    EXPECT_FLOAT_EQ(SourceOfHandle(handle)->referenceDistance, 7.0f);
    EXPECT_FLOAT_EQ(SourceOfHandle(handle)->maxDistance, 70.0f);
    EXPECT_FLOAT_EQ(SourceOfHandle(handle)->rolloffFactor, 0.5f);
}

TEST_F(AudioEmitterTest, UnknownFalloffModelGivesMinusOneToTheNextPositionalStart)
{
    MakePool(kPool);
    const int32_t sound = AddSound("snd_a");
    const int32_t plain = Audio_PlaySimpleSound(sound, 1, 1);
    const ALenum plainModel = SourceOfHandle(plain)->distanceModel;

    Audio_SetFalloffModel(12);
    EXPECT_EQ(g_Audio.falloffModel, 12);
    EXPECT_EQ(Audio_FalloffConstant(), -1);
    const int32_t positioned = Audio_PlaySoundAt(sound, 0, 1, 2, 3, 10, 1000, 1, 1);
    EXPECT_EQ(SourceOfHandle(positioned)->distanceModel, -1);
    EXPECT_FLOAT_EQ(SourceOfHandle(positioned)->position[2], 3.0f);
    EXPECT_EQ(SourceOfHandle(plain)->distanceModel, plainModel) << "plain starts leave the model";

    struct Case
    {
        int32_t model;
        ALenum constant;
    };
    for (const Case& c : {Case{0, AL_NONE}, Case{1, AL_INVERSE_DISTANCE}, Case{6, AL_EXPONENT_DISTANCE_CLAMPED},
                          Case{8, AL_ZK_DISTANCE_MODEL_8}})
    {
        Audio_SetFalloffModel(c.model);
        EXPECT_EQ(Audio_FalloffConstant(), c.constant) << c.model;
        EXPECT_EQ(m_context->distanceModel, c.constant) << c.model;
    }
}

TEST_F(AudioEmitterTest, ListenerMasksOfVoicesAndTheDefault)
{
    MakePool(kPool);
    const int32_t sound = AddSound("snd_a");
    EXPECT_EQ(Audio_SoundGetListenerMask(sound), 1) << "a sound id has no mask";
    Audio_SetListenerMask(4);
    EXPECT_EQ(Audio_GetListenerMask(), 4);
    const int32_t handle = Audio_PlaySimpleSound(sound, 1, 1);
    EXPECT_EQ(Audio_SoundGetListenerMask(handle), 4);
    EXPECT_EQ(SourceOfHandle(handle)->listenerMask, 4u);

    Audio_SoundSetListenerMask(handle, 9);
    EXPECT_EQ(Audio_SoundGetListenerMask(handle), 9);
    EXPECT_EQ(SourceOfHandle(handle)->listenerMask, 9u);
    EXPECT_EQ(Audio_CreateEmitter(), 0);
    EXPECT_EQ(Audio_EmitterGetListenerMask(0), 4) << "new emitters take the default mask";
}

TEST_F(AudioEmitterTest, OnlyListenerZeroExists)
{
    Audio_ListenerPosition(1, 5, 5, 5);
    Audio_SetMasterGain(1, 0.1);
    EXPECT_EQ(Audio_ListenerGetData(1), -1);
    EXPECT_EQ(Audio_ListenerInfo(1), -1);
    EXPECT_EQ(Audio_GetMasterGain(1), 0.0f);
    EXPECT_EQ(Audio_ListenerCount(), 1);

    Audio_ListenerPosition(0, 1.5, 2.5, 3.5);
    Audio_ListenerVelocity(0, 4, 5, 6);
    Audio_ListenerOrientation(0, 0, 0, -1, 0, 1, 0);
    const int32_t data = Audio_ListenerGetData(0);
    ASSERT_GE(data, 0);
    EXPECT_EQ(DsMap_Get(data)->Size(), 12);
    EXPECT_DOUBLE_EQ(MapReal(data, "x"), 1.5);
    EXPECT_DOUBLE_EQ(MapReal(data, "z"), 3.5);
    EXPECT_DOUBLE_EQ(MapReal(data, "vy"), 5.0);
    EXPECT_DOUBLE_EQ(MapReal(data, "lookat_z"), -1.0);
    EXPECT_DOUBLE_EQ(MapReal(data, "up_y"), 1.0);
    DsMap_Destroy(data);

    const int32_t info = Audio_ListenerInfo(0);
    ASSERT_GE(info, 0);
    EXPECT_DOUBLE_EQ(MapReal(info, "mask"), 1.0);
    EXPECT_DOUBLE_EQ(MapReal(info, "index"), 0.0);
    DsMap_Destroy(info);

    Tick();
    EXPECT_FLOAT_EQ(m_context->listenerPosition[1], 2.5f) << "the frame hands the listener to the mixer";
    EXPECT_FLOAT_EQ(m_context->listenerAt[2], -1.0f);
    EXPECT_FLOAT_EQ(m_context->listenerUp[1], 1.0f);
}

TEST_F(AudioEmitterTest, MasterGainIsTheListenerGain)
{
    Audio_SetMasterGain(0, 0.25);
    EXPECT_FLOAT_EQ(Audio_GetMasterGain(0), 0.25f);
    EXPECT_FLOAT_EQ(m_context->listenerGain, 0.25f);
    Audio_SetMasterGain(0, -4.0);
    EXPECT_EQ(Audio_GetMasterGain(0), 0.0f);
    EXPECT_EQ(m_context->listenerGain, 0.0f);
}

} // namespace
} // namespace voicetest
