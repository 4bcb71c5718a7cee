// Reading and decoding: the packet pump, the frame that is due, the
// conversion to the wanted format, and seeking.
#include "Files/Video/VideoPlayer.h"

#include "Files/Base/Console.h"
#include "Files/IO/Async.h"
#include "Files/Support/AsyncMaps.h"
#include "Files/Support/Linux/Timing.h"
#include "Files/Video/VideoLibrary.h"

#include <stdexcept>

namespace
{
VideoClock s_Clock = nullptr;
} // namespace

void Video_SetClock(VideoClock clock)
{
    s_Clock = clock;
}

int64_t Video_Now()
{
    return s_Clock != nullptr ? s_Clock() : Timing_Time();
}

void Video_PostEvent(const char* type)
{
    Async_PostEvent(DsMap_CreateWithValues(1, "type", 0.0, type), kAsyncEventVideo);
}

int64_t CVideoPlayer::PtsOf(const AVFrame* frame) const
{
    return frame->pts != AV_NOPTS_VALUE ? frame->pts : frame->best_effort_timestamp;
}

// Hands the waiting packets to the video decoder in file order. A packet it refuses stays at the
// front, still owned by the queue, and is offered again at the next ReadPackets.
void CVideoPlayer::FeedQueue()
{
    const VideoLibraryApi& av = VideoLibrary_Api();
    while (!m_videoPackets.empty())
    {
        if (av.avcodec_send_packet(m_videoDecoder, m_videoPackets.front()) != 0)
            return;
        AVPacket* packet = m_videoPackets.front();
        m_videoPackets.pop_front();
        av.av_packet_free(&packet);
        // The null packet puts the decoder into draining, after which it takes no more packets
        // until it is flushed. It may therefore only follow the last waiting one.
        if (m_endOfFile && m_videoPackets.empty())
            av.avcodec_send_packet(m_videoDecoder, nullptr);
    }
}

void CVideoPlayer::EndVideo()
{
    m_videoEnded = 1;
    Video_PostEvent("video_end");
}

// Decodes up to the first frame at or after the seek time and leaves it in m_videoFrame, with
// m_frameReady set for NextFrame. When input runs out it just returns; ReadPackets calls it again
// after the next packet.
void CVideoPlayer::DecodeVideoForSeek(double seekTime)
{
    const VideoLibraryApi& av = VideoLibrary_Api();
    const double timeBase = av_q2d(m_videoStream->time_base);
    // The target is in the stream's time base and counted from its start time: 2.5 s at 1/1000
    // with a start of 100 gives 2600.
    const auto target = static_cast<int64_t>(seekTime / timeBase) + m_videoStartTime;
    for (;;)
    {
        const int received = av.avcodec_receive_frame(m_videoDecoder, m_videoFrame);
        if (received == AVERROR(EAGAIN))
            return;
        if (received == AVERROR_EOF)
        {
            EndVideo();
            return;
        }
        if (received < 0)
        {
            g_pConsole->Output("avcodec_receive_frame: %s\n", VideoLibrary_ErrorText(received).c_str());
            return;
        }
        const int64_t pts = PtsOf(m_videoFrame);
        // The demuxer seeks backward to a point before the target, so the frames in between have
        // to be decoded but are not shown.
        if (pts < target)
            continue;
        if (static_cast<double>(pts - target) * timeBase > kVideoSeekTolerance)
        {
            g_pConsole->Output("DEBUG: Tried seeking to video pts %lld (%fs), but wound up on %lld (%fs)\n",
                               static_cast<long long>(target), static_cast<double>(target) * timeBase,
                               static_cast<long long>(pts), static_cast<double>(pts) * timeBase);
            m_videoMissed = true;
        }
        else
            m_videoSynced = true;
        m_frameReady = 1;
        return;
    }
}

