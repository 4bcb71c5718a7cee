// What the test clips hold, pixel by pixel and sample by sample: the writer
// (tools/video/video_clip) draws them from here and tests read them back by
// the same rules, without any decoding library.
//
// Picture (8-bit luma Y with half-size chroma U and V, 4:2:0):
// - five vertical bars over the whole height, bar i covering the columns
//   [BarLeft(i), BarLeft(i + 1)), each with its own exact luma and chroma;
// - across them, a frame counter band of kCounterRows rows from
//   CounterTop(): kCounterBits cells side by side, cell k (from the left)
//   showing bit k of the frame number as kBitOn or kBitOff luma, neutral
//   chroma. The first and last rows are bar rows.
// Sound: a 440 Hz sine of amplitude kToneAmplitude, the same in each channel,
// signed 16-bit, sample n being ToneSample(n).
//
// Width and height must be multiples of 2 * kBarCount and of 2.
#pragma once

#include <cmath>
#include <cstdint>

namespace testclip
{

// The clip the video tests play.
constexpr int kWidth = 100; // rows off the usual line alignment on purpose
constexpr int kHeight = 64;
constexpr int kFramesPerSecond = 30;
constexpr int kFrames = 60;
// The benchmark's clip.
constexpr int kBenchWidth = 640;
constexpr int kBenchHeight = 360;
constexpr int kBenchFrames = 150;

constexpr int kAudioRate = 44100;
constexpr int kAudioChannels = 2;
constexpr int kSamplesPerFrame = kAudioRate / kFramesPerSecond; // 1470: one video frame of sound
constexpr double kToneHz = 440.0;
constexpr double kToneAmplitude = 8000.0;

constexpr int kBarCount = 5;
constexpr uint8_t kBarLuma[kBarCount] = {16, 60, 110, 170, 235};
constexpr uint8_t kBarU[kBarCount] = {128, 90, 200, 40, 160};
constexpr uint8_t kBarV[kBarCount] = {128, 220, 60, 150, 100};

constexpr int kCounterBits = 10;
constexpr int kCounterRows = 16;
constexpr uint8_t kBitOn = 235;
constexpr uint8_t kBitOff = 16;
constexpr uint8_t kNeutralChroma = 128;

// The file names the build writes into the clip directory.
constexpr const char* kClipFile = "bars.mkv";
constexpr const char* kSilentClipFile = "bars_no_audio.mkv";
constexpr const char* kBenchClipFile = "bench_640x360.mkv";

inline int BarLeft(int bar, int width)
{
    return bar * (width / kBarCount);
}

inline int BarAt(int x, int width)
{
    const int bar = x / (width / kBarCount);
    return bar < kBarCount ? bar : kBarCount - 1;
}

// First row of the counter band (even, so the band covers whole chroma rows).
inline int CounterTop(int height)
{
    return (height / 2 - kCounterRows / 2) & ~1;
}

inline bool InCounterBand(int y, int height)
{
    return y >= CounterTop(height) && y < CounterTop(height) + kCounterRows;
}

inline int CounterCellWidth(int width)
{
    return width / kCounterBits;
}

inline uint8_t LumaAt(int x, int y, int frame, int width, int height)
{
    if (!InCounterBand(y, height))
        return kBarLuma[BarAt(x, width)];
    const int cell = x / CounterCellWidth(width);
    if (cell >= kCounterBits)
        return kBitOff;
    return ((frame >> cell) & 1) != 0 ? kBitOn : kBitOff;
}

// Chroma at chroma coordinates (half the luma ones).
inline uint8_t ChromaUAt(int cx, int cy, int width, int height)
{
    return InCounterBand(cy * 2, height) ? kNeutralChroma : kBarU[BarAt(cx * 2, width)];
}

inline uint8_t ChromaVAt(int cx, int cy, int width, int height)
{
    return InCounterBand(cy * 2, height) ? kNeutralChroma : kBarV[BarAt(cx * 2, width)];
}

// The frame number shown in a luma plane (rows `lineSize` bytes apart),
// read at the middle of each cell; -1 when a cell shows neither bit value.
inline int ReadCounter(const uint8_t* luma, int lineSize, int width, int height)
{
    const int y = CounterTop(height) + kCounterRows / 2;
    int frame = 0;
    for (int cell = 0; cell < kCounterBits; ++cell)
    {
        const int x = cell * CounterCellWidth(width) + CounterCellWidth(width) / 2;
        const uint8_t value = luma[static_cast<long>(y) * lineSize + x];
        if (value == kBitOn)
            frame |= 1 << cell;
        else if (value != kBitOff)
            return -1;
    }
    return frame;
}

inline int16_t ToneSample(int64_t n)
{
    const double phase = 2.0 * M_PI * kToneHz * static_cast<double>(n) / kAudioRate;
    return static_cast<int16_t>(std::lround(kToneAmplitude * std::sin(phase)));
}

} // namespace testclip
