// The capture ring and the capture device without a system library: index
// arithmetic with wrap-around, whole-sample stores when the ring overflows,
// and a closed device that answers no samples.
#include "Files/Sound/ZkOpenAL/RingBuffer.h"
#include "Files/Sound/ZkOpenAL/ALCdevice_capture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{

TEST(RingBuffer, CapacityEightWrapsAndHoldsOneByteLess)
{
    RingBuffer ring(8);
    const uint8_t first[5] = {1, 2, 3, 4, 5};
    EXPECT_EQ(ring.Write(first, 5), 5u);
    uint8_t out[8] = {};
    EXPECT_EQ(ring.Read(out, 3), 3u);
    EXPECT_EQ(ring.ReadIndex(), 3u);
    EXPECT_EQ(ring.WriteIndex(), 5u);

    const uint8_t second[6] = {6, 7, 8, 9, 10, 11};
    EXPECT_EQ(ring.Write(second, 6), 5u);
    EXPECT_EQ(ring.WriteIndex(), 2u);
    EXPECT_EQ(ring.ReadAvailable(), 7u);
    EXPECT_EQ(ring.WriteAvailable(), 0u);

    // Reading across the end gives the bytes in the order they were written.
    EXPECT_EQ(ring.Read(out, 8), 7u);
    const uint8_t expected[7] = {4, 5, 6, 7, 8, 9, 10};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(out[i], expected[i]) << i;
    EXPECT_EQ(ring.ReadAvailable(), 0u);
    EXPECT_EQ(ring.Read(out, 1), 0u);
}

// Samples counting up from `first`.
std::vector<int16_t> Counting(int16_t first, uint32_t count)
{
    std::vector<int16_t> samples(count);
    for (uint32_t i = 0; i < count; ++i)
        samples[i] = static_cast<int16_t>(first + static_cast<int16_t>(i));
    return samples;
}

TEST(CaptureRing, AnOverflowingRingKeepsEverySampleAligned)
{
    RingBuffer ring(kCaptureRingBytes);
    const uint32_t chunkBytes = kCaptureChunkSamples * kCaptureSampleBytes;
    // 31 chunks leave 511 bytes free: an odd number, where a byte store
    // would keep half a sample.
    uint32_t stored = 0;
    for (int16_t chunk = 0; chunk < 32; ++chunk)
    {
        const std::vector<int16_t> block = Counting(static_cast<int16_t>(chunk * 1024), kCaptureChunkSamples);
        const uint32_t n = Capture_StoreWholeSamples(&ring, block.data(), chunkBytes);
        EXPECT_EQ(n % kCaptureSampleBytes, 0u) << chunk;
        stored += n;
    }
    EXPECT_EQ(stored, 31999u * 2u);
    EXPECT_EQ(ring.WriteAvailable(), 1u);

    // Room for some samples again: the next chunk goes on where it should.
    std::vector<int16_t> head(100);
    ASSERT_EQ(ring.Read(head.data(), 200), 200u);
    for (int16_t i = 0; i < 100; ++i)
        ASSERT_EQ(head[static_cast<size_t>(i)], i);
    const std::vector<int16_t> next = Counting(-5000, kCaptureChunkSamples);
    EXPECT_EQ(Capture_StoreWholeSamples(&ring, next.data(), chunkBytes), 200u);

    std::vector<int16_t> rest(32000);
    const uint32_t bytes = ring.Read(rest.data(), 64000);
    ASSERT_EQ(bytes, 31999u * 2u);
    for (uint32_t i = 0; i < 31899; ++i)
        ASSERT_EQ(rest[i], static_cast<int16_t>(100 + i)) << i;
    for (uint32_t i = 0; i < 100; ++i)
        ASSERT_EQ(rest[31899 + i], static_cast<int16_t>(-5000 + static_cast<int16_t>(i))) << i;
}

TEST(CaptureRing, NothingIsStoredWhenLessThanOneSampleFits)
{
    RingBuffer ring(4); // three bytes: one whole sample
    const int16_t samples[2] = {0x1234, 0x5678};
    EXPECT_EQ(Capture_StoreWholeSamples(&ring, samples, 4), 2u);
    EXPECT_EQ(Capture_StoreWholeSamples(&ring, samples, 4), 0u);
    EXPECT_EQ(ring.ReadAvailable(), 2u);
}

TEST(CaptureDevice, WithoutTheLibraryItOpensRunsAndAnswersNoSamples)
{
    ALCdevice* device = alcCaptureOpenDevice("Mic A", 44100, AL_FORMAT_STEREO16, 10);
    ASSERT_NE(device, nullptr);
    auto* capture = static_cast<ALCdevice_capture_openal*>(device);
    ASSERT_NE(capture->ring, nullptr);
    EXPECT_EQ(capture->ring->Capacity(), kCaptureRingBytes);
    EXPECT_TRUE(capture->opened);
    EXPECT_EQ(capture->systemDevice, nullptr);
    alcCaptureStart(device);
    EXPECT_TRUE(capture->recording.load());
    ALCint waiting = -1;
    alcGetIntegerv(device, ALC_CAPTURE_SAMPLES, 1, &waiting);
    EXPECT_EQ(waiting, 0);
    alcCaptureStop(device);
    EXPECT_FALSE(capture->recording.load());
    EXPECT_EQ(alcCaptureCloseDevice(device), ALC_TRUE); // joins the thread and frees the device
}

TEST(CaptureDevice, AClosedDeviceAnswersNoSamplesAndLeavesTheDestination)
{
    ALCdevice* device = alcCaptureOpenDevice("Mic A", 16000, AL_FORMAT_MONO16, 32000);
    auto* capture = static_cast<ALCdevice_capture_openal*>(device);
    const int16_t samples[4] = {1, 2, 3, 4};
    ASSERT_EQ(capture->ring->Write(samples, sizeof(samples)), sizeof(samples));
    EXPECT_EQ(capture->availableSamples(), 4);
    capture->closeRecording();
    EXPECT_EQ(capture->ring, nullptr);
    EXPECT_FALSE(capture->opened);
    EXPECT_EQ(capture->availableSamples(), 0);
    int16_t out[4] = {9, 9, 9, 9};
    capture->readSamples(out, 4);
    EXPECT_EQ(out[0], 9);
    delete capture;
}

} // namespace
