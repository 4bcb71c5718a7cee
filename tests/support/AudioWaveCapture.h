// End-to-end sound capture for tests. The system OpenAL library can write
// what it is given to a WAV file instead of a sound card: AudioWaveCapture_Install
// writes a private configuration that selects that writer and points the
// library at it through ALSOFT_CONF. The library reads its configuration once,
// on its first call in the process, so the set-up is made once per process,
// before anything opens the library; every test of the process then finds the
// output in the same file, rewritten each time a system device is opened and
// complete once that device has been closed.
//
// CapturedWave reads such a file (or any 16-bit PCM / 32-bit float WAV) and
// measures it: level, peak, onset and the dominant frequency.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct AudioWaveCapture
{
    std::string directory;  // private temporary directory, removed at exit
    std::string configPath; // the library's configuration file
    std::string wavePath;   // where the library writes what it plays
};

// Output rate the configuration asks of the library: the mixer's own rate,
// so the library passes the blocks on without resampling.
constexpr int kAudioWaveCaptureRate = 48000;

// Writes the configuration and sets ALSOFT_CONF the first time; later calls
// return the same set-up. Null when the directory or file could not be made.
const AudioWaveCapture* AudioWaveCapture_Install();

struct CapturedWave
{
    int channels = 0;
    int sampleRate = 0;
    std::vector<float> samples; // interleaved, full scale 1.0

    size_t Frames() const { return channels > 0 ? samples.size() / static_cast<size_t>(channels) : 0; }
    float At(size_t frame, int channel) const
    {
        return samples[frame * static_cast<size_t>(channels) + static_cast<size_t>(channel)];
    }
};

// Parses a RIFF/WAVE image: PCM 16-bit, IEEE float 32-bit, or either in the
// extensible form. A data chunk whose size is 0 or runs past the end (a file
// whose writer has not finished) is read to the end of the image, in whole
// frames. False, with the reason in *error, for anything else.
bool CapturedWave_Parse(const uint8_t* bytes, size_t size, CapturedWave* wave, std::string* error);
bool CapturedWave_Read(const std::string& path, CapturedWave* wave, std::string* error);
// Read only part of a file, so that a look at the latest output costs the
// same however long the capture has run: the frames from `first` on (none
// when `first` is at or past the end; `*frames`, when given, receives the
// number the file holds), or the last `count` (all when it holds fewer).
bool CapturedWave_ReadFrom(const std::string& path, size_t first, CapturedWave* wave, std::string* error,
                           size_t* frames = nullptr);
bool CapturedWave_ReadTail(const std::string& path, size_t count, CapturedWave* wave, std::string* error);

// The measurements look at one channel over frames [first, first + count),
// clipped to the data.
constexpr size_t kCapturedWaveAll = static_cast<size_t>(-1);

// Root mean square; 0 for an empty range.
double CapturedWave_Level(const CapturedWave& wave, int channel, size_t first = 0, size_t count = kCapturedWaveAll);
// Largest absolute sample; 0 for an empty range.
double CapturedWave_Peak(const CapturedWave& wave, int channel, size_t first = 0, size_t count = kCapturedWaveAll);
// First frame whose absolute sample exceeds threshold; kCapturedWaveAll when none does.
size_t CapturedWave_FirstFrameAbove(const CapturedWave& wave, int channel, float threshold);
// Frequency in Hz of the strongest component, from a Hann-windowed transform
// of the largest power-of-two span that fits (at most kCapturedWaveMaxWindow
// frames, centred in the range), refined between bins; 0 when the range holds
// fewer than kCapturedWaveMinWindow frames or is silent.
constexpr size_t kCapturedWaveMinWindow = 256;
constexpr size_t kCapturedWaveMaxWindow = 65536;
double CapturedWave_DominantFrequency(const CapturedWave& wave, int channel, size_t first = 0,
                                      size_t count = kCapturedWaveAll);
