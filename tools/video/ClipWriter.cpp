// The test-clip writer: the picture and the tone of TestClipLayout.h through
// the FFV1 and PCM encoders into a Matroska file, bit-exact so that the same
// build writes the same bytes; or the picture through libtheora, in Matroska
// or (without the tone) in Ogg.
#include "tools/video/ClipWriter.h"
#include "tools/video/TestClipLayout.h"

// Turns a ClipSettings into a finished media file. One Output holds the container, both tracks,
// the shared packet and the caller's error string, and is handed from step to step. OpenOutput
// sets up the encoders and their streams before it writes the header; WriteFrame then draws and
// encodes one picture and its stretch of sound per index; null frames drain the encoders before
// the trailer. A failing step puts its reason in the error string and returns false up to
// WriteTestClip, where the smart pointers release what was opened.
extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
}

#include <cstring>
#include <memory>

namespace
{

// Time bases: a video timestamp counts frames and an audio timestamp counts samples, so no
// rounding happens before the packets reach the container.
constexpr AVRational kFrameTime = {1, testclip::kFramesPerSecond};
constexpr AVRational kFrameRate = {testclip::kFramesPerSecond, 1};
constexpr AVRational kSampleTime = {1, testclip::kAudioRate};
// libtheora's quality scale is 0 to 10; 9 keeps the bar edges and the counter
// cells readable after the lossy round trip.
constexpr int kTheoraQuality = 9;

struct FormatCloser
{
    void operator()(AVFormatContext* format) const
    {
        // pb stays null until avio_open succeeds, so a failure before that has nothing to close.
        // Freeing the context does not close the file, hence the close first.
        if (format->pb != nullptr)
            avio_closep(&format->pb);
        avformat_free_context(format);
    }
};
struct CodecFreer
{
    void operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }
};
struct FrameFreer
{
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFreer
{
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFreer>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;

struct Track
{
    CodecPtr codec;
    // Borrowed: the format context owns its streams and frees them.
    AVStream* stream = nullptr;
    FramePtr frame;
};

// Members are destroyed in reverse order, so the tracks go before the format that owns their
// streams. A null audio.codec is the mark of a clip without sound.
struct Output
{
    FormatPtr format;
    Track video;
    Track audio;
    PacketPtr packet;
    std::string* error;
};

// The constant false lets callers write "return Fail(...)" or "code >= 0 || Fail(...)".
bool Fail(std::string* error, const char* step, int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof(text));
    *error = std::string(step) + ": " + text;
    return false;
}

bool Fail(std::string* error, const char* what)
{
    *error = what;
    return false;
}

// Bars must have even widths so that their edges fall on whole chroma columns: at width 100 a bar
// is 20 luma and 10 chroma columns. Height 20 is the least that leaves bar rows on both sides of
// the counter: its band starts at (10 - 8) & ~1 = 2 and ends at row 17. Up to 1024 frames fit,
// numbered 0 to 1023 in ten bits.
bool LayoutAllows(const ClipSettings& settings)
{
    return settings.width > 0 && settings.width % (2 * testclip::kBarCount) == 0 &&
           settings.width % testclip::kCounterBits == 0 && settings.height % 2 == 0 &&
           settings.height >= testclip::kCounterRows + 4 && settings.frames > 0 &&
           settings.frames <= (1 << testclip::kCounterBits);
}

// The encoder, its stream and one reusable frame buffer.
bool OpenTrack(Output& out, Track& track, AVCodecID id)
{
    const AVCodec* encoder = avcodec_find_encoder(id);
    if (encoder == nullptr)
        return Fail(out.error, "no encoder for the clip's codec");
    // The caller must have filled in the size or sample format and the time base already, since
    // avcodec_open2 reads them.
    AVCodecContext* codec = track.codec.get();
    codec->flags |= AV_CODEC_FLAG_BITEXACT;
    // Some containers keep the codec's headers in their own header instead of in the packets. The
    // encoder has to know this before it is opened.
    if ((out.format->oformat->flags & AVFMT_GLOBALHEADER) != 0)
        codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int code = avcodec_open2(codec, encoder, nullptr);
    if (code < 0)
        return Fail(out.error, "opening the encoder", code);
    track.stream = avformat_new_stream(out.format.get(), nullptr);
    if (track.stream == nullptr)
        return Fail(out.error, "no memory for a stream");
    // Only a wish: avformat_write_header may pick another time base, which is why Encode rescales.
    track.stream->time_base = codec->time_base;
    // Copied after opening, so that the header data the encoder produced goes along.
    code = avcodec_parameters_from_context(track.stream->codecpar, codec);
    if (code < 0)
        return Fail(out.error, "stream parameters", code);
    track.frame.reset(av_frame_alloc());
    if (track.frame == nullptr)
        return Fail(out.error, "no memory for a frame");
    return true;
}

// Null when the libraries have no encoder for the codec.
CodecPtr NewCodec(AVCodecID id)
{
    const AVCodec* encoder = avcodec_find_encoder(id);
    return CodecPtr(encoder != nullptr ? avcodec_alloc_context3(encoder) : nullptr);
}

bool OpenVideo(Output& out, const ClipSettings& settings)
{
    const AVCodecID id = settings.theora ? AV_CODEC_ID_THEORA : AV_CODEC_ID_FFV1;
    out.video.codec = NewCodec(id);
    AVCodecContext* codec = out.video.codec.get();
    if (codec == nullptr)
        return Fail(out.error, settings.theora ? "no Theora encoder" : "no FFV1 encoder");
    codec->width = settings.width;
    codec->height = settings.height;
    codec->pix_fmt = AV_PIX_FMT_YUV420P;
    codec->time_base = kFrameTime;
    codec->framerate = kFrameRate;
    if (settings.theora)
    {
        // With this flag the encoder goes by global_quality, which is in lambda units, hence the
        // FF_QP2LAMBDA factor.
        codec->flags |= AV_CODEC_FLAG_QSCALE;
        codec->global_quality = kTheoraQuality * FF_QP2LAMBDA;
    }
    if (!OpenTrack(out, out.video, id))
        return false;
    // The stream exists only once OpenTrack has run, and the rates must be in place before
    // OpenOutput writes the header.
    if (settings.withFrameRate)
    {
        out.video.stream->avg_frame_rate = kFrameRate;
        out.video.stream->r_frame_rate = kFrameRate;
    }
    AVFrame* frame = out.video.frame.get();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = settings.width;
    frame->height = settings.height;
    // Format and size must be set before this call, which allocates the planes from them.
    // Alignment 0 lets the library choose, so rows may be longer than the width.
    const int code = av_frame_get_buffer(frame, 0);
    return code >= 0 || Fail(out.error, "video frame buffer", code);
}

bool OpenAudio(Output& out)
{
    out.audio.codec = NewCodec(AV_CODEC_ID_PCM_S16LE);
    AVCodecContext* codec = out.audio.codec.get();
    if (codec == nullptr)
        return Fail(out.error, "no PCM encoder");
    codec->sample_fmt = AV_SAMPLE_FMT_S16;
    codec->sample_rate = testclip::kAudioRate;
    codec->time_base = kSampleTime;
    av_channel_layout_default(&codec->ch_layout, testclip::kAudioChannels);
    if (!OpenTrack(out, out.audio, AV_CODEC_ID_PCM_S16LE))
        return false;
    AVFrame* frame = out.audio.frame.get();
    frame->format = AV_SAMPLE_FMT_S16;
    frame->sample_rate = testclip::kAudioRate;
    // 44100 / 30 divides evenly into 1470, so sound and picture frames stay in step without drift.
    frame->nb_samples = testclip::kSamplesPerFrame;
    int code = av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout);
    if (code >= 0)
        code = av_frame_get_buffer(frame, 0);
    return code >= 0 || Fail(out.error, "audio frame buffer", code);
}

