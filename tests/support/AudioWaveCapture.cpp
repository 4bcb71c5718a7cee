/*
 * Sets up OpenAL's wave writer to play into a private temporary file, and turns WAV data back into
 * float samples that can be measured. The set-up runs once per process and keeps its outcome in
 * globals, which the exit handler also reads to delete the directory. Reading goes through a chunk
 * walk that locates the format and the sample bytes, then a decoder that produces interleaved
 * floats; the partial readers load only the head of the file before seeking to the frames they
 * want. The measurements clip the requested range to the data and then work on one channel.
 */
#include "support/AudioWaveCapture.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <numbers>

namespace
{
AudioWaveCapture g_capture;
// Written only inside the call_once of AudioWaveCapture_Install. It stays false after a failed
// set-up, even though g_capture may already hold paths by then.
bool g_captureReady = false;

void RemoveCaptureDirectory()
{
    // The error_code overload reports a failed removal without that error being thrown, which
    // matters in an exit handler.
    std::error_code ignored;
    std::filesystem::remove_all(g_capture.directory, ignored);
}

// Plain stereo output at the mixer's rate with nothing added on the way
// (no virtual-surround filter, no limiter, no dither), so what the file
// holds is what was queued.
bool WriteConfiguration()
{
    std::ofstream out(g_capture.configPath, std::ios::binary | std::ios::trunc);
    out << "[general]\n"
        << "drivers = wave\n"
        << "frequency = " << kAudioWaveCaptureRate << "\n"
        << "channels = stereo\n"
        << "sample-type = float32\n"
        << "hrtf = false\n"
        << "output-limiter = false\n"
        << "dither = false\n"
        << "[wave]\n"
        << "file = " << g_capture.wavePath << "\n";
    // A failed open sets the stream's fail state and the insertions above leave it set, so this
    // one test covers opening as well as writing.
    return static_cast<bool>(out);
}

bool MakeCapture()
{
    // An empty TMPDIR counts as unset; otherwise the directory would be created directly under the
    // root.
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/zk-audio-capture-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so from here on pattern holds the real directory name.
    if (mkdtemp(pattern.data()) == nullptr)
        return false;
    // The paths must be stored before WriteConfiguration runs, since it takes both the file to
    // write and the wave path from g_capture.
    g_capture.directory = pattern;
    g_capture.configPath = pattern + "/alsoft.conf";
    g_capture.wavePath = pattern + "/out.wav";
    // The driver list from the environment wins over the configuration file.
    if (!WriteConfiguration() || setenv("ALSOFT_CONF", g_capture.configPath.c_str(), 1) != 0 ||
        setenv("ALSOFT_DRIVERS", "wave", 1) != 0)
    {
        // The exit handler is not registered yet on this path, so the directory has to be removed
        // here.
        RemoveCaptureDirectory();
        return false;
    }
    // Exit handlers run in reverse order of registration. Registering after g_capture was
    // constructed makes the removal run before its strings are destroyed.
    std::atexit(RemoveCaptureDirectory);
    return true;
}

// --- RIFF/WAVE parsing ------------------------------------------------------

constexpr uint16_t kWaveFormatPcm = 1;
constexpr uint16_t kWaveFormatFloat = 3;
constexpr uint16_t kWaveFormatExtensible = 0xFFFE;
constexpr size_t kRiffHeaderSize = 12;
constexpr size_t kChunkHeaderSize = 8;
constexpr size_t kFmtMinSize = 16;
constexpr size_t kFmtExtensibleSize = 40;
constexpr size_t kFmtSubFormatOffset = 24; // first two bytes of the GUID give the tag
constexpr uint32_t kUnfinishedDataSize = 0;
constexpr int kMaxChannels = 64;

uint16_t ReadU16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t ReadU32(const uint8_t* p)
{
    // Each byte is widened to unsigned before shifting, because a byte of 0x80 or more shifted by
    // 24 would not fit a signed int. Assembling from bytes also makes the result independent of
    // host byte order and alignment.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

struct WaveFormat
{
    uint16_t tag = 0;
    int channels = 0;
    int rate = 0;
    int bits = 0;
    // Set only once every check in ParseFormat has passed. FindData refuses a data chunk until
    // then.
    bool found = false;
};

// The caller must have made sure that size bytes are really present at chunk; the checks here only
// compare size with the fields to be read.
bool ParseFormat(const uint8_t* chunk, size_t size, WaveFormat* format, std::string* error)
{
    if (size < kFmtMinSize)
    {
        *error = "fmt chunk too short";
        return false;
    }
    format->tag = ReadU16(chunk);
    format->channels = ReadU16(chunk + 2);
    // A rate above the int range becomes negative in this cast and is rejected by the rate check
    // below.
    format->rate = static_cast<int>(ReadU32(chunk + 4));
    format->bits = ReadU16(chunk + 14);
    if (format->tag == kWaveFormatExtensible)
    {
        if (size < kFmtExtensibleSize)
        {
            *error = "extensible fmt chunk too short";
            return false;
        }
        // The extensible tag says nothing about the encoding, so it is replaced by the one from
        // the sub-format. The checks below and the decoder then see plain PCM or float.
        format->tag = ReadU16(chunk + kFmtSubFormatOffset);
    }
    const bool pcm16 = format->tag == kWaveFormatPcm && format->bits == 16;
    const bool float32 = format->tag == kWaveFormatFloat && format->bits == 32;
    if (!pcm16 && !float32)
    {
        *error = "unsupported sample format";
        return false;
    }
    // At least one channel, together with the accepted bit depths, keeps the frame size nonzero,
    // and later code divides by it.
    if (format->channels < 1 || format->channels > kMaxChannels || format->rate <= 0)
    {
        *error = "bad channel count or rate";
        return false;
    }
    format->found = true;
    return true;
}

void DecodeSamples(const uint8_t* data, size_t size, const WaveFormat& format, CapturedWave* wave)
{
    const size_t sampleBytes = static_cast<size_t>(format.bits / 8);
    const size_t frameBytes = sampleBytes * static_cast<size_t>(format.channels);
    // Rounds down to whole frames. For 16-bit stereo a frame is 4 bytes, so 10 bytes give 2
    // frames, or 4 samples, and the last 2 bytes are dropped.
    const size_t count = (size / frameBytes) * static_cast<size_t>(format.channels);
    wave->channels = format.channels;
    wave->sampleRate = format.rate;
    wave->samples.resize(count);
    for (size_t i = 0; i < count; ++i)
    {
        const uint8_t* p = data + i * sampleBytes;
        // ParseFormat lets through only 16-bit PCM and 32-bit float, so the other branch is always
        // float. Dividing by 32768 maps -32768 to exactly -1.0 and 32767 to just under 1.0.
        if (format.tag == kWaveFormatPcm)
            wave->samples[i] = static_cast<float>(static_cast<int16_t>(ReadU16(p))) / 32768.0f;
        else
        {
            const uint32_t bits = ReadU32(p);
            float value;
            std::memcpy(&value, &bits, sizeof(value));
            wave->samples[i] = value;
        }
    }
}

// Where a WAVE image's samples are: their format, the offset of the data
// chunk's body and its length in bytes (a length of 0 or past the end, as a
// writer still running leaves it, runs to the end of the image).
struct WaveData
{
    WaveFormat format;
    size_t offset = 0;
    size_t length = 0;
};

// Walks the chunks of an image of `size` bytes of which the first `known`
// are at `bytes` (the format must lie among them; the data may go on past
// them).
bool FindData(const uint8_t* bytes, size_t known, size_t size, WaveData* data, std::string* error)
{
    // The length test comes first so that the comparisons never read past the known bytes. Bytes 4
    // to 7, the overall RIFF size, are not consulted.
    if (known < kRiffHeaderSize || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
    {
        *error = "not a RIFF/WAVE image";
        return false;
    }
    size_t offset = kRiffHeaderSize;
    // Testing offset against known first keeps the unsigned subtraction from wrapping. The walk
    // ends when the next chunk header is not completely among the known bytes.
    while (offset <= known && known - offset >= kChunkHeaderSize)
    {
        const uint8_t* header = bytes + offset;
        const uint32_t declared = ReadU32(header + 4);
        // Measured against the whole image, not the known part, so a data chunk may extend beyond
        // the bytes in memory. This needs known to be no larger than size.
        const size_t available = size - offset - kChunkHeaderSize;
        if (std::memcmp(header, "fmt ", 4) == 0)
        {
            if (declared > available || declared > known - offset - kChunkHeaderSize)
            {
                *error = "fmt chunk past the end";
                return false;
            }
            if (!ParseFormat(header + kChunkHeaderSize, declared, &data->format, error))
                return false;
        }
        else if (std::memcmp(header, "data", 4) == 0)
        {
            if (!data->format.found)
            {
                *error = "data before fmt";
                return false;
            }
            data->offset = offset + kChunkHeaderSize;
            // With an image of 5000 bytes and the data header at offset 36, a declared size of 0
            // gives 5000 - 36 - 8 = 4956 bytes.
            data->length = (declared == kUnfinishedDataSize || declared > available) ? available : declared;
            return true;
        }
        if (declared > available)
            break;
        // RIFF pads chunks to an even length, and the pad byte is not part of the declared size: a
        // chunk of 5 bytes advances the offset by 8 + 5 + 1 = 14.
        offset += kChunkHeaderSize + declared + (declared & 1u);
        if (offset > size)
            break;
    }
    *error = "no data chunk";
    return false;
}

// The chunks before the samples lie within this many bytes of a capture's
// start.
constexpr size_t kWaveHeaderProbe = 4096;

// Reads the frames of a capture from `from` on, or with `fromEnd` its last
// `from` frames, without reading those before them.
bool ReadFrames(const std::string& path, size_t from, bool fromEnd, CapturedWave* wave, std::string* error,
                size_t* frames)
{
    *wave = CapturedWave();
    // Opening at the end lets tellg deliver the size. That value is used throughout, so frames
    // appended by a running writer during this call are not seen.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
    {
        *error = "cannot open " + path;
        return false;
    }
    const size_t size = static_cast<size_t>(in.tellg());
    std::vector<uint8_t> head(std::min(size, kWaveHeaderProbe));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    if (!in)
    {
        *error = "cannot read " + path;
        return false;
    }
    WaveData data;
    if (!FindData(head.data(), head.size(), size, &data, error))
        return false;
    const size_t frameBytes = static_cast<size_t>(data.format.bits / 8) * static_cast<size_t>(data.format.channels);
    const size_t total = data.length / frameBytes;
    // Stored before the samples are read, so the count is set even when the requested range turns
    // out empty.
    if (frames != nullptr)
        *frames = total;
    // The min keeps the subtraction from wrapping. With 1000 frames, a from of 300 starts at frame
    // 700 when counted from the end and at 300 otherwise; a from of 2000 gives 0 and 1000, that is
    // everything or nothing.
    const size_t first = fromEnd ? total - std::min(from, total) : std::min(from, total);
    std::vector<uint8_t> body((total - first) * frameBytes);
    in.seekg(static_cast<std::streamoff>(data.offset + first * frameBytes));
    in.read(reinterpret_cast<char*>(body.data()), static_cast<std::streamsize>(body.size()));
    if (!in)
    {
        *error = "cannot read " + path;
        return false;
    }
    DecodeSamples(body.data(), body.size(), data.format, wave);
    return true;
}

// The span of frames a measurement looks at.
struct Span
{
    size_t first;
    size_t count;
};

Span ClipSpan(const CapturedWave& wave, size_t first, size_t count)
{
    const size_t frames = wave.Frames();
    if (first >= frames)
        return {frames, 0};
    // Comparing count with the remainder avoids computing first + count, which would overflow for
    // kCapturedWaveAll.
    return {first, std::min(count, frames - first)};
}

bool ValidChannel(const CapturedWave& wave, int channel)
{
    // CapturedWave::At does no checking, and a channel out of range would address another frame's
    // sample or leave the vector. An empty wave has 0 channels, so every channel is refused.
    return channel >= 0 && channel < wave.channels;
}

// In-place iterative radix-2 transform; size is a power of two.
void Transform(std::vector<std::complex<double>>& values)
{
    const size_t n = values.size();
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        // j counts in bit-reversed order: the carry runs from the top bit downwards. For n = 8, i
        // = 1, 2, 3 gives j = 4, 2, 6. The i < j test swaps each pair once, since a second swap
        // would undo the first.
        size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(values[i], values[j]);
    }
    // Each pass joins neighbouring transforms of half the length, which works in place only
    // because the values were reordered first.
    for (size_t length = 2; length <= n; length <<= 1)
    {
        const double angle = -2.0 * std::numbers::pi / static_cast<double>(length);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (size_t start = 0; start < n; start += length)
        {
            std::complex<double> w(1.0, 0.0);
            for (size_t k = 0; k < length / 2; ++k)
            {
                // Both inputs are taken before either slot is overwritten.
                const std::complex<double> even = values[start + k];
                const std::complex<double> odd = values[start + k + length / 2] * w;
                values[start + k] = even + odd;
                values[start + k + length / 2] = even - odd;
                w *= step;
            }
        }
    }
}
} // namespace

const AudioWaveCapture* AudioWaveCapture_Install()
{
    static std::once_flag once;
    // Concurrent first callers wait here for the one set-up. A failure is remembered and not
    // retried, so later calls return null as well.
    std::call_once(once, [] { g_captureReady = MakeCapture(); });
    return g_captureReady ? &g_capture : nullptr;
}

bool CapturedWave_Parse(const uint8_t* bytes, size_t size, CapturedWave* wave, std::string* error)
{
    *wave = CapturedWave();
    WaveData data;
    // The whole image is in memory, so the known length equals the size. Samples are decoded only
    // after this succeeds, which leaves the wave empty on failure.
    if (!FindData(bytes, size, size, &data, error))
        return false;
    DecodeSamples(bytes + data.offset, data.length, data.format, wave);
    return true;
}

bool CapturedWave_Read(const std::string& path, CapturedWave* wave, std::string* error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        *wave = CapturedWave();
        *error = "cannot open " + path;
        return false;
    }
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return CapturedWave_Parse(bytes.data(), bytes.size(), wave, error);
}

