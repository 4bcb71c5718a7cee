// The WAV reader and measurements the end-to-end sound tests rely on.
#include "support/AudioWaveCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace
{
constexpr int kRate = 48000;

// Writes the low byte first, as RIFF files store numbers, whatever the byte order of the host;
// bits above the sixteenth are dropped.
void PutU16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    // The low half goes first, so 0x11223344 becomes the bytes 44 33 22 11.
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}

void PutTag(std::vector<uint8_t>& out, const char* tag)
{
    // Takes exactly four characters and leaves out the terminating zero. Shorter tags need their
    // padding, as in "fmt " with its space.
    out.insert(out.end(), tag, tag + 4);
}

// The variations of a WAV header that the reader must accept. The sound inside is the same for
// each, apart from the sample format.
struct ImageShape
{
    bool floatSamples;
    bool extensible;
    bool unfinishedSize; // data size written as 0, as a writer still running leaves it
};

// A stereo image: left a sine of `frequency` at `amplitude`, right silent.
std::vector<uint8_t> MakeImage(const ImageShape& shape, double frequency, double amplitude, size_t frames)
{
    const uint32_t bits = shape.floatSamples ? 32 : 16;
    const uint32_t channels = 2;
    // Bytes per frame: 4 for 16-bit stereo and 8 for float stereo.
    const uint32_t blockAlign = channels * bits / 8;
    std::vector<uint8_t> data;
    for (size_t i = 0; i < frames; ++i)
    {
        const double v = amplitude * std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(i) / kRate);
        for (uint32_t c = 0; c < channels; ++c)
        {
            const double sample = c == 0 ? v : 0.0;
            if (shape.floatSamples)
            {
                const float f = static_cast<float>(sample);
                uint32_t word;
                // Copies the bit pattern of the float, not its value, so that PutU32 can write it
                // low byte first.
                std::memcpy(&word, &f, sizeof(word));
                PutU32(data, word);
            }
            else
                PutU16(data, static_cast<uint16_t>(static_cast<int16_t>(std::lround(sample * 32767.0))));
        }
    }
    std::vector<uint8_t> out;
    PutTag(out, "RIFF");
    // The RIFF size stays 0 in every image, finished or not, so a reader that relied on it would
    // fail all the format tests.
    PutU32(out, 0);
    PutTag(out, "WAVE");
    PutTag(out, "LIST"); // a chunk the reader passes over (odd size, padded)
    // The size counts 3 bytes, but chunks start at even offsets and a fourth byte follows as
    // padding. A reader that skips only 3 would look for the next tag one byte too early. The
    // chunk takes 12 bytes in all, which the offsets in RejectsBrokenImages count on.
    PutU32(out, 3);
    out.insert(out.end(), {'a', 'b', 'c', 0});
    PutTag(out, "fmt ");
    // The extensible form has the 16 common bytes, a 2-byte extension size and 22 bytes of
    // extension, 40 together.
    PutU32(out, shape.extensible ? 40 : 16);
    // 0xFFFE says that the real format stands in the extension; otherwise 3 is float and 1 is
    // integer PCM.
    PutU16(out, shape.extensible ? 0xFFFE : (shape.floatSamples ? 3 : 1));
    PutU16(out, channels);
    PutU32(out, kRate);
    PutU32(out, kRate * blockAlign);
    PutU16(out, blockAlign);
    PutU16(out, bits);
    if (shape.extensible)
    {
        // The 22 bytes are the valid bits (2), the speaker mask (4) and the sub-format (16). The
        // mask 3 names front left and front right. The sub-format begins with the same 3 or 1 as a
        // plain header, and the fixed bytes after it complete it.
        PutU16(out, 22);
        PutU16(out, bits);
        PutU32(out, 3);
        PutU16(out, shape.floatSamples ? 3 : 1);
        out.insert(out.end(), {0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71});
    }
    PutTag(out, "data");
    PutU32(out, shape.unfinishedSize ? 0 : static_cast<uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

class CapturedWaveFormats : public ::testing::TestWithParam<ImageShape>
{
};

TEST_P(CapturedWaveFormats, ReadsAndMeasuresATone)
{
    // Half a second holds 617.25 periods of this tone, so the measurement has to work on a stretch
    // that does not end on a whole period.
    const std::vector<uint8_t> image = MakeImage(GetParam(), 1234.5, 0.5, kRate / 2);
    CapturedWave wave;
    std::string error;
    ASSERT_TRUE(CapturedWave_Parse(image.data(), image.size(), &wave, &error)) << error;
    EXPECT_EQ(wave.channels, 2);
    EXPECT_EQ(wave.sampleRate, kRate);
    // In the unfinished case the header gives a data size of 0, and the full count is expected all
    // the same: the samples then run to the end of the image.
    EXPECT_EQ(wave.Frames(), static_cast<size_t>(kRate / 2));
    EXPECT_NEAR(CapturedWave_DominantFrequency(wave, 0), 1234.5, 1.0);
    // The level is the root mean square, which for a sine is the amplitude divided by the square
    // root of two, here about 0.354.
    EXPECT_NEAR(CapturedWave_Level(wave, 0), 0.5 / std::numbers::sqrt2, 0.005);
    EXPECT_NEAR(CapturedWave_Peak(wave, 0), 0.5, 0.005);
    EXPECT_EQ(CapturedWave_Level(wave, 1), 0.0);
    EXPECT_EQ(CapturedWave_DominantFrequency(wave, 1), 0.0); // silence has no frequency
    // kCapturedWaveAll stands for "no such frame" here, so a caller must test for it before using
    // the result as an index.
    EXPECT_EQ(CapturedWave_FirstFrameAbove(wave, 1, 0.01f), kCapturedWaveAll);
}

INSTANTIATE_TEST_SUITE_P(Formats, CapturedWaveFormats,
                         ::testing::Values(ImageShape{false, false, false}, ImageShape{true, false, false},
                                           ImageShape{true, true, false}, ImageShape{false, true, false},
                                           ImageShape{true, true, true}),
                         [](const ::testing::TestParamInfo<ImageShape>& info)
                         {
                             // Test names must be unique and may hold only letters and digits, so
                             // each flag adds its own word, as in Float32ExtensibleUnfinished.
                             std::string name = info.param.floatSamples ? "Float32" : "Pcm16";
                             if (info.param.extensible)
                                 name += "Extensible";
                             if (info.param.unfinishedSize)
                                 name += "Unfinished";
                             return name;
                         });

TEST(CapturedWave, RangesAreClippedToTheData)
{
    const std::vector<uint8_t> image = MakeImage({false, false, false}, 440.0, 0.25, 1000);
    CapturedWave wave;
    std::string error;
    ASSERT_TRUE(CapturedWave_Parse(image.data(), image.size(), &wave, &error)) << error;
    // The last two arguments are the first frame and a frame count. A start past the 1000 frames
    // leaves nothing to measure, while 900 with a count of 5000 is cut to the 100 frames that
    // exist.
    EXPECT_EQ(CapturedWave_Level(wave, 0, 5000, 10), 0.0);
    EXPECT_GT(CapturedWave_Level(wave, 0, 900, 5000), 0.0);
    // A channel the wave does not have reads as silence instead of being an error.
    EXPECT_EQ(CapturedWave_Level(wave, 7), 0.0);
    // Only 100 frames remain, less than one period of 440 Hz, which takes about 109.
    EXPECT_EQ(CapturedWave_DominantFrequency(wave, 0, 900), 0.0); // too short to measure
    EXPECT_EQ(CapturedWave_FirstFrameAbove(wave, 0, 0.0f), 1u);   // sin(0) is 0
}

TEST(CapturedWave, RejectsBrokenImages)
{
    // Each case below is a copy of this valid image with one thing broken, so a rejection can only
    // come from that change.
    const std::vector<uint8_t> good = MakeImage({false, false, false}, 440.0, 0.25, 100);
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"too short", std::vector<uint8_t>(good.begin(), good.begin() + 8)});
    std::vector<uint8_t> notWave = good;
    // Byte 8 is the first letter of WAVE, after the RIFF tag and its size.
    notWave[8] = 'X';
    cases.push_back({"not WAVE", notWave});
    std::vector<uint8_t> eightBit = good;
    // The offset adds the RIFF header (12), the LIST chunk (12), the fmt tag and size (8) and the
    // place of the bit count within the chunk (14).
    eightBit[12 + 12 + 8 + 14] = 8; // bits per sample
    cases.push_back({"8-bit", eightBit});
    std::vector<uint8_t> cut = good;
    cut.resize(12 + 12 + 8 + 10); // inside the fmt chunk
    cases.push_back({"fmt cut", cut});
    std::vector<uint8_t> noData = good;
    // Cuts right after the 16 bytes of the fmt chunk, so the format is complete but no data chunk
    // follows.
    noData.resize(12 + 12 + 8 + 16);
    cases.push_back({"no data", noData});
    for (const Case& c : cases)
    {
        CapturedWave wave;
        std::string error;
        EXPECT_FALSE(CapturedWave_Parse(c.bytes.data(), c.bytes.size(), &wave, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        // A failed parse must not leave frames that a caller could take for sound.
        EXPECT_EQ(wave.Frames(), 0u) << c.what;
    }
}

TEST(CapturedWave, MissingFileIsAnError)
{
    CapturedWave wave;
    std::string error;
    EXPECT_FALSE(CapturedWave_Read("/nonexistent-dir-zk/out.wav", &wave, &error));
    EXPECT_FALSE(error.empty());
    // Cleared between the calls, so that each message checked comes from the call just made.
    error.clear();
    EXPECT_FALSE(CapturedWave_ReadFrom("/nonexistent-dir-zk/out.wav", 0, &wave, &error));
    EXPECT_FALSE(error.empty());
    error.clear();
    EXPECT_FALSE(CapturedWave_ReadTail("/nonexistent-dir-zk/out.wav", 10, &wave, &error));
    EXPECT_FALSE(error.empty());
}

// A part read from a file holds the same frames as the whole file read and
// cut there, for a finished and an unfinished file.
TEST(CapturedWave, PartsOfAFileAreTheWholeFilesFrames)
{
    // mkdtemp writes the unique name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char directory[] = "/tmp/zk_wave_parts_XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    const std::string path = std::string(directory) + "/out.wav";
    constexpr size_t kFrames = 1000;
    for (const ImageShape& shape : {ImageShape{false, false, false}, ImageShape{true, true, true}})
    {
        const std::vector<uint8_t> image = MakeImage(shape, 440.0, 0.5, kFrames);
        {
            // The inner block closes the stream, which puts all bytes into the file before it is
            // read back. Truncating matters for the second shape, which reuses the path.
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        }
        CapturedWave whole;
        std::string error;
        ASSERT_TRUE(CapturedWave_Read(path, &whole, &error)) << error;
        // Samples are interleaved in pairs, so frame n starts at sample 2n.
        auto framesFrom = [&whole](size_t first)
        { return std::vector<float>(whole.samples.begin() + std::ptrdiff_t(first * 2), whole.samples.end()); };

        struct Case
        {
            const char* what;
            bool tail;
            size_t amount;
            // The frame of the whole file where the part must begin: the last 250 of 1000 start at
            // 750. Asking for more than there is gives the whole file from the tail side, and an
            // empty part from the front side.
            size_t first; // of the whole
        };
        const Case cases[] = {
            {"from 600", false, 600, 600}, {"from the start", false, 0, 0}, {"from past the end", false, 5000, 1000},
            {"last 250", true, 250, 750},  {"last 5000", true, 5000, 0},    {"last none", true, 0, 1000},
        };
        for (const Case& c : cases)
        {
            CapturedWave part;
            size_t frames = 0;
            const bool read = c.tail ? CapturedWave_ReadTail(path, c.amount, &part, &error)
                                     : CapturedWave_ReadFrom(path, c.amount, &part, &error, &frames);
            ASSERT_TRUE(read) << c.what << ": " << error;
            EXPECT_EQ(part.channels, 2) << c.what;
            EXPECT_EQ(part.sampleRate, kRate) << c.what;
            // Compared exactly, since both ways of reading must decode the same bytes to the same
            // floats.
            EXPECT_EQ(part.samples, framesFrom(c.first)) << c.what;
            if (!c.tail)
            {
                // The count reported is that of the whole file, not of the part: reading from 600
                // returns 400 frames and still reports 1000.
                EXPECT_EQ(frames, kFrames) << c.what;
            }
        }
    }
    std::filesystem::remove_all(directory);
}
} // namespace
