// The player's life: opening the file and its decoders, the queries, and
// releasing everything.
#include "Files/Video/VideoPlayer.h"

#include "Files/Base/Console.h"
#include "Files/Video/VideoLibrary.h"

#include <stdexcept>

namespace
{

// FFmpeg writes an unknown rate as 0/0 or 0/1. Asking for both parts to be positive also keeps the
// divisions by num and den from dividing by zero.
bool UsableRate(AVRational rate)
{
    return rate.num > 0 && rate.den > 0;
}

// AV_NOPTS_VALUE is the lowest int64_t, which would ruin any subtraction of the start time, so an
// unknown start counts as 0.
int64_t StartTimeOf(const AVStream* stream)
{
    return stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
}

} // namespace

// A base rate of 30000/1001 gives 1000000 * 1001 / 30000 = 33366 after truncation. With no usable
// rate, a packet duration of 512 in a time base of 1/12800 gives 40000.
int64_t Video_FrameDurationUs(AVRational baseRate, AVRational averageRate, int64_t packetDuration, AVRational timeBase)
{
    double us = 0.0;
    if (UsableRate(baseRate))
        us = 1000000.0 * baseRate.den / baseRate.num;
    else if (UsableRate(averageRate))
        us = 1000000.0 * averageRate.den / averageRate.num;
    else if (packetDuration > 0 && UsableRate(timeBase))
        us = 1000000.0 * static_cast<double>(packetDuration) * timeBase.num / timeBase.den;
    // With no usable input us is still 0.0, and a rate above a million frames a second truncates
    // to 0; both end in the fallback of 33333.
    const auto whole = static_cast<int64_t>(us);
    return whole > 0 ? whole : kVideoFallbackFrameUs;
}

CVideoPlayer::CVideoPlayer(const char* path, AVPixelFormat wantedFormat, bool loop, double volume)
    : m_path(path), m_wantedFormat(wantedFormat), m_volume(volume), m_loop(loop ? 1 : 0)
{
    // The array has no initialiser in the class, so its entries hold no defined value until this
    // loop has run.
    for (double& id : m_ringBuffers)
        id = -1;
    std::string error;
    if (!VideoLibrary_Load(&error))
        throw std::runtime_error(error);
    const VideoLibraryApi& av = VideoLibrary_Api();
    // The demuxer reads local files only, and so does whatever it opens.
    AVDictionary* options = nullptr;
    av.av_dict_set(&options, "protocol_whitelist", "file", 0);
    const int opened = av.avformat_open_input(&m_demuxer, m_path.c_str(), nullptr, &options);
    // avformat_open_input leaves the options it did not use in the dictionary, so it is freed
    // whether or not the file opened.
    av.av_dict_free(&options);
    if (opened < 0)
    {
        // A failed open has already freed the demuxer. Nothing else exists yet, so this throw
        // needs no Release.
        m_demuxer = nullptr;
        throw std::runtime_error("Cannot open " + m_path);
    }
    try
    {
        // Both calls must succeed, so a file without a sound stream is refused just like one
        // without a picture. They also set the two stream indices used right below.
        OpenDecoder(AVMEDIA_TYPE_VIDEO);
        OpenDecoder(AVMEDIA_TYPE_AUDIO);
        m_videoStream = m_demuxer->streams[m_videoIndex];
        m_videoStartTime = StartTimeOf(m_videoStream);
        m_audioStream = m_demuxer->streams[m_audioIndex];
        m_audioStartTime = StartTimeOf(m_audioStream);
        m_videoFrame = av.av_frame_alloc();
        m_audioFrame = av.av_frame_alloc();
        if (m_videoFrame == nullptr || m_audioFrame == nullptr)
            throw std::runtime_error("Unable to allocate AVFrame structure");
    }
    catch (...)
    {
        // The destructor does not run for an object whose constructor throws, so whatever was made
        // so far has to be released here.
        Release();
        throw;
    }
}

CVideoPlayer::~CVideoPlayer()
{
    Release();
}

// Finds the best stream of the type, then makes and opens its decoder, throwing at the first step
// that fails. The stream index is stored last, so it is set only for a decoder that opened.
void CVideoPlayer::OpenDecoder(AVMediaType type)
{
    const VideoLibraryApi& av = VideoLibrary_Api();
    const char* typeName = av.av_get_media_type_string(type);
    const std::string name = typeName != nullptr ? typeName : "";
    const int index = av.av_find_best_stream(m_demuxer, type, -1, -1, nullptr, 0);
    if (index < 0 || static_cast<unsigned>(index) >= m_demuxer->nb_streams)
        throw std::runtime_error("Could not find " + name + " stream in " + m_path);
    const AVCodecParameters* parameters = m_demuxer->streams[index]->codecpar;
    const AVCodec* decoder = av.avcodec_find_decoder(parameters->codec_id);
    if (decoder == nullptr)
        throw std::runtime_error("Could not find " + name + " codec for " + m_path);
    AVCodecContext* context = av.avcodec_alloc_context3(decoder);
    if (context == nullptr)
        throw std::runtime_error("Could not allocate " + name + " codec context");
    // Stored at once, so that a failure below releases it.
    (type == AVMEDIA_TYPE_VIDEO ? m_videoDecoder : m_audioDecoder) = context;
    // Brings the size and the codec's setup data from the file into the context, which the decoder
    // needs before it is opened.
    if (av.avcodec_parameters_to_context(context, parameters) < 0)
        throw std::runtime_error("Could not copy " + name + " codec paramters to decoder context");
    if (type == AVMEDIA_TYPE_VIDEO)
    {
        // The callback is static and finds its player through opaque. Both are set before
        // avcodec_open2, so they are in place whenever the decoder first asks for a format. The
        // pointer stays good because a player cannot be copied.
        context->opaque = this;
        context->get_format = &CVideoPlayer::GetFormat;
    }
    const int opened = av.avcodec_open2(context, decoder, nullptr);
    if (opened < 0)
        throw std::runtime_error("Could not initialize " + name + " decoder: " + VideoLibrary_ErrorText(opened));
    (type == AVMEDIA_TYPE_VIDEO ? m_videoIndex : m_audioIndex) = index;
}