// Sends a frame (null: the end) and writes every packet the encoder gives.
bool Encode(Output& out, Track& track, const AVFrame* frame)
{
    int code = avcodec_send_frame(track.codec.get(), frame);
    if (code < 0)
        return Fail(out.error, "encoding", code);
    for (;;)
    {
        code = avcodec_receive_packet(track.codec.get(), out.packet.get());
        // Neither is a failure: EAGAIN means the encoder wants another frame, EOF that it is
        // drained after the null frame.
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
            return true;
        if (code < 0)
            return Fail(out.error, "encoding", code);
        // For example, if Matroska's stream counts milliseconds, frame 1 at 1/30 s becomes 33 and
        // frame 2 becomes 67.
        av_packet_rescale_ts(out.packet.get(), track.codec->time_base, track.stream->time_base);
        out.packet->stream_index = track.stream->index;
        // Takes over the packet's data and leaves the packet blank, so the same one serves the
        // next round. It also holds packets back as needed to interleave picture and sound by
        // time.
        code = av_interleaved_write_frame(out.format.get(), out.packet.get());
        if (code < 0)
            return Fail(out.error, "writing a packet", code);
    }
}

void DrawPicture(AVFrame* frame, int index)
{
    const int width = frame->width;
    const int height = frame->height;
    for (int y = 0; y < height; ++y)
    {
        // Rows are linesize bytes apart, which can exceed the width because of padding.
        uint8_t* row = frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0];
        for (int x = 0; x < width; ++x)
            row[x] = testclip::LumaAt(x, y, index, width, height);
    }
    // The halves are exact because LayoutAllows admits only even sizes.
    for (int cy = 0; cy < height / 2; ++cy)
    {
        uint8_t* u = frame->data[1] + static_cast<ptrdiff_t>(cy) * frame->linesize[1];
        uint8_t* v = frame->data[2] + static_cast<ptrdiff_t>(cy) * frame->linesize[2];
        for (int cx = 0; cx < width / 2; ++cx)
        {
            u[cx] = testclip::ChromaUAt(cx, cy, width, height);
            v[cx] = testclip::ChromaVAt(cx, cy, width, height);
        }
    }
}

