// The test clips the build writes: Matroska with FFV1 video and PCM sound as
// the layout says, every frame decoded back to its exact bars, counter and
// chroma, every sample to the tone; the clip without sound; the benchmark's
// clip; and the writer's refusals and bit-exact output.
#include "tools/video/ClipWriter.h"
#include "tools/video/TestClipLayout.h"

#include <gtest/gtest.h>

// Decodes the clips that the build leaves in ZK_TEST_CLIP_DIR and compares pictures and sound with
// the functions in testclip that define them. Most clip tests run one path: OpenClip opens the
// container, BestStream picks a stream, and DecodeStream hands each decoded frame to a callback
// holding the checks. The writer tests call WriteTestClip themselves, into a scratch directory
// that lives as long as one test. Lossless clips are compared value by value through
// ExpectPicture, while Theora clips get tolerances of their own. One further test reads the
// runner's dynamic section instead of a clip.
extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{

struct FormatCloser
{
    // The library call takes the address of a pointer and nulls it, so the by-value parameter
    // serves as the copy to be cleared. The other three deleters work the same way.
    void operator()(AVFormatContext* format) const { avformat_close_input(&format); }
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

// ZK_TEST_CLIP_DIR is not defined here, so the build has to supply it as a string literal.
std::string ClipPath(const char* name)
{
    return std::string(ZK_TEST_CLIP_DIR) + "/" + name;
}

// `probe` false opens the clip as the player does, reading only what the
// container says.
FormatPtr OpenClip(const std::string& path, bool probe = true)
{
    AVFormatContext* format = nullptr;
    // On failure the library leaves no context to close, so ownership is only taken below, once
    // the open has succeeded.
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
        return nullptr;
    FormatPtr owned(format);
    // From here the clip is owned, so a failed probe closes it on the way out.
    if (probe && avformat_find_stream_info(format, nullptr) < 0)
        return nullptr;
    return owned;
}

using FrameCheck = std::function<void(const AVFrame&, int index)>;

// Passes every decoded frame of the stream to `check`; the number of
// frames, or -1 when the decoder cannot be opened or fails.
int DecodeStream(AVFormatContext* format, int streamIndex, const FrameCheck& check)
{
    const AVCodecParameters* parameters = format->streams[streamIndex]->codecpar;
    const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id);
    CodecPtr codec(decoder != nullptr ? avcodec_alloc_context3(decoder) : nullptr);
    // A null decoder leaves codec null as well, so the first test covers both an unknown codec and
    // a failed allocation before anything uses the context.
    if (codec == nullptr || avcodec_parameters_to_context(codec.get(), parameters) < 0 ||
        avcodec_open2(codec.get(), decoder, nullptr) < 0)
        return -1;
    FramePtr frame(av_frame_alloc());
    PacketPtr packet(av_packet_alloc());
    int count = 0;
    // Takes out each frame that is ready. EAGAIN means the decoder wants another packet and EOF
    // that it has been flushed; both are normal ends, and any other negative code is a failure.
    auto drain = [&]()
    {
        for (;;)
        {
            const int code = avcodec_receive_frame(codec.get(), frame.get());
            if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
                return true;
            if (code < 0)
                return false;
            // The index counts frames in the order the decoder returns them, starting at 0, which
            // is what lets the callbacks compare it with the counter drawn in the picture.
            check(*frame, count++);
        }
    };
    while (av_read_frame(format, packet.get()) >= 0)
    {
        // Packets of other streams are read and dropped, and for them neither the send nor the
        // drain runs.
        const bool ours = packet->stream_index == streamIndex;
        const bool sent = !ours || avcodec_send_packet(codec.get(), packet.get()) >= 0;
        // The packet is released before the result is looked at, so the error return and the next
        // read both find it empty.
        av_packet_unref(packet.get());
        // Draining after each packet keeps room in the decoder, so the next send is not turned
        // away for having output pending.
        if (!sent || (ours && !drain()))
            return -1;
    }
    // A null packet starts the flush: frames the decoder still holds back come out in this last
    // drain. Without it the count could fall short at the end of the clip.
    if (avcodec_send_packet(codec.get(), nullptr) < 0 || !drain())
        return -1;
    return count;
}

int BestStream(AVFormatContext* format, AVMediaType type)
{
    // Asks for no particular stream, no related stream and no decoder. The result is negative when
    // the clip has no stream of this type, which the tests for missing sound rely on.
    return av_find_best_stream(format, type, -1, -1, nullptr, 0);
}

// Every luma and chroma sample of the frame as the layout draws it; the
// first mismatch is reported.
void ExpectPicture(const AVFrame& frame, int index)
{
    // A fatal assertion returns from this function alone, so a bad frame gives one failure instead
    // of one per pixel, and DecodeStream carries on with the next frame.
    ASSERT_EQ(frame.format, AV_PIX_FMT_YUV420P);
    const int width = frame.width;
    const int height = frame.height;
    // The counter is checked before the pixels, so a dropped or reordered frame shows up as a
    // wrong number and not as a puzzling luma mismatch.
    ASSERT_EQ(testclip::ReadCounter(frame.data[0], frame.linesize[0], width, height), index);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            ASSERT_EQ(frame.data[0][y * frame.linesize[0] + x], testclip::LumaAt(x, y, index, width, height))
                << "luma at " << x << "," << y << " of frame " << index;
    // YUV420P halves the chroma planes in both directions, and each plane has its own line size.
    // The expected chroma takes no frame index, because it is the same in every frame.
    for (int cy = 0; cy < height / 2; ++cy)
        for (int cx = 0; cx < width / 2; ++cx)
        {
            ASSERT_EQ(frame.data[1][cy * frame.linesize[1] + cx], testclip::ChromaUAt(cx, cy, width, height))
                << "U at " << cx << "," << cy << " of frame " << index;
            ASSERT_EQ(frame.data[2][cy * frame.linesize[2] + cx], testclip::ChromaVAt(cx, cy, width, height))
                << "V at " << cx << "," << cy << " of frame " << index;
        }
}

std::vector<char> FileBytes(const std::string& path)
{
    // A file that cannot be opened gives an empty vector, not an error, so callers have to rule
    // out emptiness themselves.
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(TestClip, IsMatroskaWithFFV1VideoAndPCMSound)
{
    const FormatPtr clip = OpenClip(ClipPath(testclip::kClipFile));
    ASSERT_NE(clip, nullptr);
    // The demuxer's name is a comma-separated list, so the test looks for the word inside it.
    EXPECT_NE(std::strstr(clip->iformat->name, "matroska"), nullptr);

    const int video = BestStream(clip.get(), AVMEDIA_TYPE_VIDEO);
    ASSERT_GE(video, 0);
    const AVStream* picture = clip->streams[video];
    EXPECT_EQ(picture->codecpar->codec_id, AV_CODEC_ID_FFV1);
    EXPECT_EQ(picture->codecpar->width, testclip::kWidth);
    EXPECT_EQ(picture->codecpar->height, testclip::kHeight);
    EXPECT_EQ(picture->codecpar->format, AV_PIX_FMT_YUV420P);
    // Rates are compared by value, so an unreduced fraction such as 60/2 would equal 30/1.
    EXPECT_EQ(av_cmp_q(picture->r_frame_rate, AVRational{testclip::kFramesPerSecond, 1}), 0);
    EXPECT_EQ(av_cmp_q(picture->avg_frame_rate, AVRational{testclip::kFramesPerSecond, 1}), 0);

    const int audio = BestStream(clip.get(), AVMEDIA_TYPE_AUDIO);
    ASSERT_GE(audio, 0);
    const AVCodecParameters* sound = clip->streams[audio]->codecpar;
    EXPECT_EQ(sound->codec_id, AV_CODEC_ID_PCM_S16LE);
    EXPECT_EQ(sound->sample_rate, testclip::kAudioRate);
    EXPECT_EQ(sound->ch_layout.nb_channels, testclip::kAudioChannels);
}

TEST(TestClip, EveryFrameDecodesToTheBarsAndItsNumberOnPaddedRows)
{
    const FormatPtr clip = OpenClip(ClipPath(testclip::kClipFile));
    ASSERT_NE(clip, nullptr);
    // Starting at -1 lets a first timestamp of 0 pass, while a frame without a timestamp fails,
    // since FFmpeg marks that with the lowest 64-bit value.
    int64_t lastPts = -1;
    // Larger than any real row, so the first frame replaces it. The frame count checked below
    // makes sure there was a frame to do so.
    int narrowestLine = 1 << 30;
    const int frames = DecodeStream(clip.get(), BestStream(clip.get(), AVMEDIA_TYPE_VIDEO),
                                    [&](const AVFrame& frame, int index)
                                    {
                                        EXPECT_GT(frame.pts, lastPts);
                                        lastPts = frame.pts;
                                        narrowestLine = std::min(narrowestLine, frame.linesize[0]);
                                        ExpectPicture(frame, index);
                                    });
    EXPECT_EQ(frames, testclip::kFrames);
    // What the player's upload must cope with: decoder rows longer than the
    // picture.
    EXPECT_GT(narrowestLine, testclip::kWidth);
}

TEST(TestClip, TheSoundIsTheToneSampleForSample)
{
    const FormatPtr clip = OpenClip(ClipPath(testclip::kClipFile));
    ASSERT_NE(clip, nullptr);
    // Runs on across the callbacks, so the tone is checked as one continuous signal however the
    // packets divide it.
    int64_t sample = 0;
    int mismatches = 0;
    const int frames = DecodeStream(clip.get(), BestStream(clip.get(), AVMEDIA_TYPE_AUDIO),
                                    [&](const AVFrame& frame, int)
                                    {
                                        // The packed format keeps the channels interleaved in
                                        // data[0], which the indexing below depends on; a planar
                                        // format would need one pointer per channel.
                                        ASSERT_EQ(frame.format, AV_SAMPLE_FMT_S16);
                                        const auto* samples = reinterpret_cast<const int16_t*>(frame.data[0]);
                                        // Mismatches are counted rather than asserted, so a wrong
                                        // tone gives one failure and not thousands. Both channels
                                        // must carry the same value at each sample.
                                        for (int i = 0; i < frame.nb_samples; ++i, ++sample)
                                            for (int c = 0; c < testclip::kAudioChannels; ++c)
                                                mismatches += samples[i * testclip::kAudioChannels + c] !=
                                                              testclip::ToneSample(sample);
                                    });
    EXPECT_GT(frames, 0);
    // The sound must last exactly as long as the picture; the product is formed in 64 bits to
    // match the running count.
    EXPECT_EQ(sample, int64_t(testclip::kFrames) * testclip::kSamplesPerFrame);
    EXPECT_EQ(mismatches, 0);
    // If the tone function returned zero everywhere, a silent clip would pass the comparison
    // above, so one sample is required to be nonzero.
    EXPECT_NE(testclip::ToneSample(testclip::kAudioRate / 440 / 4), 0) << "a tone, not silence";
}

TEST(TestClip, TheSilentClipHasTheSamePictureAndNoAudioStream)
{
    const FormatPtr clip = OpenClip(ClipPath(testclip::kSilentClipFile));
    ASSERT_NE(clip, nullptr);
    // A negative result is the library's way of saying that no such stream exists.
    EXPECT_LT(BestStream(clip.get(), AVMEDIA_TYPE_AUDIO), 0);
    const int video = BestStream(clip.get(), AVMEDIA_TYPE_VIDEO);
    ASSERT_GE(video, 0);
    EXPECT_EQ(DecodeStream(clip.get(), video, ExpectPicture), testclip::kFrames);
}

// What the player reads without probing: the frame rate from the container,
// or 0/0 for the clip written without it (packet durations as they come).
TEST(TestClip, TheContainerGivesTheFrameRateOrNoneWithoutProbing)
{
    struct Case
    {
        const char* file;
        AVRational rate;
    };
    const Case cases[] = {{testclip::kClipFile, {testclip::kFramesPerSecond, 1}}, {testclip::kNoRateClipFile, {0, 0}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        // Without probing, the rates stay as the demuxer set them from the header; probing could
        // estimate a rate from the packets and hide its absence.
        const FormatPtr clip = OpenClip(ClipPath(c.file), false);
        ASSERT_NE(clip, nullptr);
        const int video = BestStream(clip.get(), AVMEDIA_TYPE_VIDEO);
        ASSERT_GE(video, 0);
        const AVStream* stream = clip->streams[video];
        // Numerator and denominator are compared apart, because av_cmp_q has no equal result for
        // 0/0.
        EXPECT_EQ(stream->r_frame_rate.num, c.rate.num);
        EXPECT_EQ(stream->r_frame_rate.den, c.rate.den);
        EXPECT_EQ(stream->avg_frame_rate.num, c.rate.num);
        EXPECT_EQ(stream->avg_frame_rate.den, c.rate.den);
        EXPECT_GE(BestStream(clip.get(), AVMEDIA_TYPE_AUDIO), 0);
        // The missing rate must not cost any pictures: both clips have to decode completely from
        // the stream parameters in the container.
        EXPECT_EQ(DecodeStream(clip.get(), video, ExpectPicture), testclip::kFrames);
    }
}

TEST(TestClip, TheBenchmarkClipIs640x360At30WithSound)
{
    const FormatPtr clip = OpenClip(ClipPath(testclip::kBenchClipFile));
    ASSERT_NE(clip, nullptr);
    const int video = BestStream(clip.get(), AVMEDIA_TYPE_VIDEO);
    ASSERT_GE(video, 0);
    EXPECT_EQ(av_cmp_q(clip->streams[video]->r_frame_rate, AVRational{testclip::kFramesPerSecond, 1}), 0);
    EXPECT_GE(BestStream(clip.get(), AVMEDIA_TYPE_AUDIO), 0);
    // Holds the counter of the latest frame. Counting starts at 0, so the last of kBenchFrames
    // frames must read kBenchFrames - 1; -1 remains if nothing was decoded.
    int lastCounter = -1;
    const int frames = DecodeStream(clip.get(), video,
                                    [&](const AVFrame& frame, int)
                                    {
                                        ASSERT_EQ(frame.width, testclip::kBenchWidth);
                                        ASSERT_EQ(frame.height, testclip::kBenchHeight);
                                        lastCounter = testclip::ReadCounter(frame.data[0], frame.linesize[0],
                                                                            frame.width, frame.height);
                                    });
    EXPECT_EQ(frames, testclip::kBenchFrames);
    EXPECT_EQ(lastCounter, testclip::kBenchFrames - 1);
}

// Only the writer and its test link the decoding libraries: the runner
// loads them at run time.
TEST(TestClip, TheRunnerNeedsNoDecodingLibrary)
{
    // popen runs the command through the shell, and the single quotes keep a path with spaces in
    // one piece.
    const std::string command = std::string("readelf -d '") + ZK_RUNNER_EXE + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string dynamic;
    char line[512];
    // A line longer than the buffer arrives in pieces, and appending joins them again.
    while (std::fgets(line, sizeof(line), pipe) != nullptr)
        dynamic += line;
    // A failed or absent readelf gives a nonzero status. Without this check its empty output would
    // satisfy the searches for forbidden names below.
    ASSERT_EQ(pclose(pipe), 0) << dynamic;
    // At least one needed library must be listed, which shows that the output really holds the
    // entries the loop searches.
    EXPECT_NE(dynamic.find("(NEEDED)"), std::string::npos) << dynamic;
    for (const char* library : {"libavcodec", "libavformat", "libavutil", "libswscale", "libswresample"})
        EXPECT_EQ(dynamic.find(library), std::string::npos) << library;
}

// ---- the layout and the writer ------------------------------------------------------------

TEST(TestClipLayout, TheCounterReadsBackFromPaddedRowsAndRefusesOtherValues)
{
    // The rows are 28 bytes longer than the picture, so a reader that stepped by width instead of
    // line size would drift further off with every row.
    constexpr int kLine = testclip::kWidth + 28;
    std::vector<uint8_t> luma(size_t(kLine) * testclip::kHeight, 0x77);
    // Writes the picture part only, so the padding keeps its 0x77. The buffer is reused, so each
    // frame must overwrite the cells of the one before.
    auto draw = [&](int frame)
    {
        for (int y = 0; y < testclip::kHeight; ++y)
            for (int x = 0; x < testclip::kWidth; ++x)
                luma[size_t(y) * kLine + x] = testclip::LumaAt(x, y, frame, testclip::kWidth, testclip::kHeight);
    };
    // These numbers cover no bits (0), single low bits (1 and 2), the lowest and highest of ten
    // together (513 = 512 + 1), a mix (59) and all ten (1023).
    for (int frame : {0, 1, 2, 59, 513, 1023})
    {
        draw(frame);
        EXPECT_EQ(testclip::ReadCounter(luma.data(), kLine, testclip::kWidth, testclip::kHeight), frame);
    }
    // One pixel in the middle row of the counter, five to the right of where the fourth cell
    // starts, is set to 128. The reader must then give -1 rather than settle for a bit.
    const int middle = testclip::CounterTop(testclip::kHeight) + testclip::kCounterRows / 2;
    luma[size_t(middle) * kLine + testclip::CounterCellWidth(testclip::kWidth) * 3 + 5] = 128;
    EXPECT_EQ(testclip::ReadCounter(luma.data(), kLine, testclip::kWidth, testclip::kHeight), -1);
    // The first and last rows are bar rows, bar edges where the layout says.
    for (int y : {0, testclip::kHeight - 1})
        for (int bar = 0; bar < testclip::kBarCount; ++bar)
            EXPECT_EQ(testclip::LumaAt(testclip::BarLeft(bar, testclip::kWidth), y, 1023, testclip::kWidth,
                                       testclip::kHeight),
                      testclip::kBarLuma[bar]);
}

class TestClipWriter : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The process id keeps test processes running at the same time out of each other's
        // directories.
        m_dir = std::filesystem::temp_directory_path() / ("zk_clip_" + std::to_string(getpid()));
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    std::string Path(const char* name) const { return (m_dir / name).string(); }

    std::filesystem::path m_dir;
};

TEST_F(TestClipWriter, RefusesSizesAndCountsOffTheLayout)
{
    // Each entry changes one value of a 100x64 clip of 10 frames, so a refusal points to that
    // value. The counter runs from 0 to 1023, hence 1025 frames is one too many.
    const ClipSettings refused[] = {
        {101, 64, 10, true},                        // not a multiple of the bars
        {100, 63, 10, true},                        // odd height
        {100, 16, 10, true},                        // no bar rows beside the counter
        {100, 64, 0, true},  {100, 64, 1025, true}, // beyond the counter
    };
    for (const ClipSettings& settings : refused)
    {
        std::string error;
        EXPECT_FALSE(WriteTestClip(Path("refused.mkv").c_str(), settings, &error))
            << settings.width << "x" << settings.height;
        EXPECT_FALSE(error.empty());
        // A refusal must leave nothing behind under the requested name.
        EXPECT_FALSE(std::filesystem::exists(Path("refused.mkv")));
    }
}

TEST_F(TestClipWriter, WritesTheSameBytesAsTheBuildDid)
{
    std::string error;
    // These settings must stay equal to those of the silent clip from the build, since the whole
    // files are compared.
    const ClipSettings settings = {testclip::kWidth, testclip::kHeight, testclip::kFrames, false};
    ASSERT_TRUE(WriteTestClip(Path("again.mkv").c_str(), settings, &error)) << error;
    const std::vector<char> again = FileBytes(Path("again.mkv"));
    // Two unreadable files would both come back empty and compare equal, so emptiness is ruled out
    // first.
    EXPECT_FALSE(again.empty());
    // This holds only while the output depends on the settings alone: a time of writing or a
    // random identifier in the file would break it.
    EXPECT_EQ(again, FileBytes(ClipPath(testclip::kSilentClipFile)));
}

TEST_F(TestClipWriter, AnUnwritablePathFailsWithTheReason)
{
    std::string error;
    const ClipSettings settings = {testclip::kWidth, testclip::kHeight, 1, true};
    // The settings are those of a small ordinary clip, so the missing directory is what stops the
    // writer, and the message has to name that step.
    EXPECT_FALSE(WriteTestClip(Path("no/such/dir/clip.mkv").c_str(), settings, &error));
    EXPECT_NE(error.find("opening the file"), std::string::npos) << error;
}

// Theora is lossy: the bars are compared away from their edges, the counter
// cells by which side of the middle they fall.
struct TheoraCase
{
    const char* file;
    bool ogg;
    bool withAudio;
    const char* container; // as the demuxer names itself
};

void ExpectTheoraClip(const std::string& path, const TheoraCase& c)
{
    std::string error;
    // Twelve frames use the counter values 0 to 11, which exercises its four lowest bits.
    ClipSettings settings = {testclip::kWidth, testclip::kHeight, 12, c.withAudio};
    settings.theora = true;
    settings.ogg = c.ogg;
    ASSERT_TRUE(WriteTestClip(path.c_str(), settings, &error)) << error;
    const FormatPtr clip = OpenClip(path);
    ASSERT_NE(clip, nullptr);
    EXPECT_STREQ(clip->iformat->name, c.container);
    EXPECT_EQ(BestStream(clip.get(), AVMEDIA_TYPE_AUDIO) >= 0, c.withAudio);
    const int video = BestStream(clip.get(), AVMEDIA_TYPE_VIDEO);
    ASSERT_GE(video, 0);
    EXPECT_EQ(clip->streams[video]->codecpar->codec_id, AV_CODEC_ID_THEORA);
    EXPECT_EQ(av_cmp_q(clip->streams[video]->r_frame_rate, AVRational{testclip::kFramesPerSecond, 1}), 0);
    const int barWidth = testclip::kWidth / testclip::kBarCount;
    // A row near the top edge, among the bar rows and away from the counter strip.
    const int row = 2;
    const int frames = DecodeStream(
        clip.get(), video,
        [&](const AVFrame& frame, int index)
        {
            ASSERT_EQ(frame.width, testclip::kWidth);
            ASSERT_EQ(frame.height, testclip::kHeight);
            const uint8_t* luma = frame.data[0];
            // Samples the centre column of each bar, where blur from the neighbouring colours is
            // least, and allows a difference of 6.
            for (int bar = 0; bar < testclip::kBarCount; ++bar)
                EXPECT_NEAR(luma[row * frame.linesize[0] + testclip::BarLeft(bar, frame.width) + barWidth / 2],
                            testclip::kBarLuma[bar], 6)
                    << "bar " << bar << " of frame " << index;
            const int y = testclip::CounterTop(testclip::kHeight) + testclip::kCounterRows / 2;
            int counter = 0;
            // ReadCounter rejects values off the exact levels, as the layout test shows, so the
            // bits are read here from the cell centres. Cell 0 is the lowest bit: bright cells 0
            // and 2 give 1 + 4 = 5.
            for (int cell = 0; cell < testclip::kCounterBits; ++cell)
            {
                const int cellWidth = testclip::CounterCellWidth(testclip::kWidth);
                if (luma[y * frame.linesize[0] + cell * cellWidth + cellWidth / 2] > 125)
                    counter |= 1 << cell;
            }
            EXPECT_EQ(counter, index);
        });
    EXPECT_EQ(frames, settings.frames);
}

TEST_F(TestClipWriter, WritesTheoraInOggOrMatroskaThatDecodesToTheBars)
{
    // The Ogg clip goes without sound because the writer refuses that pairing; the Matroska clip
    // covers Theora with sound.
    const TheoraCase cases[] = {{"bars.ogv", true, false, "ogg"}, {"bars_theora.mkv", false, true, "matroska,webm"}};
    for (const TheoraCase& c : cases)
    {
        SCOPED_TRACE(c.file);
        ExpectTheoraClip(Path(c.file), c);
    }
}

TEST_F(TestClipWriter, RefusesOggWithSoundOrFFV1)
{
    ClipSettings withSound = {testclip::kWidth, testclip::kHeight, 1, true};
    withSound.theora = true;
    withSound.ogg = true;
    // Only the container is changed here; the theora flag keeps its default, so this asks for FFV1
    // in Ogg.
    ClipSettings withFFV1 = {testclip::kWidth, testclip::kHeight, 1, false};
    withFFV1.ogg = true;
    const std::pair<ClipSettings, const char*> refused[] = {{withSound, "no PCM sound"},
                                                            {withFFV1, "Theora video only"}};
    for (const auto& [settings, reason] : refused)
    {
        std::string error;
        EXPECT_FALSE(WriteTestClip(Path("refused.ogv").c_str(), settings, &error));
        // Matching the text ties each refusal to its own rule, so one check cannot stand in for
        // the other.
        EXPECT_NE(error.find(reason), std::string::npos) << error;
        EXPECT_FALSE(std::filesystem::exists(Path("refused.ogv")));
    }
}

} // namespace