// Called by the decoder (a C frame): must not throw.
AVPixelFormat CVideoPlayer::GetFormat(AVCodecContext* context, const AVPixelFormat* offered)
{
    const auto* player = static_cast<const CVideoPlayer*>(context->opaque);
    for (const AVPixelFormat* at = offered; *at != AV_PIX_FMT_NONE; ++at)
    {
        if (*at == player->m_wantedFormat)
            return *at;
    }
    const char* wanted = VideoLibrary_Api().av_get_pix_fmt_name(player->m_wantedFormat);
    g_pConsole->Output("Warning: %s cannot decode directly to %s - falling back to converting in software\n",
                       player->m_path.c_str(), wanted != nullptr ? wanted : "(unknown)");
    // Takes the decoder's first choice. If it offers only YUV420P and NV12 is wanted, the warning
    // is logged and YUV420P returned.
    return offered[0];
}

void CVideoPlayer::ReleasePacketQueue()
{
    const VideoLibraryApi& av = VideoLibrary_Api();
    // av_packet_free sets only the loop's copy to null. The deque still holds the freed addresses
    // until it is cleared, so the two steps belong together.
    for (AVPacket* packet : m_videoPackets)
        av.av_packet_free(&packet);
    m_videoPackets.clear();
}

// Can run more than once: the calls that take a pointer's address set it to null and accept null.
void CVideoPlayer::Release()
{
    // The constructor loads the libraries before it makes anything, so if that load failed there
    // is nothing to free and no entry point to call.
    if (!VideoLibrary_IsLoaded())
        return;
    const VideoLibraryApi& av = VideoLibrary_Api();
    StopVoice();
    FreePlayQueue();
    ReleaseAudioBlock();
    av.swr_free(&m_audio_resample_ctx);
    av.av_frame_free(&m_audioFrame);
    ReleasePacketQueue();
    av.av_frame_free(&m_convertedFrame);
    av.sws_freeContext(m_scaler);
    // sws_freeContext takes the pointer itself and cannot clear it, so that is done by hand.
    m_scaler = nullptr;
    av.av_frame_free(&m_videoFrame);
    av.avcodec_free_context(&m_videoDecoder);
    av.avcodec_free_context(&m_audioDecoder);
    av.avformat_close_input(&m_demuxer);
    // The streams belong to the demuxer closed just above. Null makes the duration and position
    // queries answer 0 instead of reading freed memory.
    m_videoStream = nullptr;
    m_audioStream = nullptr;
}

int32_t CVideoPlayer::DecoderWidth() const
{
    return m_videoDecoder != nullptr ? m_videoDecoder->width : 0;
}

int32_t CVideoPlayer::DecoderHeight() const
{
    return m_videoDecoder != nullptr ? m_videoDecoder->height : 0;
}

double CVideoPlayer::DurationMs() const
{
    // An unknown duration is AV_NOPTS_VALUE, which is negative, so this test covers it. Otherwise
    // 128000 units of 1/12800 s give 10000 ms.
    if (m_videoStream == nullptr || m_videoStream->duration < 0)
        return 0.0;
    return static_cast<double>(m_videoStream->duration) * av_q2d(m_videoStream->time_base) * 1000.0;
}

// Measured from the stream's start: pts 25600 with a start time of 12800 in units of 1/12800 s is
// 1000 ms. A newly allocated frame has no pts and gives 0, and so does a pts before the start.
double CVideoPlayer::PositionMs() const
{
    if (m_videoStream == nullptr || m_videoFrame == nullptr || m_videoFrame->pts == AV_NOPTS_VALUE)
        return 0.0;
    const double ms =
        static_cast<double>(m_videoFrame->pts - m_videoStartTime) * av_q2d(m_videoStream->time_base) * 1000.0;
    return ms > 0.0 ? ms : 0.0;
}

int64_t CVideoPlayer::FrameDurationUs() const
{
    if (m_videoStream == nullptr)
        return kVideoFallbackFrameUs;
    // The packet duration is counted in the stream's time base, so the two are passed together; 0
    // marks it as unknown when there is no frame.
    const int64_t packetDuration = m_videoFrame != nullptr ? m_videoFrame->pkt_duration : 0;
    return Video_FrameDurationUs(m_videoStream->r_frame_rate, m_videoStream->avg_frame_rate, packetDuration,
                                 m_videoStream->time_base);
}
