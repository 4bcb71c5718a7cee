// The handlers' arguments and results while the engine runs: each argument
// reaches its place in the operation, and each answer comes back as the
// script value the built-in promises.
#include "tests/Files/Sound/EndToEnd/AudioRoadFixture.h"

#include "tests/Files/IO/AsyncTestSupport.h"

#include "Files/Function/Function_Data_Structures.h"

#include <cmath>

namespace audioroad
{
namespace
{

using soundtest::Held;
using soundtest::SoundCall;

// Room for rounding in values that pass through a float before they come back to the script as a
// double.
constexpr double kFloatTolerance = 1e-5;

TEST_F(AudioRoad, SoundGainTakesGainBeforeTime)
{
    // (sound, gain, time): time 0 sets the gain at once.
    Call("audio_sound_gain", {R(kToneA), R(0.25), R(0)});
    // With gain and time swapped, the call above would ask for a gain of 0 and this would not read
    // 0.25.
    EXPECT_NEAR(Call("audio_sound_get_gain", {R(kToneA)}), 0.25, kFloatTolerance);
    // A fade over 10 s has barely moved after a frame.
    Call("audio_sound_gain", {R(kToneA), R(1.0), R(10000)});
    Frames(1);
    // Rising from 0.25 to 1 in 10 s adds 0.075 per second, so 0.5 is more than 3 s away. Swapped
    // arguments would ask for a gain of 10000 and break the upper bound.
    const double fading = Call("audio_sound_get_gain", {R(kToneA)});
    EXPECT_GE(fading, 0.25);
    EXPECT_LT(fading, 0.5);
}

TEST_F(AudioRoad, PitchTrackPositionLengthAndType)
{
    Call("audio_sound_pitch", {R(kToneA), R(1000)});
    // The request for 1000 is clamped to the highest pitch, 256, and the script reads back the
    // clamped value.
    EXPECT_NEAR(Call("audio_sound_get_pitch", {R(kToneA)}), 256.0, kFloatTolerance);
    Call("audio_sound_pitch", {R(kToneA), R(1.5)});
    EXPECT_NEAR(Call("audio_sound_get_pitch", {R(kToneA)}), 1.5, kFloatTolerance);

    EXPECT_NEAR(Call("audio_sound_length", {R(kToneA)}), 2.0, 0.01);
    EXPECT_NEAR(Call("audio_sound_length", {R(kShortTone)}), 0.2, 0.01);
    // No sound has the id 99. Length and type answer -1 for it, while audio_exists below answers
    // 0.
    EXPECT_EQ(Call("audio_sound_length", {R(99)}), -1.0);
    EXPECT_EQ(Call("audio_get_type", {R(kToneA)}), 0.0);
    EXPECT_EQ(Call("audio_get_type", {R(99)}), -1.0);

    Call("audio_sound_set_track_position", {R(kToneA), R(0.5)});
    EXPECT_NEAR(Call("audio_sound_get_track_position", {R(kToneA)}), 0.5, kFloatTolerance);

    EXPECT_EQ(Call("audio_system", {}), 1.0);
    EXPECT_EQ(Call("audio_exists", {R(kToneA)}), 1.0);
    EXPECT_EQ(Call("audio_sound_is_playable", {R(kToneA)}), 1.0);
    EXPECT_EQ(Call("audio_exists", {R(99)}), 0.0);

    // Names: an asset's own, a voice's sound's, and none for a buffer-sound id.
    Held asset(SoundCall("audio_get_name", Args{R(kOggLoop)}));
    EXPECT_EQ(asset.Text(), "snd_ogg_loop");
    Held bufferSound(SoundCall("audio_get_name", Args{R(100000)}));
    EXPECT_EQ(bufferSound.Text(), "<undefined>");
    EXPECT_EQ(Call("audio_exists", {R(100000)}), 0.0);
}

TEST_F(AudioRoad, PauseAndResumeAVoice)
{
    // The last argument makes the voice loop, so the checks cannot fail merely because the 2 s
    // tone ran out.
    const double handle = Call("audio_play_sound", {R(kToneA), R(1), R(1)});
    ASSERT_GE(handle, 400001.0);
    Call("audio_pause_sound", {R(handle)});
    EXPECT_EQ(Call("audio_is_paused", {R(handle)}), 1.0);
    // A paused voice still counts as playing.
    EXPECT_EQ(Call("audio_is_playing", {R(handle)}), 1.0);
    Call("audio_resume_sound", {R(handle)});
    EXPECT_EQ(Call("audio_is_paused", {R(handle)}), 0.0);
    Call("audio_pause_all", {});
    // Asked with the sound id this time: the answer comes from the sound's voices.
    EXPECT_EQ(Call("audio_is_paused", {R(kToneA)}), 1.0);
    Call("audio_resume_all", {});
    EXPECT_EQ(Call("audio_is_paused", {R(kToneA)}), 0.0);
    Call("audio_stop_sound", {R(handle)});
    // A stop without force needs two frames to end the voice; four leave some margin.
    Frames(4);
    EXPECT_EQ(Call("audio_is_playing", {R(handle)}), 0.0);
}

TEST_F(AudioRoad, EmitterValuesComeBackPerComponent)
{
    const double emitter = Call("audio_emitter_create", {});
    ASSERT_GE(emitter, 0.0);
    EXPECT_EQ(Call("audio_emitter_exists", {R(emitter)}), 1.0);
    Call("audio_emitter_position", {R(emitter), R(1), R(2), R(3)});
    Call("audio_emitter_velocity", {R(emitter), R(4), R(5), R(6)});
    // The six values all differ, so a getter that reads the wrong component or the wrong vector
    // cannot pass.
    const struct
    {
        const char* name;
        double value;
    } getters[] = {
        {"audio_emitter_get_x", 1},  {"audio_emitter_get_y", 2},  {"audio_emitter_get_z", 3},
        {"audio_emitter_get_vx", 4}, {"audio_emitter_get_vy", 5}, {"audio_emitter_get_vz", 6},
    };
    for (const auto& getter : getters)
        EXPECT_EQ(Call(getter.name, {R(emitter)}), getter.value) << getter.name;

    Call("audio_emitter_gain", {R(emitter), R(0.5)});
    EXPECT_NEAR(Call("audio_emitter_get_gain", {R(emitter)}), 0.5, kFloatTolerance);
    Call("audio_emitter_pitch", {R(emitter), R(2)});
    EXPECT_NEAR(Call("audio_emitter_get_pitch", {R(emitter)}), 2.0, kFloatTolerance);
    Call("audio_emitter_set_listener_mask", {R(emitter), R(3)});
    EXPECT_EQ(Call("audio_emitter_get_listener_mask", {R(emitter)}), 3.0);

    const double handle = Call("audio_play_sound_on", {R(emitter), R(kToneA), R(1), R(1)});
    EXPECT_GE(handle, 400001.0);
    // The voice took over mask 3 from its emitter at the start. Afterwards it has a mask of its
    // own, which the next call changes to 1.
    EXPECT_EQ(Call("audio_sound_get_listener_mask", {R(handle)}), 3.0);
    Call("audio_sound_set_listener_mask", {R(handle), R(1)});
    EXPECT_EQ(Call("audio_sound_get_listener_mask", {R(handle)}), 1.0);

    Call("audio_emitter_free", {R(emitter)});
    EXPECT_EQ(Call("audio_emitter_exists", {R(emitter)}), 0.0);
}

TEST_F(AudioRoad, PlayAtAndFalloffStartAVoice)
{
    Call("audio_falloff_set_model", {R(1)});
    // After the sound come the position (10, 20, 0), the reference and maximum distance, the
    // falloff factor, the loop flag and the priority.
    const double handle =
        Call("audio_play_sound_at", {R(kToneA), R(10), R(20), R(0), R(100), R(300), R(1), R(0), R(1)});
    ASSERT_GE(handle, 400001.0);
    EXPECT_EQ(Call("audio_is_playing", {R(handle)}), 1.0);
    // The model applies to the whole engine, so it is put back for the tests that follow.
    Call("audio_falloff_set_model", {R(0)});
}

TEST_F(AudioRoad, ListenerRowsFillTheListenerMapsAndGain)
{
    Call("audio_listener_position", {R(1), R(2), R(3)});
    Call("audio_listener_velocity", {R(4), R(5), R(6)});
    // The first three numbers are the look-at vector and the last three the up vector; the map
    // below must return them under those names.
    Call("audio_listener_orientation", {R(0), R(0), R(1), R(0), R(1), R(0)});
    // The answer is the id of a newly made map. It belongs to the caller, who has to destroy it.
    const double data = Call("audio_listener_get_data", {R(0)});
    ASSERT_GE(data, 0.0);
    const int32_t map = int32_t(data);
    const struct
    {
        const char* key;
        double value;
    } expected[] = {
        {"x", 1},        {"y", 2},        {"z", 3},        {"vx", 4},   {"vy", 5},   {"vz", 6},
        {"lookat_x", 0}, {"lookat_y", 0}, {"lookat_z", 1}, {"up_x", 0}, {"up_y", 1}, {"up_z", 0},
    };
    for (const auto& entry : expected)
        EXPECT_EQ(AsyncTest_MapReal(map, entry.key), entry.value) << entry.key;
    DsMap_Destroy(map);

    Call("audio_listener_set_position", {R(0), R(7), R(8), R(9)});
    // Each call makes another map, so the new position is read from a second one and not from the
    // map destroyed above.
    const int32_t again = int32_t(Call("audio_listener_get_data", {R(0)}));
    EXPECT_EQ(AsyncTest_MapReal(again, "x"), 7.0);
    EXPECT_EQ(AsyncTest_MapReal(again, "z"), 9.0);
    DsMap_Destroy(again);
    // There is only listener 0. Any other index gives -1 and no map, so nothing has to be
    // destroyed.
    EXPECT_EQ(Call("audio_listener_get_data", {R(1)}), -1.0);
    // Moves the listener back to the origin, since its position would otherwise outlast this part
    // of the test.
    Call("audio_listener_set_position", {R(0), R(0), R(0), R(0)});

    Call("audio_set_master_gain", {R(0), R(0.5)});
    EXPECT_NEAR(Call("audio_get_master_gain", {R(0)}), 0.5, kFloatTolerance);
    EXPECT_EQ(Call("audio_get_master_gain", {R(1)}), 0.0);
    EXPECT_EQ(Call("audio_get_listener_count", {}), 1.0);
}

TEST_F(AudioRoad, ListenerInfoReadsItsArgumentOrTheDefaultListener)
{
    // Registered without arguments: a call without one asks about listener 0.
    for (const bool withArgument : {true, false})
    {
        const double info =
            withArgument ? Call("audio_get_listener_info", {R(0)}) : Call("audio_get_listener_info", {});
        ASSERT_GE(info, 0.0) << withArgument;
        EXPECT_EQ(AsyncTest_MapString(int32_t(info), "name"), "default");
        EXPECT_EQ(AsyncTest_MapReal(int32_t(info), "index"), 0.0);
        // Each pass of the loop receives its own map and destroys it before the next one.
        DsMap_Destroy(int32_t(info));
    }
    EXPECT_EQ(Call("audio_get_listener_info", {R(2)}), -1.0);
    Call("audio_set_listener_mask", {R(5)});
    EXPECT_EQ(Call("audio_get_listener_mask", {}), 5.0);
    // Restores a mask of 1, because the listener mask is shared by everything that plays.
    Call("audio_set_listener_mask", {R(1)});
}

TEST_F(AudioRoad, GroupRowsAnswerForTheDefaultGroupAndBadIndices)
{
    // The default group counts as fully loaded from the start, so its progress is 100 and a
    // request to load it answers 0. Index 7 names no group and gives 0 and no name.
    EXPECT_EQ(Call("audio_group_load_progress", {R(0)}), 100.0);
    EXPECT_EQ(Call("audio_group_load_progress", {R(7)}), 0.0);
    EXPECT_EQ(Call("audio_group_load", {R(0)}), 0.0);
    EXPECT_EQ(Call("audio_group_unload", {R(kFixtureGroup)}), 0.0);
    Held badName(SoundCall("audio_group_name", Args{R(7)}));
    EXPECT_EQ(badName.Text(), "<undefined>");

    const double handle = Call("audio_play_sound", {R(kToneA), R(1), R(1)});
    ASSERT_GE(handle, 400001.0);
    // Gain before time, as for a single sound. The tone belongs to group 0, so the group's gain
    // shows up in the sound's own getter.
    Call("audio_group_set_gain", {R(0), R(0.5), R(0)});
    EXPECT_NEAR(Call("audio_sound_get_gain", {R(kToneA)}), 0.5, kFloatTolerance);
    Call("audio_group_stop_all", {R(0)});
    Frames(4);
    EXPECT_EQ(Call("audio_is_playing", {R(handle)}), 0.0);
}

} // namespace
} // namespace audioroad
