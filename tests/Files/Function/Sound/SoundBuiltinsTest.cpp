// The sound family's registration and the handlers' own rules: the audio-off
// switch, the rows that answer whatever it says, the music notices and the
// results while the engine does not run.
#include "tests/Files/Function/Sound/SoundBuiltinCall.h"
#include "tests/support/CapturingConsole.h"

#include "Files/Base/Console.h"
#include "Files/Graphics_API/CommonOpenGL/DebugOverlay.h"
#include "Files/Runner/GameData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

using soundtest::Held;
using soundtest::SoundCall;
using soundtest::SoundRegistry;

namespace
{

// Checks the sound built-ins by calling them by name, with one table of expected rows serving both
// the registration test and the sweep with audio off. Each test has a SoundRegistry that sets the
// audio switch and fills the registry before any call, and Held releases the results. Printed
// notices are compared through ConsoleCapture. A row's index in the table is its expected id, so a
// new built-in has to be entered at the place where it is registered.
struct ExpectedRow
{
    const char* name;
    // Used twice: as the count the registration must report, and as the number of arguments the
    // audio-off sweep passes.
    int32_t argumentCount;
};

// The registered rows in id order.
const ExpectedRow kExpectedRows[] = {
    {"MCI_command", 1},
    {"audio_listener_position", 3},
    {"audio_listener_velocity", 3},
    {"audio_listener_orientation", 6},
    {"audio_emitter_position", 4},
    {"audio_emitter_velocity", 4},
    {"audio_system", 0},
    {"audio_emitter_create", 0},
    {"audio_emitter_free", 1},
    {"audio_play_sound", 3},
    {"audio_play_sound_on", 4},
    {"audio_play_sound_at", 9},
    {"audio_falloff_set_model", 1},
    {"audio_stop_sound", 1},
    {"audio_pause_sound", 1},
    {"audio_resume_sound", 1},
    {"audio_pause_all", 0},
    {"audio_resume_all", 0},
    {"audio_is_playing", 1},
    {"audio_is_paused", 1},
    {"audio_exists", 1},
    {"audio_system_is_available", 0},
    {"audio_sound_is_playable", 1},
    {"audio_master_gain", 1},
    {"audio_emitter_exists", 1},
    {"audio_get_type", 1},
    {"audio_emitter_gain", 2},
    {"audio_emitter_pitch", 2},
    {"audio_emitter_falloff", 4},
    {"audio_channel_num", 1},
    {"audio_play_music", 2},
    {"audio_stop_music", 0},
    {"audio_pause_music", 0},
    {"audio_resume_music", 0},
    {"audio_music_is_playing", 0},
    {"audio_music_gain", 2},
    {"audio_sound_gain", 3},
    {"audio_sound_pitch", 2},
    {"audio_stop_all", 0},
    {"audio_sound_length", 1},
    {"audio_emitter_get_gain", 1},
    {"audio_emitter_get_pitch", 1},
    {"audio_emitter_get_x", 1},
    {"audio_emitter_get_y", 1},
    {"audio_emitter_get_z", 1},
    {"audio_emitter_get_vx", 1},
    {"audio_emitter_get_vy", 1},
    {"audio_emitter_get_vz", 1},
    {"audio_listener_set_position", 4},
    {"audio_listener_set_velocity", 4},
    {"audio_listener_set_orientation", 7},
    {"audio_listener_get_data", 1},
    {"audio_set_master_gain", 2},
    {"audio_get_master_gain", 1},
    {"audio_sound_get_gain", 1},
    {"audio_sound_get_pitch", 1},
    {"audio_get_name", 1},
    {"audio_sound_set_track_position", 2},
    {"audio_sound_get_track_position", 1},
    {"audio_group_load", 1},
    {"audio_group_unload", 1},
    {"audio_group_is_loaded", 1},
    {"audio_group_load_progress", 1},
    {"audio_group_name", 1},
    {"audio_group_stop_all", 1},
    {"audio_group_set_gain", 3},
    {"audio_create_buffer_sound", 6},
    {"audio_free_buffer_sound", 1},
    {"audio_create_play_queue", 3},
    {"audio_free_play_queue", 0},
    {"audio_queue_sound", 4},
    {"audio_start_recording", 1},
    {"audio_stop_recording", 1},
    {"audio_get_recorder_count", 0},
    {"audio_get_recorder_info", 1},
    {"audio_sound_get_listener_mask", 1},
    {"audio_sound_set_listener_mask", 2},
    {"audio_emitter_get_listener_mask", 1},
    {"audio_emitter_set_listener_mask", 2},
    {"audio_get_listener_mask", 0},
    {"audio_set_listener_mask", 1},
    {"audio_get_listener_info", 0},
    {"audio_get_listener_count", 0},
    {"audio_create_sync_group", 1},
    {"audio_destroy_sync_group", 1},
    {"audio_play_in_sync_group", 4},
    {"audio_start_sync_group", 1},
    {"audio_pause_sync_group", 1},
    {"audio_resume_sync_group", 1},
    {"audio_stop_sync_group", 1},
    {"audio_sync_group_get_track_pos", 1},
    {"audio_sync_group_debug", 1},
    {"audio_sync_group_is_playing", 1},
    {"audio_create_stream", 1},
    {"audio_destroy_stream", 1},
    {"audio_debug", 1},
};

// Rows that answer even while "-noaudio" is given.
const std::set<std::string> kAnswerWhileOff = {"audio_system_is_available", "audio_sound_is_playable", "MCI_command",
                                               "audio_stop_recording"};

// `count` real arguments of value `x`.
std::vector<RValue> Reals(int count, double x)
{
    // The parentheses pick the constructor that takes a count and a value. A count of 0 gives an
    // empty vector, which suits the rows without arguments.
    return std::vector<RValue>(size_t(count), R(x));
}

TEST(SoundRegistration, RowsAreRegisteredInTheirOrderWithTheirCounts)
{
    SoundRegistry registry(true);
    constexpr int32_t kRows = int32_t(sizeof(kExpectedRows) / sizeof(kExpectedRows[0]));
    // Stops the test on a mismatch, because the loop uses the id as an index into the table and
    // one missing row would shift all rows after it.
    ASSERT_EQ(Builtin_Count(), kRows);
    for (int32_t id = 0; id < kRows; ++id)
    {
        BuiltinRecord* entry = nullptr;
        // Starts as null, so the check below also shows that the lookup filled it in.
        BuiltinHandler handler = nullptr;
        int32_t argumentCount = kBuiltinNoArgCount;
        ASSERT_TRUE(Builtin_Get(id, &entry, &handler, &argumentCount));
        EXPECT_STREQ(entry->name, kExpectedRows[id].name) << "id " << id;
        EXPECT_EQ(argumentCount, kExpectedRows[id].argumentCount) << kExpectedRows[id].name;
        EXPECT_NE(handler, nullptr) << kExpectedRows[id].name;
    }
}

TEST(SoundAudioOff, EveryRowButFourLeavesTheResultUndefinedAndPrintsNothing)
{
    SoundRegistry registry(false);
    // One capture spans the whole loop, so a line printed by any of the rows shows up in the
    // single comparison at the end.
    ConsoleCapture console;
    for (const ExpectedRow& row : kExpectedRows)
    {
        // These four give a result with audio off and have their own tests below.
        if (kAnswerWhileOff.count(row.name) != 0)
            continue;
        // Arguments the operations would accept: ids, gains and positions of 0.5
        // or 0 would all reach the engine if the switch were not tested first.
        Held result(SoundCall(row.name, Args(Reals(row.argumentCount, 0.0))));
        // SoundCall starts from an undefined result, so a handler that returns without writing
        // anything passes here.
        EXPECT_TRUE(result.IsUndefined()) << row.name;
    }
    EXPECT_EQ(console.Text(), "");
}

TEST(SoundAudioOff, AvailabilityPlayabilityAndMciStillAnswer)
{
    SoundRegistry registry(false);
    // Answers 1 with the switch off as well, so this result does not tell whether audio is on.
    Held available(SoundCall("audio_system_is_available", Args{}));
    EXPECT_EQ(available.Real(), 1.0);
    Held playable(SoundCall("audio_sound_is_playable", Args{R(0)}));
    EXPECT_EQ(playable.Real(), 0.0);
    // The result must be a real empty string: for an undefined one Text() would give "<not a
    // string>" and the comparison would fail.
    Held mci(SoundCall("MCI_command", Args{S("play cdaudio")}));
    EXPECT_EQ(mci.Text(), "");
}

TEST(SoundAudioOff, StoppingARecorderStillAnswers)
{
    SoundRegistry registry(false);
    ConsoleCapture console;
    // Unlike the rows in the sweep, this one both returns a value and prints its notice while
    // audio is off.
    Held stopped(SoundCall("audio_stop_recording", Args{R(0)}));
    EXPECT_EQ(stopped.Real(), -1.0);
    EXPECT_EQ(console.Text(), "audio_stop_recording : recorder 0 is not currently recording\n");
}

// The engine does not run: the options leave the newer audio off.
class SoundNotRunningTest : public ::testing::Test
{
  protected:
    // The fixture's members are built before SetUp runs, so the defaults are applied after the
    // registry has been filled and the audio switch turned on.
    void SetUp() override { Options_SetDefaults(); }
    // Goes with the fixture at the end of each test, which empties the registry and puts the
    // switch back.
    SoundRegistry m_registry{true};
};

TEST_F(SoundNotRunningTest, SwitchAndLengthReportTheEngineOff)
{
    // With the switch on, the handlers get past the audio-off check and give their own fallback
    // values, where the sweep above expects undefined for the same names.
    Held system(SoundCall("audio_system", Args{}));
    EXPECT_EQ(system.Real(), 0.0);
    Held length(SoundCall("audio_sound_length", Args{R(0)}));
    EXPECT_EQ(length.Real(), -1.0);
    Held type(SoundCall("audio_get_type", Args{R(0)}));
    EXPECT_EQ(type.Real(), -1.0);
    // This is a string that reads "<undefined>", not the undefined kind.
    Held name(SoundCall("audio_get_name", Args{R(0)}));
    EXPECT_EQ(name.Text(), "<undefined>");
    // Still 1 although audio_system has just reported 0: the two answer different questions.
    Held available(SoundCall("audio_system_is_available", Args{}));
    EXPECT_EQ(available.Real(), 1.0);
}

TEST_F(SoundNotRunningTest, MusicNamesPrintTheirNoticeAndDoNothingElse)
{
    struct MusicRow
    {
        const char* name;
        int argumentCount;
    };
    const MusicRow rows[] = {
        {"audio_play_music", 2},   {"audio_stop_music", 0}, {"audio_pause_music", 0},
        {"audio_resume_music", 0}, {"audio_music_gain", 2},
    };
    for (const MusicRow& row : rows)
    {
        // A fresh capture for each row, so that each notice is compared alone and in full, for
        // example "audio_stop_music :: deprecated function" and a line end.
        ConsoleCapture console;
        Held result(SoundCall(row.name, Args(Reals(row.argumentCount, 1.0))));
        EXPECT_TRUE(result.IsUndefined()) << row.name;
        EXPECT_EQ(console.Text(), std::string(row.name) + " :: deprecated function\n");
    }
    // Kept out of the table because this name prints the same notice but returns the real 0
    // instead of undefined.
    ConsoleCapture console;
    Held playing(SoundCall("audio_music_is_playing", Args{}));
    EXPECT_EQ(playing.Real(), 0.0);
    EXPECT_EQ(console.Text(), "audio_music_is_playing :: deprecated function\n");
}

TEST_F(SoundNotRunningTest, MciCommandIgnoresItsArgument)
{
    // Reals are passed where the earlier test passes a command string, so neither the kind nor the
    // value of the argument changes the empty answer.
    for (double x : {0.0, -1.0, 12.5})
    {
        Held result(SoundCall("MCI_command", Args{R(x)}));
        EXPECT_EQ(result.Text(), "");
    }
}

// The overlay flags word as it was, put back afterwards.
class OverlayFlagsKept
{
  public:
    OverlayFlagsKept() : m_saved(g_DebugOverlayFlags) {}
    ~OverlayFlagsKept() { g_DebugOverlayFlags = m_saved; }
    // A copy would write the saved word back a second time when it ended, so copying is ruled out.
    OverlayFlagsKept(const OverlayFlagsKept&) = delete;
    OverlayFlagsKept& operator=(const OverlayFlagsKept&) = delete;

