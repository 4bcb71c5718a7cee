// The video's sound: decoded, resampled to 44100 Hz stereo 16-bit and fed in
// 4096-byte pieces into a play queue of the audio engine, on a ring of 64
// engine buffers.
#include "Files/Video/VideoPlayer.h"

#include "Files/Base/Console.h"
#include "Files/Buffer/BufferManager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Sound/AudioQueue.h"
#include "Files/Sound/AudioVoice.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/ZkOpenAL/ZkAL.h"
#include "Files/Video/VideoLibrary.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cstring>

namespace
{

constexpr int64_t kStereoLayout = AV_CH_LAYOUT_STEREO;
constexpr int64_t kMonoLayout = AV_CH_LAYOUT_MONO;
constexpr int32_t kGainTimeMs = 1;
constexpr int32_t kBufferAlignment = 1;

// The frame's channel layout as the resampler's mask: the native mask, else
// the plain layout of one or two channels; 0 when there is none.
int64_t LayoutMaskOf(const AVFrame* frame)
{
    const AVChannelLayout& layout = frame->ch_layout;
    if (layout.order == AV_CHANNEL_ORDER_NATIVE)
        return static_cast<int64_t>(layout.u.mask);
    if (layout.nb_channels == 1)
        return kMonoLayout;
    if (layout.nb_channels == 2)
        return kStereoLayout;
    return 0;
}

} // namespace

// Takes every frame the audio decoder has ready and passes the accepted ones to ConvertAudio. A
// target of 0 or more, in the audio stream's time base, drops frames until the one that reaches
// it; ReadPackets passes -1 when no audio seek is pending.
void CVideoPlayer::DecodeAudio(int64_t target)
{
    const VideoLibraryApi& av = VideoLibrary_Api();
    for (;;)
    {
        // One packet can yield several frames, hence the loop. EAGAIN means the decoder needs
        // another packet and EOF that it is drained; neither is an error.
        const int received = av.avcodec_receive_frame(m_audioDecoder, m_audioFrame);
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            return;
        if (received < 0)
        {
            g_pConsole->Output("avcodec_receive_frame: %s\n", VideoLibrary_ErrorText(received).c_str());
            return;
        }
        double skip = 0.0;
        if (target >= 0 && !m_audioSynced && !m_audioMissed)
        {
            const double timeBase = av_q2d(m_audioStream->time_base);
            const int64_t pts = PtsOf(m_audioFrame);
            // The frame ends at or before the target, so nothing of it is wanted: with target
            // 2000, a frame at 1970 lasting 23 ends at 1993 and is dropped.
            if (pts + m_audioFrame->pkt_duration <= target)
                continue;
            if (pts <= target)
            {
                // The target falls inside this frame, so only its beginning is cut. In a 1/1000
                // time base, target 2000 and pts 1990 give a skip of 0.01 s.
                skip = static_cast<double>(target - pts) * timeBase;
                m_audioSynced = true;
            }
            else if (static_cast<double>(pts - target) * timeBase > kVideoSeekTolerance)
            {
                g_pConsole->Output("DEBUG: Tried seeking to audio pts %lld (%fs), but wound up on %lld (%fs)\n",
                                   static_cast<long long>(target), static_cast<double>(target) * timeBase,
                                   static_cast<long long>(pts), static_cast<double>(pts) * timeBase);
                m_audioMissed = true;
            }
            else
                m_audioSynced = true;
        }
        ConvertAudio(m_audioFrame, skip);
    }
}

