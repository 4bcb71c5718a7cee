// Audio tracks: an emitter per key, a voice while the key is active (looping
// by the key's playback mode, started at the head's offset into the key and
// restarted when the head turns), steered by the node, paused, stopped and
// freed with the sequence instance.
#include "SequenceTracksTestSupport.h"

#include "tests/Files/Sound/AudioVoiceFixture.h"

namespace seqtest
{
namespace
{

// The audio half: the voice fixture driven by the tracks fixture.
class AudioPart final : public voicetest::AudioVoiceFixture
{
  public:
    // GoogleTest leaves TestBody pure virtual. An empty one lets this fixture be created as a
    // plain member of another fixture and not run as a test.
    void TestBody() override {}
    // SetUp and TearDown are protected in a GoogleTest fixture; Up and Down open them to the
    // owning test class, which has to call them itself as the framework does not.
    void Up()
    {
        SetUp();
        MakePool(kPoolSize);
    }
    void Down() { TearDown(); }
    using AudioVoiceFixture::AddSound;
    using AudioVoiceFixture::SourceOf;
    using AudioVoiceFixture::Voice;

    static constexpr int32_t kPoolSize = 4;
};

// Turns frames into seconds of sound: at this speed a head 5 frames into a key is 0.5 seconds into
// its sound.
constexpr float kSpeed = 10.0f; // sequence frames per second
constexpr int32_t kLoops = 0;
constexpr int32_t kPlaysOnce = 1;

class AudioTracksTest : public TracksTest
{
  protected:
    void SetUp() override
    {
        TracksTest::SetUp();
        m_audio.Up();
        m_sound = m_audio.AddSound("tone");
    }

    void TearDown() override
    {
        // The voice fixture takes the emitter records away.
        if (m_instance != nullptr && g_SequenceManager.GetInstance(m_instance->id) == m_instance)
            m_instance->ClearAudio();
        // The audio half goes down before the tracks fixture, the reverse of SetUp. The instance
        // has to let go of its emitters before this.
        m_audio.Down();
        TracksTest::TearDown();
    }

    static void AddSoundKey(CSequenceBaseTrack* track, float frame, float length, int32_t sound, int32_t mode)
    {
        auto* key = static_cast<CAudioTrackKey*>(TrackKey_New(kTrackTypeAudio));
        key->soundIndex = sound;
        key->playbackMode = mode;
        AddKey(track, frame, length, key);
    }

    // A sequence of speed kSpeed with one audio track: a key from frame 0
    // for 10 frames.
    CSequenceBaseTrack* OneKey(int32_t mode = kLoops)
    {
        m_sequence = NewSequence();
        m_sequence->playbackSpeed = kSpeed;
        CSequenceBaseTrack* track = AddTrack(m_sequence, kTrackTypeAudio);
        AddSoundKey(track, 0.0f, 10.0f, m_sound, mode);
        return track;
    }

    // The evaluated node carries the emitter in asset1 and the voice in asset2. The voice is -1
    // while none is playing.
    int32_t Voice() const { return Top()->asset2.index; }
    bool Playing(int32_t voice) { return m_audio.Voice(voice) != nullptr; }

