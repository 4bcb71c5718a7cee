// One video being played: the demuxer, the two decoders, the packets the
// video decoder did not take yet, the conversion to NV12 and the audio fed
// into a play queue of the audio engine. Everything runs on the main thread,
// driven by the video_ built-ins (VideoBuiltins.cpp).
//
// The constructor throws std::runtime_error with the text to log when the
// file cannot be played; what it made is released first.
#pragma once

#include "Files/Video/VideoFFmpeg.h"

#include <cstdint>
#include <deque>
#include <string>

// At most this many packets wait for the video decoder.
constexpr size_t kVideoPacketQueueLimit = 15;
// A seek that lands further than this from its target is reported.
constexpr double kVideoSeekTolerance = 0.045;
// The sound handed to the play queue: 44100 Hz stereo 16-bit.
constexpr int32_t kVideoAudioRate = 44100;
constexpr int32_t kVideoAudioBytesPerSample = 4;
constexpr size_t kVideoAudioBlockSize = 352800; // two seconds
constexpr int32_t kVideoAudioRingSize = 64;
constexpr int32_t kVideoAudioBufferSize = 4096;
constexpr double kVideoAudioPriority = 10.0;
// A frame duration when the stream gives no usable rate at all.
constexpr int64_t kVideoFallbackFrameUs = 1000000 / 30;

// Microseconds one frame is shown: 1 s over the stream's base frame rate, or
// over its average frame rate when that is 0/0 or not positive, else the
// frame's packet duration in the stream's time base; never 0 (then
// kVideoFallbackFrameUs).
int64_t Video_FrameDurationUs(AVRational baseRate, AVRational averageRate, int64_t packetDuration, AVRational timeBase);

// The clock frames are timed by, in microseconds: Timing_Time unless set
// (null puts it back). Tests step it frame by frame.
using VideoClock = int64_t (*)();
void Video_SetClock(VideoClock clock);
int64_t Video_Now();

// Posts the video event (kind 70) with {"type": type}.
void Video_PostEvent(const char* type);

class CVideoPlayer
{
  public:
    CVideoPlayer(const char* path, AVPixelFormat wantedFormat, bool loop, double volume);
    ~CVideoPlayer();
    CVideoPlayer(const CVideoPlayer&) = delete;
    CVideoPlayer& operator=(const CVideoPlayer&) = delete;

    // The frame due now (in the wanted format), or null.
    AVFrame* NextFrame();
    void Seek(double seconds);
    void Pause();
    void Resume();
    void SetVolume(double volume);
    void SetLoop(bool loop) { m_loop = loop; }

    bool Paused() const { return m_paused; }
    bool VideoEnded() const { return m_videoEnded; }
    int32_t DecoderWidth() const;
    int32_t DecoderHeight() const;
    double DurationMs() const;
    double PositionMs() const;
    const std::string& Path() const { return m_path; }

  private:
    void Release();
    void OpenDecoder(AVMediaType type);
    static AVPixelFormat GetFormat(AVCodecContext* context, const AVPixelFormat* offered);
    bool ReadPackets(double seekTime);
    void FeedQueue();
    void DecodeVideoForSeek(double seekTime);
    void DecodeAudio(int64_t target);
    bool ConvertAudio(AVFrame* frame, double skip);
    bool SetUpResampler(const AVFrame* frame);
    void QueueAudio(int32_t bytes, double skip);
    void EnsurePlayQueue();
    void StartVoiceIfNeeded();
    int32_t QueuedBuffers() const;
    void FreePlayQueue();
    void RenewPlayQueue();
    void ReleaseAudioBlock();
    int64_t PtsOf(const AVFrame* frame) const;
    void StopVoice();
    void EndVideo();
    bool LoopToStart(int64_t now);
    AVFrame* Convert(AVFrame* frame);
    int64_t FrameDurationUs() const;
    bool SeekStream(double seconds, int32_t index, AVStream* stream, int64_t startTime);
    void ReleasePacketQueue();

    std::string m_path;
    AVPixelFormat m_wantedFormat;
    AVFormatContext* m_demuxer = nullptr;
    uint8_t m_endOfFile = 0;
    double m_volume;
    uint8_t m_loop;
    uint8_t m_paused = 0;
    int64_t m_nextFrameTime = -1;
    AVFrame* m_videoFrame = nullptr;
    SwsContext* m_scaler = nullptr;
    int32_t m_scalerFormat = -1; // the source format the scaler was made for
    AVFrame* m_convertedFrame = nullptr;
    int32_t m_videoIndex = -1;
    AVStream* m_videoStream = nullptr;
    int64_t m_videoStartTime = 0;
    std::deque<AVPacket*> m_videoPackets;
    AVCodecContext* m_videoDecoder = nullptr;
    uint8_t m_videoEnded = 0;
    uint8_t m_frameReady = 0;
    int32_t m_audioIndex = -1;
    AVStream* m_audioStream = nullptr;
    int64_t m_audioStartTime = 0;
    AVCodecContext* m_audioDecoder = nullptr;
    AVFrame* m_audioFrame = nullptr;
    SwrContext* m_audio_resample_ctx = nullptr;
    int64_t m_resampleLayout = 0;
    int32_t m_resampleFormat = -1;
    int32_t m_resampleRate = 0;
    uint8_t* m_audioBlock = nullptr;
    size_t m_audioBlockSize = 0;
    double m_playQueue = -1;
    double m_ringBuffers[kVideoAudioRingSize];
    int32_t m_ringNext = 0;
    double m_voice = -1;
    // Seek bookkeeping of ReadPackets: each stream synced or missed.
    bool m_videoSynced = false;
    bool m_videoMissed = false;
    bool m_audioSynced = false;
    bool m_audioMissed = false;
};
