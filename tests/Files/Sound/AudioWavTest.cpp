/*
 * Builds small WAV images byte by byte and checks which of them the reader accepts, what it
 * reports about their samples and how these become a mixer buffer. The Put helpers append chunks
 * to a byte vector; Riff and PlainImage combine them into images that single tests then alter, cut
 * or reorder. Parsing tests go through Find, whose heap copy has to outlive the result because the
 * samples point into it. The mixer tests work with real buffers on a fixture, while the last test
 * requires that no mixer context is current.
 */
#include "Files/Sound/AudioWav.h"
#include "tests/Files/Sound/LegacyMixerFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

// Low byte first, as RIFF stores its numbers. Bits above the lower 16 are dropped.
void PutU16(Bytes& b, uint32_t v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

void PutU32(Bytes& b, uint32_t v)
{
    PutU16(b, v & 0xFFFF);
    PutU16(b, v >> 16);
}

// Copies exactly four characters without the terminator, so shorter ids need trailing spaces, as
// in "fmt ".
void PutId(Bytes& b, const char* id)
{
    b.insert(b.end(), id, id + 4);
}

// The defaults describe an acceptable 16-bit mono format, so a test changes only the field it is
// about.
struct Fmt
{
    uint16_t tag = 1;
    uint16_t channels = 1;
    uint32_t rate = 22050;
    uint16_t bits = 16;
    uint32_t size = 16; // chunk size; bytes past 16 are zero
};

void PutFmt(Bytes& b, const Fmt& f)
{
    PutId(b, "fmt ");
    PutU32(b, f.size);
    size_t start = b.size();
    PutU16(b, f.tag);
    PutU16(b, f.channels);
    PutU32(b, f.rate);
    // Bytes per second, then bytes per frame: the defaults give 22050 x 1 x 16 / 8 = 44100 and 2.
    PutU32(b, f.rate * f.channels * f.bits / 8);
    PutU16(b, static_cast<uint16_t>(f.channels * f.bits / 8));
    PutU16(b, f.bits);
    // Fills up to the claimed size. A size below 16 adds nothing here: the 16 bytes above are
    // written anyway and only the claim is short.
    while (b.size() - start < f.size)
        b.push_back(0);
    // RIFF chunks start at even offsets. The pad byte is not counted in the chunk's size.
    if (f.size & 1)
        b.push_back(0);
}

// A chunk of `size` bytes counting up from `first`, with its pad byte.
void PutChunk(Bytes& b, const char* id, uint32_t size, uint8_t first = 0)
{
    PutId(b, id);
    PutU32(b, size);
    for (uint32_t i = 0; i < size; ++i)
        b.push_back(static_cast<uint8_t>(first + i));
    // A reader that forgets the pad byte would start the next chunk id one byte early, on this
    // 0xEE.
    if (size & 1)
        b.push_back(0xEE);
}

Bytes Riff()
{
    Bytes b;
    PutId(b, "RIFF");
    // The overall size stays 0. Images built this way are still accepted, so the reader does not
    // depend on this field.
    PutU32(b, 0);
    PutId(b, "WAVE");
    return b;
}

// The plain image: a 16-byte `fmt ` chunk and 100 bytes of data (44-byte header).
Bytes PlainImage(const Fmt& f = Fmt{}, uint32_t dataSize = 100)
{
    Bytes b = Riff();
    PutFmt(b, f);
    PutChunk(b, "data", dataSize, 1);
    return b;
}

// Finds the samples of an exact-size heap copy, so reading one byte past the
// image is caught by the address sanitizer.
bool Find(const Bytes& image, WavSamples* out, std::unique_ptr<uint8_t[]>* keep)
{
    // An empty image still gets a one-byte block, but the size passed on is 0, so that byte must
    // not be read.
    keep->reset(new uint8_t[image.size() + (image.empty() ? 1 : 0)]);
    if (!image.empty())
        memcpy(keep->get(), image.data(), image.size());
    return WAV_FindSamples(keep->get(), static_cast<int64_t>(image.size()), out);
}

TEST(AudioWavParse, PlainImageGivesMono16SamplesBehindTheHeader)
{
    Bytes image = PlainImage();
    ASSERT_EQ(image.size(), 44u + 100u);
    std::unique_ptr<uint8_t[]> keep;
    WavSamples s{};
    ASSERT_TRUE(Find(image, &s, &keep));
    EXPECT_EQ(s.format, AL_FORMAT_MONO16);
    EXPECT_EQ(s.size, 100u);
    EXPECT_EQ(s.sampleRate, 22050);
    EXPECT_EQ(s.channels, 1);
    EXPECT_EQ(s.bits, 16);
    // The samples are not copied: the pointer leads into the image itself, behind 12 + 8 + 16 + 8
    // = 44 bytes of headers.
    EXPECT_EQ(s.data, keep.get() + 44);
    EXPECT_EQ(s.data[0], 1);
}

TEST(AudioWavParse, EveryAcceptedLayoutMapsToItsFormat)
{
    struct Case
    {
        uint16_t channels, bits;
        ALenum format;
    };
    for (Case c : {Case{1, 8, AL_FORMAT_MONO8}, Case{1, 16, AL_FORMAT_MONO16}, Case{2, 8, AL_FORMAT_STEREO8},
                   Case{2, 16, AL_FORMAT_STEREO16}})
    {
        Fmt f;
        f.channels = c.channels;
        f.bits = c.bits;
        std::unique_ptr<uint8_t[]> keep;
        WavSamples s{};
        // 96 bytes are whole frames in all four layouts, whose frames take 1, 2, 2 and 4 bytes, so
        // no remainder is cut off.
        ASSERT_TRUE(Find(PlainImage(f, 96), &s, &keep)) << c.channels << "x" << c.bits;
        EXPECT_EQ(s.format, c.format);
        EXPECT_EQ(WAV_FormatFor(c.channels, c.bits), c.format);
    }
}

TEST(AudioWavParse, RefusedImages)
{
    struct Case
    {
        const char* what;
        Bytes image;
    };
    Fmt floatFmt;
    floatFmt.tag = 3;
    floatFmt.bits = 32;
    Fmt bits24;
    bits24.bits = 24;
    Fmt six;
    six.channels = 6;
    Fmt shortFmt;
    shortFmt.size = 14;
    Fmt floatLong = floatFmt;
    floatLong.size = 18;

    // Both chunks are present and well formed; only their order is wrong. The format has to be
    // known before the data is reached.
    Bytes dataFirst = Riff();
    PutChunk(dataFirst, "data", 100);
    PutFmt(dataFirst, Fmt{});

    Bytes noData = Riff();
    PutFmt(noData, Fmt{});
    PutChunk(noData, "LIST", 10);

    Bytes hugeChunk = Riff();
    PutFmt(hugeChunk, Fmt{});
    PutId(hugeChunk, "junk");
    // Added to the offset of 44 behind this header, the size would pass the largest signed 32-bit
    // number, so a reader adding in 32 bits could go wrong here.
    PutU32(hugeChunk, 0x7FFFFFF0u);
    PutChunk(hugeChunk, "data", 100);

    Bytes notRiff = PlainImage();
    memcpy(notRiff.data(), "RIFX", 4);
    Bytes notWave = PlainImage();
    memcpy(notWave.data() + 8, "AVI ", 4);

    Bytes truncatedFmt = Riff();
    PutId(truncatedFmt, "fmt ");
    PutU32(truncatedFmt, 16);
    // Two bytes follow where the chunk claims 16.
    PutU16(truncatedFmt, 1);

    std::vector<Case> cases = {
        {"three bytes", Bytes{'R', 'I', 'F'}},
        {"empty", Bytes{}},
        {"not RIFF", notRiff},
        {"not WAVE", notWave},
        {"float samples (tag 3)", PlainImage(floatFmt)},
        {"float samples, 18-byte fmt", PlainImage(floatLong)},
        {"24-bit", PlainImage(bits24)},
        {"6 channels", PlainImage(six)},
        {"fmt below 16 bytes", PlainImage(shortFmt)},
        {"data before fmt", dataFirst},
        {"no data chunk", noData},
        {"chunk larger than the image", hugeChunk},
        {"fmt cut short by the end of the image", truncatedFmt},
    };
    for (const Case& c : cases)
    {
        std::unique_ptr<uint8_t[]> keep;
        WavSamples s{};
        EXPECT_FALSE(Find(c.image, &s, &keep)) << c.what;
    }
}

TEST(AudioWavParse, OtherChunksAreSkippedWithTheirPadByte)
{
    Bytes image = Riff();
    PutFmt(image, Fmt{});
    PutChunk(image, "LIST", 7, 0x80); // odd: one pad byte follows
    PutId(image, "zero");
    PutU32(image, 0); // an empty chunk moves on by its header only
    // The data chunk comes next, and its samples start behind its own 8-byte id and size.
    size_t dataAt = image.size() + 8;
    PutChunk(image, "data", 100, 1);
    std::unique_ptr<uint8_t[]> keep;
    WavSamples s{};
    ASSERT_TRUE(Find(image, &s, &keep));
    EXPECT_EQ(s.data, keep.get() + dataAt);
    EXPECT_EQ(s.size, 100u);
}

TEST(AudioWavParse, LongerFmtChunkIsAcceptedAndStepped)
{
    Fmt f;
    f.size = 18;
    f.channels = 2;
    std::unique_ptr<uint8_t[]> keep;
    WavSamples s{};
    ASSERT_TRUE(Find(PlainImage(f, 64), &s, &keep));
    EXPECT_EQ(s.format, AL_FORMAT_STEREO16);
    // RIFF header, chunk header, the 18-byte format and the data header: the samples start at 46,
    // two bytes later than in the plain image.
    EXPECT_EQ(s.data, keep.get() + 12 + 8 + 18 + 8);
}

TEST(AudioWavParse, DataClaimingMoreThanTheImageIsCutToWholeFrames)
{
    Fmt f;
    f.channels = 2; // 4-byte frames
    Bytes image = PlainImage(f, 100);
    // Claim 1000 bytes, and cut the image so 99 bytes of data remain.
    memcpy(image.data() + 40, "\xE8\x03\x00\x00", 4);
    image.resize(44 + 99);
    std::unique_ptr<uint8_t[]> keep;
    WavSamples s{};
    ASSERT_TRUE(Find(image, &s, &keep));
    // 99 bytes hold 24 whole frames of 4 bytes, which is 96; the last 3 bytes are left out.
    EXPECT_EQ(s.size, 96u);

    image.resize(44 + 3); // not one whole frame left
    EXPECT_FALSE(Find(image, &s, &keep));
}

TEST(AudioWavParse, EveryTruncationStaysInsideTheImage)
{
    Bytes full = Riff();
    PutFmt(full, Fmt{});
    PutChunk(full, "LIST", 7);
    PutChunk(full, "data", 40, 1);
    // Covers each cut from nothing to the full image. Either answer is fine, but accepted samples
    // must end inside the cut.
    for (size_t length = 0; length <= full.size(); ++length)
    {
        Bytes cut(full.begin(), full.begin() + static_cast<long>(length));
        std::unique_ptr<uint8_t[]> keep;
        WavSamples s{};
        if (Find(cut, &s, &keep))
        {
            EXPECT_LE(s.data + s.size, keep.get() + length) << length;
        }
    }
}

using AudioWavMixer = LegacyMixerTest;

TEST_F(AudioWavMixer, LoadBufferHandsTheSamplesToANewMixerBuffer)
{
    Bytes image = PlainImage();
    ALuint buffer = WAV_LoadBuffer(image.data(), static_cast<int64_t>(image.size()));
    ASSERT_NE(buffer, 0u);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    EXPECT_TRUE(alIsBuffer(buffer));
    ALint value = 0;
    alGetBufferi(buffer, AL_FREQUENCY, &value);
    EXPECT_EQ(value, 22050);
    alGetBufferi(buffer, AL_BITS, &value);
    EXPECT_EQ(value, 16);
    alGetBufferi(buffer, AL_CHANNELS, &value);
    EXPECT_EQ(value, 1);
    alGetBufferi(buffer, AL_SIZE, &value);
    EXPECT_EQ(value, 100);
    alDeleteBuffers(1, &buffer);
}

TEST_F(AudioWavMixer, RefusedSamplesLeaveNoBufferBehind)
{
    ALuint before = 0;
    // Mixer buffer ids are handed out in sequence, so this one tells which ids the two refused
    // calls below would have used.
    alGenBuffers(1, &before);
    uint8_t samples[96] = {};
    // Three channels: the mixer buffer is made, then refused, then removed.
    EXPECT_EQ(WAV_CreateBuffer(samples, sizeof(samples), 3, 16, 22050), 0u);
    EXPECT_FALSE(alIsBuffer(before + 1));
    // A size that is not whole frames: the mixer refuses the data.
    EXPECT_EQ(WAV_CreateBuffer(samples, 3, 2, 16, 22050), 0u);
    EXPECT_FALSE(alIsBuffer(before + 2));
    // The refusals raise mixer errors on the way; they must be cleared, or a later caller would
    // take them for its own.
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    Bytes refused = PlainImage(Fmt{}, 100);
    // Offset 20 is the low byte of the format tag, behind the 12-byte RIFF header and the 8-byte
    // chunk header.
    refused[20] = 3; // format tag 3
    EXPECT_EQ(WAV_LoadBuffer(refused.data(), static_cast<int64_t>(refused.size())), 0u);
    alDeleteBuffers(1, &before);
}

TEST(AudioWavNoContext, CreateBufferWithoutAContextGivesNone)
{
    // States the precondition: a context left current by an earlier test would make this one
    // meaningless.
    ASSERT_EQ(alcGetCurrentContext(), nullptr);
    uint8_t samples[4] = {};
    EXPECT_EQ(WAV_CreateBuffer(samples, sizeof(samples), 1, 16, 22050), 0u);
}
} // namespace