  private:
    uint32_t m_saved;
};

TEST(SoundDebugOverlay, TheFlagReplacesTheWholeFlagsWord)
{
    SoundRegistry registry(true);
    OverlayFlagsKept kept;
    struct Case
    {
        double flag;
        uint32_t flags;
    };
    // The expected words fit a flag cut to an integer and tested for being above 0: 0.9 becomes 0
    // and clears the word, -1 clears it too, and 2 acts like 1.
    const Case cases[] = {{1.0, kOverlayFlagAudio}, {2.0, kOverlayFlagAudio}, {0.0, 0u}, {0.9, 0u}, {-1.0, 0u}};
    for (const Case& c : cases)
    {
        // Set again for every case, with three flags other than the audio one. If the handler
        // merely added or removed its own bit, these would remain and the comparison would fail.
        g_DebugOverlayFlags = kOverlayFlagFps | kOverlayFlagInfoBox | kOverlayFlagSyncGroup;
        Held result(SoundCall("audio_debug", Args{R(c.flag)}));
        EXPECT_TRUE(result.IsUndefined()) << c.flag;
        EXPECT_EQ(g_DebugOverlayFlags, c.flags) << c.flag;
    }
}

TEST(SoundDebugOverlay, AudioOffLeavesTheFlagsWord)
{
    SoundRegistry registry(false);
    OverlayFlagsKept kept;
    g_DebugOverlayFlags = kOverlayFlagFps;
    // With audio on, a flag of 1 would replace the word by the audio flag alone; here the handler
    // must stop before it writes.
    Held result(SoundCall("audio_debug", Args{R(1.0)}));
    EXPECT_EQ(g_DebugOverlayFlags, kOverlayFlagFps);
}

} // namespace
