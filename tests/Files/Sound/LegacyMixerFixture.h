// A mixer context for tests of the older sound layer, opened the way the
// layer opens it at start-up. The loader is pointed at a library that does
// not exist, so the device is the null device: it mixes in step with the
// clock and throws the sound away (nothing is played aloud). Audio is on
// while the fixture lives; the music channel is shut down before the
// context goes, since its mixer names belong to that context.
#pragma once

#include "Files/Run/CommandLine.h"
#include "Files/Sound/AudioMusic.h"
#include "Files/Sound/ZkOpenAL/ALCdevice_openal.h"
#include "Files/Sound/ZkOpenAL/ZkAL.h"

#include <gtest/gtest.h>

inline constexpr const char* kLegacyMissingLibrary[] = {"libzk-no-such-openal.so"};

class LegacyMixerTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_audioOn = g_RunnerOptions.audioOn;
        g_RunnerOptions.audioOn = true;
        ALCdevice_openal_SetLibraryNames(kLegacyMissingLibrary, 1);
        if (OpenContext())
        {
            ASSERT_TRUE(OpenAL_ContextOpen(nullptr, nullptr));
            ASSERT_NE(alcGetCurrentContext(), nullptr);
        }
        alGetError();
    }

    void TearDown() override
    {
        MusicPlayer_Shutdown();
        if (OpenAL_IsContextOpen())
        {
            EXPECT_TRUE(OpenAL_ContextClose());
        }
        g_MusicPlayer.lastTickTime = 0;
        ALCdevice_openal_SetLibraryNames(nullptr, 0);
        g_RunnerOptions.audioOn = m_audioOn;
    }

    // Tests that open the context themselves answer false.
    virtual bool OpenContext() const { return true; }

  private:
    bool m_audioOn = false;
};