bool CapturedWave_ReadFrom(const std::string& path, size_t first, CapturedWave* wave, std::string* error,
                           size_t* frames)
{
    return ReadFrames(path, first, false, wave, error, frames);
}

bool CapturedWave_ReadTail(const std::string& path, size_t count, CapturedWave* wave, std::string* error)
{
    return ReadFrames(path, count, true, wave, error, nullptr);
}

double CapturedWave_Level(const CapturedWave& wave, int channel, size_t first, size_t count)
{
    const Span span = ClipSpan(wave, first, count);
    // The empty span must be excluded before the division by its length.
    if (!ValidChannel(wave, channel) || span.count == 0)
        return 0.0;
    double sum = 0.0;
    for (size_t i = 0; i < span.count; ++i)
    {
        const double v = wave.At(span.first + i, channel);
        sum += v * v;
    }
    // A full-scale sine gives about 0.707, a square wave between -0.5 and 0.5 gives 0.5.
    return std::sqrt(sum / static_cast<double>(span.count));
}

double CapturedWave_Peak(const CapturedWave& wave, int channel, size_t first, size_t count)
{
    const Span span = ClipSpan(wave, first, count);
    if (!ValidChannel(wave, channel))
        return 0.0;
    double peak = 0.0;
    for (size_t i = 0; i < span.count; ++i)
        peak = std::max(peak, static_cast<double>(std::fabs(wave.At(span.first + i, channel))));
    return peak;
}

