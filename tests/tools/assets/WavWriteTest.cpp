// RIFF/WAVE images of generated sounds: exact header bytes, a round trip
// through the runner's own WAV reader, and the sounds it refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Files/Sound/AudioWav.h"
#include "tools/assets/GameAudio.h"
#include "tools/assets/WavWrite.h"

namespace
{
// Encodes sounds as WAV images and checks them in two ways: byte by byte against a header written
// out by hand, and by reading them back with the runner's own reader. The first pins the layout,
// the second shows that the game will find the same samples, rate and format. Sounds that do not
// fit the format must come back as an empty image, which is how the encoder reports failure.
TEST(WavWrite, AMonoSoundGivesTheCanonicalHeaderThenLittleEndianSamples)
{
    // The samples show the byte order: -2 is stored as FE FF and 0x1234 as 34 12.
    AssetSound sound{8000, 1, {1, -2, 0x1234}};
    const uint8_t expected[] = {
        'R',  'I',  'F', 'F', 42, 0, 0,  0, 'W', 'A', 'V',  'E',                    // 36 + 6 data bytes
        'f',  'm',  't', ' ', 16, 0, 0,  0, 1,   0,   1,    0,    0x40, 0x1F, 0, 0, // PCM, mono, 8000 Hz
        0x80, 0x3E, 0,   0,   2,  0, 16, 0, // 16000 bytes/s, 2-byte frames, 16 bits
        'd',  'a',  't', 'a', 6,  0, 0,  0, 1,   0,   0xFE, 0xFF, 0x34, 0x12,
    };
    std::vector<uint8_t> image = WavWrite_Encode(sound);
    ASSERT_EQ(image.size(), sizeof(expected));
    EXPECT_EQ(0, memcmp(image.data(), expected, sizeof(expected)));
}

TEST(WavWrite, TheRunnersReaderFindsTheSamplesOfEveryGameEffect)
{
    for (const GameSoundEntry& entry : kGameSounds)
    {
        // Sounds kept in another container do not go through this encoder.
        if (entry.container != GameSoundContainer::Wav)
            continue;
        SCOPED_TRACE(entry.name);
        AssetSound sound = GameAudio_Sound(entry);
        std::vector<uint8_t> image = WavWrite_Encode(sound);
        ASSERT_EQ(image.size(), size_t(kWavHeaderSize) + 2 * sound.samples.size());
        WavSamples found{};
        ASSERT_TRUE(WAV_FindSamples(image.data(), static_cast<int64_t>(image.size()), &found));
        EXPECT_EQ(found.format, AL_FORMAT_MONO16);
        EXPECT_EQ(found.sampleRate, kGameAudioSampleRate);
        ASSERT_EQ(found.size, 2 * sound.samples.size());
        // Compares the file's little-endian bytes with the samples as they lie in memory, so it
        // holds on a little-endian machine.
        EXPECT_EQ(0, memcmp(found.data, sound.samples.data(), found.size));
    }
}

TEST(WavWrite, StereoFramesKeepTheirChannelOrder)
{
    AssetSound sound{22050, 2, {100, -100, 200, -200}};
    std::vector<uint8_t> image = WavWrite_Encode(sound);
    WavSamples found{};
    ASSERT_TRUE(WAV_FindSamples(image.data(), static_cast<int64_t>(image.size()), &found));
    EXPECT_EQ(found.format, AL_FORMAT_STEREO16);
    EXPECT_EQ(found.channels, 2);
    ASSERT_EQ(found.size, 8u);
    int16_t samples[4];
    memcpy(samples, found.data, sizeof(samples));
    // The two middle samples tell the layouts apart: stored channel by channel, 200 would come
    // second and -100 third.
    EXPECT_EQ(samples[1], -100);
    EXPECT_EQ(samples[2], 200);
}

TEST(WavWrite, AnEmptySoundIsAValidImageWithNoData)
{
    std::vector<uint8_t> image = WavWrite_Encode(AssetSound{44100, 1, {}});
    ASSERT_EQ(image.size(), size_t(kWavHeaderSize));
    EXPECT_EQ(image[40], 0); // data size
    // The RIFF size leaves out the first 8 bytes of the file, so a bare 44-byte header gives 36.
    EXPECT_EQ(image[4], 36); // RIFF size
}

TEST(WavWrite, SoundsThatCannotBeWrittenGiveNoImage)
{
    struct Case
    {
        const char* why;
        AssetSound sound;
    };
    // Each sound breaks one rule. In the last, 0x7FFFFFFF frames of 4 bytes make 8589934588 bytes
    // a second, more than the header's 32-bit field can hold.
    const Case cases[] = {
        {"no channels", {44100, 0, {1, 2}}},
        {"negative channels", {44100, -1, {1, 2}}},
        {"more channels than the layout allows", {44100, 3, {1, 2, 3}}},
        {"zero rate", {0, 1, {1}}},
        {"negative rate", {-44100, 1, {1}}},
        {"a partial frame", {44100, 2, {1, 2, 3}}},
        {"bytes a second past 32 bits", {0x7FFFFFFF, 2, {1, 2}}},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(WavWrite_Encode(c.sound).empty()) << c.why;
}
} // namespace