// Reads until a read fails or more than kVideoPacketQueueLimit video packets wait. Audio is
// decoded as it arrives, while video packets the decoder refuses are held back. A negative
// seekTime means plain playback and returns false; otherwise the result says whether both streams
// met the seek time.
bool CVideoPlayer::ReadPackets(double seekTime)
{
    const VideoLibraryApi& av = VideoLibrary_Api();
    FeedQueue();
    while (!m_endOfFile && m_videoPackets.size() <= kVideoPacketQueueLimit)
    {
        AVPacket* packet = av.av_packet_alloc();
        if (packet == nullptr)
            break;
        const int read = av.av_read_frame(m_demuxer, packet);
        if (read < 0)
        {
            av.av_packet_free(&packet);
            if (read == AVERROR(EAGAIN))
                break;
            // Draining may start now only if no packet waits; otherwise FeedQueue sends the end
            // marker after the last queued one.
            if (m_videoPackets.empty())
                av.avcodec_send_packet(m_videoDecoder, nullptr);
            av.avcodec_send_packet(m_audioDecoder, nullptr);
            if (read == AVERROR_EOF)
                m_endOfFile = 1;
            else
                g_pConsole->Output("av_read_frame: %s\n", VideoLibrary_ErrorText(read).c_str());
            break;
        }
        if (packet->stream_index == m_videoIndex)
        {
            if (av.avcodec_send_packet(m_videoDecoder, packet) != 0)
            {
                // The queue takes ownership of the packet, so the loop must go on without reaching
                // av_packet_free below.
                m_videoPackets.push_back(packet);
                continue;
            }
            if (seekTime >= 0 && !m_videoSynced && !m_videoMissed)
                DecodeVideoForSeek(seekTime);
        }
        else if (packet->stream_index == m_audioIndex && m_audioDecoder != nullptr)
        {
            // Stays -1, which means no filtering, in plain playback and once the audio has synced
            // or missed.
            int64_t target = -1;
            if (seekTime >= 0 && !m_audioSynced && !m_audioMissed)
                target = static_cast<int64_t>(seekTime / av_q2d(m_audioStream->time_base)) + m_audioStartTime;
            av.avcodec_send_packet(m_audioDecoder, packet);
            DecodeAudio(target);
        }
        av.av_packet_free(&packet);
    }
    if (seekTime < 0)
        return false;
    g_pConsole->Output("video_sync = %d audio_sync = %d\n", m_videoSynced ? 1 : 0, m_audioSynced ? 1 : 0);
    return m_videoSynced && m_audioSynced;
}

bool CVideoPlayer::LoopToStart(int64_t now)
{
    Seek(0.0);
    if (!m_frameReady)
        return false;
    m_nextFrameTime = now + FrameDurationUs();
    // The caller shows this frame itself; left set, the flag would bring it up a second time.
    m_frameReady = 0;
    return true;
}

// Returns the frame that is due, or null when paused, too early, short of input or at the end. A
// frame left by a seek goes out first; otherwise frames are decoded until the schedule is ahead of
// the clock. The frame belongs to the player and is reused.
AVFrame* CVideoPlayer::NextFrame()
{
    if (m_paused)
        return nullptr;
    const int64_t now = Video_Now();
    // -1 marks an unset schedule, as Seek and Resume leave it; playback then counts from this
    // call.
    if (m_nextFrameTime == -1)
        m_nextFrameTime = now;
    if (now < m_nextFrameTime)
        return nullptr;
    if (m_frameReady)
    {
        m_nextFrameTime += FrameDurationUs();
        m_frameReady = 0;
        return Convert(m_videoFrame);
    }
    const VideoLibraryApi& av = VideoLibrary_Api();
    int32_t decoded = 0;
    // Each decoded frame moves the schedule on by one duration, and only the last is shown. With a
    // duration of 40000, a due time of 1000000 and now at 1090000, three frames are decoded, the
    // schedule ends at 1120000 and two frames count as skipped.
    do
    {
        ReadPackets(-1);
        if (m_videoEnded)
            return nullptr;
        const int received = av.avcodec_receive_frame(m_videoDecoder, m_videoFrame);
        if (received == AVERROR(EAGAIN))
            return nullptr;
        if (received == AVERROR_EOF)
        {
            // LoopToStart has already set the schedule and left a frame in m_videoFrame, so
            // decoding stops and that frame is converted.
            if (m_loop && LoopToStart(now))
                break;
            if (m_loop)
                g_pConsole->Output("Something went wrong - we couldn't loop the video?!");
            EndVideo();
            return nullptr;
        }
        if (received < 0)
        {
            g_pConsole->Output("avcodec_receive_frame: %s\n", VideoLibrary_ErrorText(received).c_str());
            return nullptr;
        }
        ++decoded;
        m_nextFrameTime += FrameDurationUs();
    } while (m_nextFrameTime <= now);
    if (decoded > 1)
        g_pConsole->Output("Skipped %d video frames (try calling video_draw() more frequently)\n", decoded - 1);
    return Convert(m_videoFrame);
}

