// The tone writer: its image is a WAVE file the capture reader accepts, with
// the length, the level and the frequency asked for; arguments it cannot
// honour are refused with nothing written.
#include <gtest/gtest.h>

#include "support/AudioWaveCapture.h"
#include "tools/gamedata/GameDataWave.h"

#include <cmath>
#include <string>
#include <vector>

namespace
{

constexpr int32_t kRate = 48000;

TEST(WaveWriter, ASineReadsBackWithItsRateLengthPeakAndFrequency)
{
    std::vector<uint8_t> image;
    ASSERT_TRUE(GameDataWave_Sine(440.0, 0.5, kRate, 0.5, &image));
    CapturedWave wave;
    std::string error;
    ASSERT_TRUE(CapturedWave_Parse(image.data(), image.size(), &wave, &error)) << error;
    EXPECT_EQ(wave.channels, 1);
    EXPECT_EQ(wave.sampleRate, kRate);
    EXPECT_EQ(wave.Frames(), size_t(kRate / 2));
    EXPECT_NEAR(CapturedWave_Peak(wave, 0), 0.5, 0.001);
    EXPECT_NEAR(CapturedWave_Level(wave, 0), 0.5 / std::sqrt(2.0), 0.001);
    EXPECT_NEAR(CapturedWave_DominantFrequency(wave, 0), 440.0, 2.0);
    // The RIFF length covers the whole image.
    const uint32_t riff = image[4] | image[5] << 8 | image[6] << 16 | uint32_t(image[7]) << 24;
    EXPECT_EQ(riff, image.size() - 8);
}

struct BadTone
{
    const char* what;
    double frequency;
    double seconds;
    int32_t rate;
    double amplitude;
};

TEST(WaveWriter, ArgumentsItCannotHonourAreRefusedWithNothingWritten)
{
    const BadTone cases[] = {
        {"zero rate", 440.0, 1.0, 0, 0.5},
        {"negative frequency", -440.0, 1.0, kRate, 0.5},
        {"frequency at half the rate", kRate / 2.0, 1.0, kRate, 0.5},
        {"no length", 440.0, 0.0, kRate, 0.5},
        {"too long", 440.0, kGameDataWaveMaxSeconds + 1.0, kRate, 0.5},
        {"NaN length", 440.0, std::nan(""), kRate, 0.5},
        {"amplitude above full scale", 440.0, 1.0, kRate, 1.5},
        {"negative amplitude", 440.0, 1.0, kRate, -0.1},
    };
    for (const BadTone& tone : cases)
    {
        std::vector<uint8_t> image = {1, 2, 3};
        EXPECT_FALSE(GameDataWave_Sine(tone.frequency, tone.seconds, tone.rate, tone.amplitude, &image)) << tone.what;
        EXPECT_TRUE(image.empty()) << tone.what;
    }
}

} // namespace
