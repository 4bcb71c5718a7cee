// The Ogg tool's music files read back through the runner's Ogg Vorbis
// decoder: every music entry is there, with its rate, channel count and
// exact length, sounds like the synthesised loop it was made from and
// still joins its end to its start without a click.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <tremor/ivorbisfile.h>
#include <unistd.h>

#include "tests/tools/assets/LoopSeam.h"
#include "tools/assets/GameAudio.h"

namespace
{
constexpr int kReadBytes = 8192;

struct Decoded
{
    bool opened = false;
    int channels = 0;
    long rate = 0;
    int64_t total = 0; // frames the stream declares
    std::vector<int16_t> samples;
};

Decoded DecodeFile(const std::string& path)
{
    Decoded d;
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return d;
    OggVorbis_File vf;
    if (ov_open(file, &vf, nullptr, 0) != 0)
    {
        fclose(file);
        return d;
    }
    d.opened = true; // the decoder owns the file from here and closes it
    vorbis_info* info = ov_info(&vf, -1);
    d.channels = info->channels;
    d.rate = info->rate;
    d.total = ov_pcm_total(&vf, -1);
    std::vector<char> buffer(kReadBytes);
    int section = 0;
    long got = 0;
    while ((got = ov_read(&vf, buffer.data(), kReadBytes, &section)) > 0)
    {
        const int16_t* s = reinterpret_cast<const int16_t*>(buffer.data());
        d.samples.insert(d.samples.end(), s, s + got / 2);
    }
    ov_clear(&vf);
    return d;
}

class GameAudioOgg : public ::testing::Test
{
  protected:
    void SetUp() override
    {
#ifndef ZK_GAME_AUDIO_OGG_EXE
        GTEST_FAIL() << "the Ogg tool's path is not given to this build";
#else
        char pattern[] = "/tmp/game_audio_ogg_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        std::string command = std::string("'") + ZK_GAME_AUDIO_OGG_EXE + "' '" + dir_ + "'";
        int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
#endif
    }

    void TearDown() override
    {
        if (dir_.empty())
            return;
        for (const GameSoundEntry& entry : kGameSounds)
            remove((dir_ + "/" + entry.name + ".ogg").c_str());
        rmdir(dir_.c_str());
    }

    std::string dir_;
};

TEST_F(GameAudioOgg, EveryMusicFileDecodesToItsLoopAndNothingElseIsWritten)
{
    for (const GameSoundEntry& entry : kGameSounds)
    {
        SCOPED_TRACE(entry.name);
        std::string path = dir_ + "/" + entry.name + ".ogg";
        if (entry.container != GameSoundContainer::Ogg)
        {
            EXPECT_NE(access(path.c_str(), F_OK), 0);
            continue;
        }
        AssetSound source = GameAudio_Sound(entry);
        Decoded d = DecodeFile(path);
        ASSERT_TRUE(d.opened);
        EXPECT_EQ(d.channels, source.channels);
        EXPECT_EQ(d.rate, source.sampleRate);
        EXPECT_EQ(d.total, AssetSound_Frames(source));
        ASSERT_EQ(d.samples.size(), source.samples.size()) << "the loop must keep its exact length";
        // Lossy, but the same music in the same place: the error is small
        // beside the signal, which a shifted or garbled stream is not.
        double signal = 0.0, error = 0.0;
        for (size_t i = 0; i < source.samples.size(); ++i)
        {
            double s = source.samples[i];
            double e = d.samples[i] - s;
            signal += s * s;
            error += e * e;
        }
        EXPECT_LT(std::sqrt(error / signal), 0.2);
        // The decoded loop still runs smoothly from its end into its start.
        std::vector<int32_t> bends = LoopSeam_NeighbourBends(d.samples);
        EXPECT_LE(LoopSeam_Bend(d.samples, -1), LoopSeam_OrdinaryBend(bends));
        EXPECT_LE(LoopSeam_Bend(d.samples, 0), LoopSeam_OrdinaryBend(bends));
    }
}
} // namespace