// Makes m_audio_resample_ctx fit the frame. The input layout, format and rate of the last
// successful setup are remembered, so frames of the same format reuse the context. After a false
// result the frame cannot be converted.
bool CVideoPlayer::SetUpResampler(const AVFrame* frame)
{
    const int64_t layout = LayoutMaskOf(frame);
    if (m_audio_resample_ctx != nullptr && frame->format == m_resampleFormat && layout == m_resampleLayout &&
        frame->sample_rate == m_resampleRate)
        return true;
    const VideoLibraryApi& av = VideoLibrary_Api();
    m_audio_resample_ctx =
        av.swr_alloc_set_opts(m_audio_resample_ctx, kStereoLayout, AV_SAMPLE_FMT_S16, kVideoAudioRate, layout,
                              static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
    if (m_audio_resample_ctx == nullptr)
    {
        g_pConsole->Output("Unable to set up m_audio_resample_ctx\n");
        return false;
    }
    const int initialised = av.swr_init(m_audio_resample_ctx);
    if (initialised < 0)
    {
        g_pConsole->Output("swr_init: %s\n", VideoLibrary_ErrorText(initialised).c_str());
        av.swr_free(&m_audio_resample_ctx);
        return false;
    }
    m_resampleLayout = layout;
    m_resampleFormat = frame->format;
    m_resampleRate = frame->sample_rate;
    return true;
}

// Resamples one frame into m_audioBlock and queues the result. The block is overwritten by each
// frame, which works because QueueAudio copies out of it before returning.
bool CVideoPlayer::ConvertAudio(AVFrame* frame, double skip)
{
    if (!SetUpResampler(frame))
    {
        g_pConsole->Output("Dropped %d audio samples!\n", frame->nb_samples);
        return false;
    }
    if (m_audioBlock == nullptr)
    {
        m_audioBlock = static_cast<uint8_t*>(ZK_ALLOC(kVideoAudioBlockSize));
        if (m_audioBlock == nullptr)
            return false;
        m_audioBlockSize = kVideoAudioBlockSize;
    }
    uint8_t* output = m_audioBlock;
    // Room and result are counted in samples per channel, not bytes. Output that does not fit
    // stays inside the resampler for a later call.
    const int converted = VideoLibrary_Api().swr_convert(
        m_audio_resample_ctx, &output, static_cast<int>(m_audioBlockSize / kVideoAudioBytesPerSample),
        const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    if (converted < 0)
    {
        g_pConsole->Output("swr_convert: %s\n", VideoLibrary_ErrorText(converted).c_str());
        g_pConsole->Output("Dropped %d audio samples!\n", frame->nb_samples);
        return false;
    }
    QueueAudio(converted * kVideoAudioBytesPerSample, skip);
    return true;
}

// Creates the play queue and its ring of buffers together, when the first sound is to be queued.
// After a failure m_playQueue stays negative, so the next frame tries again.
void CVideoPlayer::EnsurePlayQueue()
{
    if (m_playQueue >= 0)
        return;
    const int32_t queue = Audio_CreatePlayQueue(kAudioBufferS16, kVideoAudioRate, kAudioChannelsStereo);
    if (queue < 0)
        return;
    m_playQueue = queue;
    for (double& id : m_ringBuffers)
        id = Buffer_Create(kVideoAudioBufferSize, kBufferFast, kBufferAlignment);
    m_ringNext = 0;
}

// The buffers waiting on the play queue's voice. That voice is looked up by
// the queue, not by its handle: while paused, the sound a seek queued sits on
// a voice that was never started, and it still fills the ring.
int32_t CVideoPlayer::QueuedBuffers() const
{
    if (m_playQueue < 0)
        return 0;
    const CAudioVoice* voice = Audio_FindVoiceOfSound(static_cast<int32_t>(m_playQueue));
    if (voice == nullptr || voice->sourceIndex < 0 || voice->sourceIndex >= g_Audio.channelCount ||
        g_Audio.sources == nullptr)
        return 0;
    ALint queued = 0;
    // OpenAL counts played buffers here too until they are unqueued, so a ring slot is not taken
    // for free while the source still holds its buffer.
    alGetSourcei(g_Audio.sources[voice->sourceIndex], AL_BUFFERS_QUEUED, &queued);
    return queued;
}

void CVideoPlayer::StartVoiceIfNeeded()
{
    if (m_voice >= 0 && Audio_IsPlaying(static_cast<int32_t>(m_voice)))
        return;
    m_voice = Audio_PlaySimpleSound(static_cast<int32_t>(m_playQueue), 0.0, kVideoAudioPriority);
    if (m_voice >= 0)
        Audio_SoundGain(static_cast<int32_t>(m_voice), kGainTimeMs, m_volume);
}

void CVideoPlayer::QueueAudio(int32_t bytes, double skip)
{
    EnsurePlayQueue();
    if (m_playQueue < 0)
        return;
    int32_t queued = QueuedBuffers();
    if (queued == 0)
        g_pConsole->Output("Possible audio buffer underflow - did the sound stutter?\n");
    // The cut is rounded down to whole samples so that left and right stay paired: 0.01 s at 44100
    // Hz is 441 samples, or 1764 bytes at 4 bytes each. A skip past the end queues nothing.
    int32_t position = skip > 0.0 ? kVideoAudioBytesPerSample * static_cast<int32_t>(skip * kVideoAudioRate) : 0;
    // Slots are used in ring order, so while fewer than kVideoAudioRingSize buffers wait, the one
    // at m_ringNext is no longer queued and may be overwritten. 10000 bytes go out as 4096, 4096
    // and 1808.
    while (queued < kVideoAudioRingSize && position < bytes)
    {
        const auto bufferId = static_cast<int32_t>(m_ringBuffers[m_ringNext]);
        IBuffer* buffer = Buffer_Get(bufferId);
        const int32_t length = std::min(bytes - position, kVideoAudioBufferSize);
        if (buffer == nullptr || buffer->m_Size < length)
            break;
        memcpy(buffer->m_pData, m_audioBlock + position, static_cast<size_t>(length));
        buffer->m_UsedSize = length;
        const int32_t voice = Audio_QueueSound(static_cast<int32_t>(m_playQueue), bufferId, 0, length);
        // The sound may have been queued on another voice than the remembered one; m_voice follows
        // it so that StopVoice and SetVolume act on the voice in use.
        if (voice >= 0 && voice != static_cast<int32_t>(m_voice))
        {
            m_voice = voice;
            Audio_SoundGain(voice, kGainTimeMs, m_volume);
        }
        m_ringNext = (m_ringNext + 1) % kVideoAudioRingSize;
        ++queued;
        position += length;
        // While paused the sound is only queued; Resume starts it.
        if (!m_paused)
            StartVoiceIfNeeded();
    }
    if (position < bytes)
        g_pConsole->Output("Dropped %u audio samples (queue full)!\n",
                           static_cast<unsigned>((bytes - position) / kVideoAudioBytesPerSample));
}

void CVideoPlayer::StopVoice()
{
    if (m_voice >= 0 && Audio_IsPlaying(static_cast<int32_t>(m_voice)))
        Audio_StopSound(static_cast<int32_t>(m_voice));
    m_voice = -1;
}

void CVideoPlayer::FreePlayQueue()
{
    if (m_playQueue < 0)
        return;
    // The queue goes first because it may still hold the ring's buffers, which are deleted below.
    Audio_FreePlayQueue(static_cast<int32_t>(m_playQueue));
    m_playQueue = -1;
    for (double& id : m_ringBuffers)
    {
        if (id >= 0)
            Buffer_Delete(static_cast<int32_t>(id));
        id = -1;
    }
}

// A seek drops the queued sound: a new queue of the same format.
void CVideoPlayer::RenewPlayQueue()
{
    if (m_playQueue < 0)
        return;
    Audio_FreePlayQueue(static_cast<int32_t>(m_playQueue));
    m_playQueue = Audio_CreatePlayQueue(kAudioBufferS16, kVideoAudioRate, kAudioChannelsStereo);
    // The buffers themselves are kept; the new queue holds none of them, so filling can begin at
    // slot 0.
    m_ringNext = 0;
}

void CVideoPlayer::ReleaseAudioBlock()
{
    ZK_FREE(m_audioBlock);
    m_audioBlock = nullptr;
    m_audioBlockSize = 0;
}

void CVideoPlayer::Pause()
{
    StopVoice();
    // This also makes NextFrame return no frame, so picture and sound halt together.
    m_paused = 1;
}

void CVideoPlayer::Resume()
{
    m_paused = 0;
    // Makes NextFrame start its timing afresh. With the old time, the length of the pause would
    // count as delay and frames would be skipped to catch up.
    m_nextFrameTime = -1;
    if (m_playQueue >= 0 && !(m_voice >= 0 && Audio_IsPlaying(static_cast<int32_t>(m_voice))))
        StartVoiceIfNeeded();
}

void CVideoPlayer::SetVolume(double volume)
{
    // Kept even when nothing plays: StartVoiceIfNeeded and QueueAudio apply it to later voices.
    m_volume = volume;
    if (m_voice >= 0 && Audio_IsPlaying(static_cast<int32_t>(m_voice)))
        Audio_SoundGain(static_cast<int32_t>(m_voice), kGainTimeMs, volume);
}