    AudioPart m_audio;
    int32_t m_sound = -1;
    CSequence* m_sequence = nullptr;
};

TEST_F(AudioTracksTest, EveryKeyWithASoundGetsAnEmitterWhichTheInstanceFreesWhenDestroyed)
{
    m_sequence = NewSequence();
    CSequenceBaseTrack* track = AddTrack(m_sequence, kTrackTypeAudio);
    AddSoundKey(track, 0.0f, 10.0f, m_sound, kLoops);
    // A key without a sound gets no emitter, which is why three keys on two tracks give only two
    // map entries.
    AddSoundKey(track, 10.0f, 10.0f, -1, kLoops);
    AddSoundKey(AddTrack(m_sequence, kTrackTypeAudio), 0.0f, 10.0f, m_sound, kLoops);

    Spawn(m_sequence);
    Spawn(m_sequence);
    ASSERT_EQ(m_instance->audioMap.map.count, 2);
    // The ids are copied out because the map goes away with the instance, and they are needed
    // afterwards to check that the emitters are gone.
    std::vector<int32_t> emitters;
    for (auto& entry : m_instance->audioMap.map)
    {
        EXPECT_TRUE(Audio_EmitterExists(entry.value.emitter));
        // Emitters exist from the start, but a voice is made only once the head is evaluated
        // inside a key.
        EXPECT_EQ(entry.value.voice, -1);
        emitters.push_back(entry.value.emitter);
    }
    EvaluateAt(m_sequence, 2.0f, 1.0f, 1.0f);
    const int32_t voice = Top()->asset2.index;
    EXPECT_TRUE(Playing(voice));

    g_SequenceManager.DestroyInstance(m_instance);
    for (int32_t emitter : emitters)
        EXPECT_FALSE(Audio_EmitterExists(emitter));
    EXPECT_FALSE(Playing(voice));
}

TEST_F(AudioTracksTest, ThePlaybackModeSaysWhetherTheVoiceLoops)
{
    const struct
    {
        int32_t mode;
        uint8_t loop;
    } cases[] = {{kLoops, 1}, {kPlaysOnce, 0}};
    for (const auto& c : cases)
    {
        OneKey(c.mode);
        // Each round builds a new sequence, so the instance of the previous round is let go before
        // spawning.
        m_instance = nullptr;
        Spawn(m_sequence);
        EvaluateAt(m_sequence, 2.0f, 1.0f, 1.0f);
        ASSERT_TRUE(Playing(Voice())) << c.mode;
        EXPECT_EQ(m_audio.Voice(Voice())->loop, c.loop) << c.mode;
        EXPECT_EQ(Top()->asset1.index, m_instance->audioMap.map.begin()->value.emitter);
        // TearDown clears only the instance m_instance points to at the end, so each round has to
        // clear its own.
        m_instance->ClearAudio();
    }
}

// The arguments after the sequence are the head, its previous position and the direction. A voice
// is kept while the direction stays the same; a turn stops it and starts another at the mirrored
// offset.
TEST_F(AudioTracksTest, TheVoiceStartsAtTheHeadsOffsetAndRestartsMirroredWhenTheHeadTurns)
{
    OneKey();
    Spawn(m_sequence);
    // The head is 5 frames into a key starting at 0, so the sound starts at 5 / 10 = 0.5 seconds.
    EvaluateAt(m_sequence, 5.0f, 4.0f, 1.0f);
    const int32_t forward = Voice();
    ASSERT_TRUE(Playing(forward));
    EXPECT_NEAR(Audio_GetTrackPos(forward), 5.0f / kSpeed, 1e-3f);

    // Still forward: the same voice.
    EvaluateAt(m_sequence, 6.0f, 5.0f, 1.0f);
    EXPECT_EQ(Voice(), forward);

    // With the head at 3 in a key of 10 frames, the mirrored offset is 0 + 10 - 1 - 3 = 6 frames,
    // or 0.6 seconds.
    EvaluateAt(m_sequence, 3.0f, 4.0f, -1.0f);
    const int32_t backward = Voice();
    ASSERT_TRUE(Playing(backward));
    EXPECT_NE(backward, forward);
    EXPECT_FALSE(Playing(forward));
    // frame + length - 1 - head = 6 frames.
    EXPECT_NEAR(Audio_GetTrackPos(backward), 6.0f / kSpeed, 1e-3f);
}

TEST_F(AudioTracksTest, LeavingTheKeyStopsItsVoice)
{
    OneKey();
    Spawn(m_sequence);
    EvaluateAt(m_sequence, 5.0f, 4.0f, 1.0f);
    const int32_t voice = Voice();
    // The key covers frames 0 to 10, so a head at 12 has left it. The voice index must be reset
    // both on the node and in the instance's map, or a stale index could later refer to some other
    // voice.
    EvaluateAt(m_sequence, 12.0f, 5.0f, 1.0f);
    EXPECT_FALSE(Playing(voice));
    EXPECT_EQ(Voice(), -1);
    EXPECT_EQ(m_instance->audioMap.map.begin()->value.voice, -1);
}

TEST_F(AudioTracksTest, TheNodeSteersTheEmittersGainPitchAndPosition)
{
    CSequenceBaseTrack* track = OneKey();
    AddReal(track, kParamGain, {{0.0f, 10.0f, {0.5f}}});
    AddReal(track, kParamPitch, {{0.0f, 10.0f, {2.0f}}});
    AddReal(track, kParamPosition, {{0.0f, 10.0f, {7.0f, 8.0f}}});
    m_sequence->volume = 0.8f;
    Spawn(m_sequence);
    // Set after spawning, since the instance does not exist before that.
    m_instance->volume = 0.5f;

    EvaluateAt(m_sequence, 2.0f, 1.0f, 1.0f);
    const int32_t emitter = Top()->asset1.index;
    // The gain is the product of the node's gain, the sequence's volume and the instance's volume:
    // 0.5 * 0.8 * 0.5 = 0.2.
    EXPECT_FLOAT_EQ(Audio_EmitterGetGain(emitter), 0.2f);
    EXPECT_FLOAT_EQ(Audio_EmitterGetPitch(emitter), 2.0f);
    float position[3];
    Audio_EmitterGetPosition(emitter, position);
    EXPECT_FLOAT_EQ(position[0], 7.0f);
    EXPECT_FLOAT_EQ(position[1], 8.0f);
    // The position track has two channels, so the third coordinate stays 0.
    EXPECT_FLOAT_EQ(position[2], 0.0f);
}

// The emitter is steered before the voice starts on it, so a new voice is
// never heard at the emitter's old gain (a silent sequence started loud).
TEST_F(AudioTracksTest, ANewVoiceStartsAtTheGainItsNodeGives)
{
    CSequenceBaseTrack* track = OneKey();
    AddReal(track, kParamGain, {{0.0f, 10.0f, {0.5f}}});
    // The expected gain is 0.5 from the node times 0.5 from the sequence, which is 0.25.
    m_sequence->volume = 0.5f;
    Spawn(m_sequence);

    EvaluateAt(m_sequence, 2.0f, 1.0f, 1.0f);
    // The check goes to the voice's source and not to the emitter. The emitter's gain would look
    // right even if it were set after the voice had started.
    const CAudioVoice* voice = m_audio.Voice(Voice());
    ASSERT_NE(voice, nullptr);
    // The gain the voice's source was started with.
    EXPECT_FLOAT_EQ(m_audio.SourceOf(voice)->gain, 0.25f);
}

// In both cases the head stays within the key, so the silence comes from the hidden track or the
// finished flag and not from leaving the key.
TEST_F(AudioTracksTest, AHiddenTrackAndAFinishedInstanceAreSilent)
{
    CSequenceBaseTrack* track = OneKey();
    Spawn(m_sequence);
    EvaluateAt(m_sequence, 2.0f, 1.0f, 1.0f);
    const int32_t voice = Voice();
    ASSERT_TRUE(track->SetVisible(false));
    EvaluateAt(m_sequence, 3.0f, 2.0f, 1.0f);
    EXPECT_FALSE(Playing(voice));
    EXPECT_EQ(Voice(), -1);

    ASSERT_TRUE(track->SetVisible(true));
    // Showing the track again is enough: the next evaluation inside the key starts a voice, with
    // no new spawn.
    EvaluateAt(m_sequence, 4.0f, 3.0f, 1.0f);
    EXPECT_TRUE(Playing(Voice()));
    m_instance->finished = true;
    EvaluateAt(m_sequence, 5.0f, 4.0f, 1.0f);
    EXPECT_EQ(Voice(), -1);
}

TEST_F(AudioTracksTest, PausePausesTheVoicesAndResumeResumesThem)
{
    OneKey();
    Spawn(m_sequence);
    EvaluateAt(m_sequence, 2.0f, 1.0f, 1.0f);
    const int32_t voice = Voice();

    m_instance->Pause();
    EXPECT_TRUE(Audio_IsPaused(voice));
    // Pauses do not add up: after two of them a single Resume sets the voice going again.
    m_instance->Pause();
    EXPECT_TRUE(Audio_IsPaused(voice)) << "a second pause changes nothing";
    m_instance->Resume();
    EXPECT_FALSE(Audio_IsPaused(voice));
    EXPECT_TRUE(Playing(voice));

    m_instance->StopAudio();
    EXPECT_FALSE(Playing(voice));
    // Stopping resets the voice but keeps the map entry, which is why it can still be read here.
    EXPECT_EQ(m_instance->audioMap.map.begin()->value.voice, -1);
}

} // namespace
} // namespace seqtest