size_t CapturedWave_FirstFrameAbove(const CapturedWave& wave, int channel, float threshold)
{
    if (!ValidChannel(wave, channel))
        return kCapturedWaveAll;
    // The comparison is strict, so a threshold of 0 finds the first sample that is not exactly
    // silent.
    for (size_t frame = 0; frame < wave.Frames(); ++frame)
        if (std::fabs(wave.At(frame, channel)) > threshold)
            return frame;
    return kCapturedWaveAll;
}

double CapturedWave_DominantFrequency(const CapturedWave& wave, int channel, size_t first, size_t count)
{
    const Span span = ClipSpan(wave, first, count);
    if (!ValidChannel(wave, channel) || span.count < kCapturedWaveMinWindow || wave.sampleRate <= 0)
        return 0.0;
    size_t window = kCapturedWaveMinWindow;
    // Doubles while the next size still fits: 1000 frames give a window of 512, which starts 244
    // frames into the span.
    while (window * 2 <= span.count && window * 2 <= kCapturedWaveMaxWindow)
        window *= 2;
    const size_t start = span.first + (span.count - window) / 2;
    std::vector<std::complex<double>> values(window);
    for (size_t i = 0; i < window; ++i)
    {
        // The Hann weight falls to 0 at both ends, which reduces the leakage caused by cutting a
        // tone off in mid-cycle.
        const double hann =
            0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(window - 1));
        values[i] = wave.At(start + i, channel) * hann;
    }
    Transform(values);
    size_t best = 0;
    double bestMagnitude = 0.0;
    // Bin 0 (the constant part) is never a frequency.
    for (size_t bin = 1; bin < window / 2; ++bin)
    {
        // The input is real, so the upper half of the spectrum mirrors the lower and is not
        // searched. The strict comparison below leaves best at 0 for silence and prefers the lower
        // bin on a tie.
        const double magnitude = std::abs(values[bin]);
        if (magnitude > bestMagnitude)
        {
            bestMagnitude = magnitude;
            best = bin;
        }
    }
    if (best == 0)
        return 0.0;
    // Parabola through the log magnitudes of the peak and its neighbours.
    double offset = 0.0;
    // best is at least 1 here, so its lower neighbour exists. A peak in the last searched bin is
    // left unrefined.
    if (best + 1 < window / 2)
    {
        // The tiny addend keeps the logarithm finite when a neighbouring bin is exactly 0.
        const double a = std::log(std::abs(values[best - 1]) + 1e-30);
        const double b = std::log(bestMagnitude + 1e-30);
        const double c = std::log(std::abs(values[best + 1]) + 1e-30);
        // The peak shifts towards the larger neighbour: a = 1, b = 3, c = 2 gives a denominator of
        // -3 and an offset of about 0.17. A denominator of 0 means the three points lie on a line,
        // so there is no vertex.
        const double denominator = a - 2.0 * b + c;
        if (denominator != 0.0)
            offset = 0.5 * (a - c) / denominator;
    }
    // One bin spans sampleRate / window Hz. At 48000 Hz and 4096 frames that is about 11.72 Hz, so
    // position 37.5 means roughly 439.5 Hz.
    return (static_cast<double>(best) + offset) * wave.sampleRate / static_cast<double>(window);
}