void DrawTone(AVFrame* frame, int index)
{
    // Counting samples from the start of the clip keeps the sine continuous across frames: index 2
    // begins at sample 2940.
    const int64_t first = static_cast<int64_t>(index) * testclip::kSamplesPerFrame;
    auto* samples = reinterpret_cast<int16_t*>(frame->data[0]);
    for (int i = 0; i < frame->nb_samples; ++i)
    {
        const int16_t value = testclip::ToneSample(first + i);
        // Channels are interleaved, so sample i sits at positions 2i and 2i + 1.
        for (int c = 0; c < testclip::kAudioChannels; ++c)
            samples[i * testclip::kAudioChannels + c] = value;
    }
}

bool WriteFrame(Output& out, int index)
{
    AVFrame* picture = out.video.frame.get();
    // The encoder may still hold a reference to the last picture's buffer; this gives the frame
    // its own buffer then, so drawing cannot alter a picture in use.
    int code = av_frame_make_writable(picture);
    if (code < 0)
        return Fail(out.error, "video frame buffer", code);
    DrawPicture(picture, index);
    picture->pts = index;
    if (!Encode(out, out.video, picture))
        return false;
    if (out.audio.codec == nullptr)
        return true;
    AVFrame* sound = out.audio.frame.get();
    code = av_frame_make_writable(sound);
    if (code < 0)
        return Fail(out.error, "audio frame buffer", code);
    DrawTone(sound, index);
    // In samples, matching the audio time base: index 30 gives 44100, one second, the same moment
    // as picture 30.
    sound->pts = static_cast<int64_t>(index) * testclip::kSamplesPerFrame;
    return Encode(out, out.audio, sound);
}

bool OpenOutput(Output& out, const char* path, const ClipSettings& settings)
{
    AVFormatContext* format = nullptr;
    const char* container = settings.ogg ? "ogg" : "matroska";
    int code = avformat_alloc_output_context2(&format, nullptr, container, path);
    if (code < 0 || format == nullptr)
        return Fail(out.error, settings.ogg ? "making the Ogg writer" : "making the Matroska writer", code);
    // Owned from here on, so the early returns below free it.
    out.format.reset(format);
    format->flags |= AVFMT_FLAG_BITEXACT;
    out.packet.reset(av_packet_alloc());
    if (out.packet == nullptr)
        return Fail(out.error, "no memory for a packet");
    // Both streams must exist before the header is written. Opening them ahead of the file also
    // means that a missing encoder leaves the path untouched.
    if (!OpenVideo(out, settings) || (settings.withAudio && !OpenAudio(out)))
        return false;
    code = avio_open(&format->pb, path, AVIO_FLAG_WRITE);
    if (code < 0)
        return Fail(out.error, "opening the file", code);
    code = avformat_write_header(format, nullptr);
    return code >= 0 || Fail(out.error, "writing the header", code);
}

} // namespace

// The error pointer must not be null, as failures write through it; on success the string is left
// as it was.
bool WriteTestClip(const char* path, const ClipSettings& settings, std::string* error)
{
    if (!LayoutAllows(settings))
        return Fail(error, "the size or frame count does not fit the clip's layout");
    if (settings.ogg && !settings.theora)
        return Fail(error, "an Ogg clip carries Theora video only");
    if (settings.ogg && settings.withAudio)
        return Fail(error, "an Ogg clip carries no PCM sound");
    Output out;
    out.error = error;
    if (!OpenOutput(out, path, settings))
        return false;
    for (int index = 0; index < settings.frames; ++index)
    {
        if (!WriteFrame(out, index))
            return false;
    }
    // Packets still held in the encoders come out here, and must be written before the trailer
    // ends the file.
    if (!Encode(out, out.video, nullptr) || (out.audio.codec != nullptr && !Encode(out, out.audio, nullptr)))
        return false;
    const int code = av_write_trailer(out.format.get());
    return code >= 0 || Fail(error, "writing the trailer", code);
}
