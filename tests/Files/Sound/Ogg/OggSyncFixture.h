// Shared fixture of the sync-group tests of the Ogg layer: the engine's mixer
// on a null device with its own context and source pool, the groups' threads
// held (they run no passes of their own), the two test tones as compressed
// sounds, and the helpers that make a group, mix a block and run passes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Files/Sound/Audio_OggSync.h"
#include "OggMixerFixture.h"
#include "tests/Files/Sound/OggTone440Mono48k.h"
#include "tests/Files/Sound/OggTone660Mono48k.h"

namespace oggsynctest
{

constexpr int kPoolSources = 128; // 32 slots per group over 4 threads
constexpr int64_t kFrames440 = 24000;
constexpr int64_t kFrames660 = 36000;
constexpr int64_t kChunkFrames = OGG_HALF_BYTES / 2; // mono 16-bit
constexpr uint32_t kMixFrames = kOggTestMixFrames;
constexpr int kPassBudget = 2000; // passes before a test gives up (far more than any case needs)

class OggSyncFixture : public OggMixerFixture
{
  protected:
    void SetUp() override
    {
        OggSync_HoldThreadsForTest(true);
        StartMixer(kPoolSources);
    }

    void TearDown() override
    {
        g_OggAudio.SetDebugSyncGroup(-1);
        g_OggAudio.Shutdown();
        StopMixer();
        OggSync_RefuseThreadsForTest(false);
        OggSync_HoldThreadsForTest(false);
    }

    CSoundAsset* Tone440() { return Compressed(kOggTone440Mono48k, sizeof(kOggTone440Mono48k), "tone440"); }
    CSoundAsset* Tone660() { return Compressed(kOggTone660Mono48k, sizeof(kOggTone660Mono48k), "tone660"); }

    // A group with `sounds` added in order.
    int Group(bool loop, const std::vector<CSoundAsset*>& sounds)
    {
        int index = g_OggAudio.CreateSyncGroup(loop);
        EXPECT_GE(index, 0);
        for (size_t k = 0; k < sounds.size(); ++k)
            EXPECT_EQ(g_OggAudio.PlaySound(sounds[k], nullptr, index), static_cast<int>(k));
        return index;
    }

    static COggSyncGroup& G(int index) { return *g_OggAudio.SyncGroup(index); }

    // Mixes and passes until `done` holds; false when the budget ran out.
    template <typename Done> bool RunUntil(int index, Done done)
    {
        for (int i = 0; i < kPassBudget; ++i)
        {
            if (done())
                return true;
            Mix();
            G(index).Pass();
        }
        return done();
    }
};

} // namespace oggsynctest