AVFrame* CVideoPlayer::Convert(AVFrame* frame)
{
    if (frame->format == m_wantedFormat)
        return frame;
    const VideoLibraryApi& av = VideoLibrary_Api();
    // A frame of another size or format than the converter was made for
    // makes both again.
    if (m_convertedFrame != nullptr &&
        (m_convertedFrame->width != frame->width || m_convertedFrame->height != frame->height ||
         (m_scaler != nullptr && m_scalerFormat != frame->format)))
    {
        av.av_frame_free(&m_convertedFrame);
        av.sws_freeContext(m_scaler);
        m_scaler = nullptr;
    }
    if (m_convertedFrame == nullptr)
    {
        m_convertedFrame = av.av_frame_alloc();
        if (m_convertedFrame == nullptr)
            throw std::runtime_error("Unable to allocate AVFrame structure");
        m_convertedFrame->format = m_wantedFormat;
        m_convertedFrame->width = frame->width;
        m_convertedFrame->height = frame->height;
        // The buffer's size follows from format, width and height, so these must be set first.
        const int made = av.av_frame_get_buffer(m_convertedFrame, 0);
        if (made < 0)
        {
            g_pConsole->Output("av_frame_get_buffer: %s\n", VideoLibrary_ErrorText(made).c_str());
            av.av_frame_free(&m_convertedFrame);
            return nullptr;
        }
    }
    if (m_scaler == nullptr)
    {
        m_scaler =
            av.sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width,
                              frame->height, m_wantedFormat, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (m_scaler == nullptr)
            g_pConsole->Output("cannot convert video format (sws_getContext() returned NULL)\n");
        m_scalerFormat = frame->format;
        return nullptr;
    }
    av.sws_scale(m_scaler, frame->data, frame->linesize, 0, frame->height, m_convertedFrame->data,
                 m_convertedFrame->linesize);
    // sws_scale writes only pixels, so the timestamp has to be carried over separately.
    m_convertedFrame->pts = frame->pts;
    return m_convertedFrame;
}

bool CVideoPlayer::SeekStream(double seconds, int32_t index, AVStream* stream, int64_t startTime)
{
    const VideoLibraryApi& av = VideoLibrary_Api();
    m_endOfFile = 0;
    m_videoEnded = 0;
    m_frameReady = 0;
    m_videoSynced = m_videoMissed = m_audioSynced = m_audioMissed = false;
    // Decoder contents, waiting packets and queued sound all belong to the old position and must
    // be gone before packets from the new one are read.
    av.avcodec_flush_buffers(m_videoDecoder);
    av.avcodec_flush_buffers(m_audioDecoder);
    ReleasePacketQueue();
    StopVoice();
    RenewPlayQueue();
    auto target = static_cast<int64_t>(seconds / av_q2d(stream->time_base));
    // Keeps the target inside the stream when its length is known: with a duration of 5000 at
    // 1/1000, a seek to 7 s becomes 4999.
    if (stream->duration > 0 && target > stream->duration - 1)
        target = stream->duration - 1;
    if (target < 0)
        target = 0;
    const int sought = av.av_seek_frame(m_demuxer, index, target + startTime, AVSEEK_FLAG_BACKWARD);
    if (sought < 0)
        g_pConsole->Output("av_seek_frame: %s\n", VideoLibrary_ErrorText(sought).c_str());
    return ReadPackets(seconds);
}

// Tries the video stream first, and the audio stream only if that did not bring both into sync;
// the second attempt discards what the first one read. Whatever the outcome, the schedule is unset
// so that the next frame is timed from when it is asked for.
void CVideoPlayer::Seek(double seconds)
{
    if (m_videoStream != nullptr && SeekStream(seconds, m_videoIndex, m_videoStream, m_videoStartTime))
    {
        m_nextFrameTime = -1;
        return;
    }
    if (m_audioStream != nullptr && SeekStream(seconds, m_audioIndex, m_audioStream, m_audioStartTime))
    {
        m_nextFrameTime = -1;
        return;
    }
    g_pConsole->Output("video_seek_to: Unable to sync a/v streams, video may be out of sync!\n");
    m_nextFrameTime = -1;
}
