/*
 * Checks the SoundHardware layer over the mixer: when it opens the OpenAL context, how it prints
 * errors left pending, which music name it keeps and whether the engine's service table leads to
 * it. The tests make local SoundHardware objects, but the context, its pending error and the music
 * name are shared state, seen through free functions. One fixture leaves opening the context to
 * the test, and the other keeps the base fixture's choice. An AL error stays pending until it is
 * read, so the tests provoke it first and then call the layer under a console capture.
 */
#include "Files/Sound/SoundHardware.h"
#include "Files/Run/Wiring.h"
#include "Files/Sound/Audio_Main.h"
#include "tests/Files/Sound/LegacyMixerFixture.h"
#include "tests/support/CapturingConsole.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// These tests open (or refuse to open) the context themselves.
class SoundHardwareInit : public LegacyMixerTest
{
  protected:
    bool OpenContext() const override { return false; }
};

TEST_F(SoundHardwareInit, AudioOffOpensNothing)
{
    g_RunnerOptions.audioOn = false;
    SoundHardware layer;
    layer.Init();
    EXPECT_FALSE(OpenAL_IsContextOpen());
    EXPECT_EQ(alcGetCurrentContext(), nullptr);
    // With no context the layer still answers: playing is refused, nothing counts as playing and
    // the volume reads 1.
    EXPECT_FALSE(layer.PlayMP3("/nothing.mp3", false));
    EXPECT_FALSE(layer.IsMusicPlaying());
    EXPECT_FLOAT_EQ(layer.GetMasterVolume(), 1.0f);
}

TEST_F(SoundHardwareInit, InitOpensTheDeviceAndACurrentContextOnce)
{
    SoundHardware layer;
    layer.Init();
    EXPECT_TRUE(SoundHardware_IsInitialised());
    ASSERT_TRUE(OpenAL_IsContextOpen());
    ALCcontext* context = alcGetCurrentContext();
    ASSERT_NE(context, nullptr);
    EXPECT_NE(alcGetContextsDevice(context), nullptr);
    EXPECT_STREQ(SoundHardware_MusicName(), "");

    // A second start keeps the context it finds.
    SoundHardware_Start();
    ASSERT_NE(g_pSoundHardware, nullptr);
    // The same pointer shows that the start made no new context, although it came through the
    // global layer and not the local one.
    EXPECT_EQ(alcGetCurrentContext(), context);

    // The context works: sources can be made.
    ALuint source = 0;
    // source stays 0 if the call makes nothing, which is what the next check looks for.
    alGenSources(1, &source);
    EXPECT_NE(source, 0u);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST_F(SoundHardwareInit, InitPrintsAPendingMixerError)
{
    SoundHardware layer;
    // This first call opens the context, which the failing play below needs in order to record its
    // error.
    layer.Init();
    alSourcePlay(987654); // no such source: AL_INVALID_NAME
    ConsoleCapture capture;
    layer.Init();
    // The code is printed in hex and then decimal: 0xa001 is 10 * 4096 + 1 = 40961. Printing also
    // reads the error, so none is left afterwards.
    EXPECT_EQ(capture.console.text, "AL Error : 0000a001(40961)\n");
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST_F(SoundHardwareInit, ContextOpenAndCloseFollowTheirRules)
{
    int count = 0;
    char* arguments[] = {nullptr};
    EXPECT_FALSE(OpenAL_ContextClose()); // nothing open
    // A count without arguments, or arguments without a count, is refused. Both together open the
    // context, and so do two nulls at the end of the test.
    EXPECT_FALSE(OpenAL_ContextOpen(&count, nullptr));
    EXPECT_FALSE(OpenAL_ContextOpen(nullptr, arguments));
    EXPECT_FALSE(OpenAL_IsContextOpen());

    ASSERT_TRUE(OpenAL_ContextOpen(&count, arguments));
    // Two nulls are an accepted pair, so this refusal comes only from the context already being
    // open.
    EXPECT_FALSE(OpenAL_ContextOpen(nullptr, nullptr)); // already open
    EXPECT_TRUE(OpenAL_ContextClose());
    EXPECT_EQ(alcGetCurrentContext(), nullptr);
    EXPECT_FALSE(OpenAL_ContextClose());

    // Opening again after a close works.
    ASSERT_TRUE(OpenAL_ContextOpen(nullptr, nullptr));
    EXPECT_NE(alcGetCurrentContext(), nullptr);
}

using SoundHardwareRunning = LegacyMixerTest;

TEST_F(SoundHardwareRunning, TickPrintsAPendingErrorUnlessSuspended)
{
    SoundHardware layer;
    alSourcePlay(987654);
    {
        ConsoleCapture capture;
        // A suspended tick must neither print the error nor consume it: the second tick below
        // still finds and prints the same one.
        g_Audio.suspended = true;
        layer.Tick();
        g_Audio.suspended = false;
        EXPECT_EQ(capture.console.text, "");
    }
    ConsoleCapture capture;
    layer.Tick();
    EXPECT_EQ(capture.console.text, "SoundHardware::Tick AL Error : 0000a001(40961)\n");
}

TEST_F(SoundHardwareRunning, MusicNamesAreKeptAndMidiBecomesMp3)
{
    SoundHardware layer;
    ConsoleCapture capture;
    // The upper-case .MID is replaced by .mp3 before the file is opened, so the message names the
    // new path. The name is kept even though playing failed.
    EXPECT_FALSE(layer.PlayMIDI("/no/such/dir/Song.MID", true));
    EXPECT_STREQ(SoundHardware_MusicName(), "/no/such/dir/Song.mp3");
    EXPECT_EQ(capture.console.text, "OpenAL_PlayMP3: /no/such/dir/Song.mp3\n");
    EXPECT_FALSE(layer.IsMusicPlaying());

    std::string longName(400, 'a');
    longName[0] = '/';
    EXPECT_FALSE(layer.PlayMP3(longName.c_str(), false));
    // A name longer than the limit is cut to its first kSoundHardwareMusicNameMax characters and
    // not rejected.
    EXPECT_EQ(std::string(SoundHardware_MusicName()), longName.substr(0, kSoundHardwareMusicNameMax));

    layer.StopMusic();
    EXPECT_STREQ(SoundHardware_MusicName(), "");
}

TEST_F(SoundHardwareRunning, WiredServicesReachTheLayer)
{
    // A copy of the whole table, taken before the wiring overwrites it, so that the last line can
    // put it back.
    AudioEngineServices saved = Audio_EngineServices();
    Wire_AudioEngineServices();
    ASSERT_EQ(Audio_EngineServices().soundHardwareStart, &SoundHardware_Start);
    ASSERT_EQ(Audio_EngineServices().wavToMixerBuffer, &SoundHardware_WavToMixerBuffer);
    // Only the RIFF tag is filled in and the other twelve bytes are zero, so the data starts like
    // a wave file but holds no sound. The answer is 0, meaning no buffer.
    const uint8_t notWave[16] = {'R', 'I', 'F', 'F'};
    EXPECT_EQ(Audio_EngineServices().wavToMixerBuffer(notWave, sizeof(notWave)), 0);
    Audio_SetEngineServices(&saved);
}
} // namespace
