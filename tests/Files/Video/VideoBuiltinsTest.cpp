// The video_ built-ins without a GL context: opening and its failures, the
// states a video goes through, and the frame timing.
#include "tests/Files/Video/VideoTestFixture.h"

#include "Files/Video/VideoPlayer.h"
#include "support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace
{

using namespace videotest;

class VideoBuiltins : public VideoFixture
{
  protected:
    double Open(const char* name) { return CallReal(F_VideoOpen, Args{S(name)}); }
    // A responder serving the test clip's bytes for every request.
    LoopbackResponder ServeTheClip() const
    {
        const std::string clip = TestFileAreas::ReadFile(m_areas.BundleDir() / testclip::kClipFile);
        return [clip](const LoopbackRequest&) { return LoopbackReply{200, clip}; };
    }
    // Draws frame after frame of the clock until the video ends; the number
    // of draws, or -1 when it did not end within twice the clip.
    static int DrawUntilEnded()
    {
        for (int draws = 0; draws < 2 * testclip::kFrames + 10; ++draws)
        {
            if (Draw().status == kVideoDrawEnded)
                return draws;
            NextClipFrame();
        }
        return -1;
    }
};

TEST_F(VideoBuiltins, CloseWithoutAVideoLogsAndAnswers99)
{
    EXPECT_EQ(CallReal(F_VideoClose), kVideoCloseResult);
    EXPECT_EQ(m_console.text, "video_close: No video open\n");
    m_console.text.clear();
    ASSERT_EQ(Open(testclip::kClipFile), 0.0) << m_console.text;
    EXPECT_EQ(CallReal(F_VideoClose), kVideoCloseResult);
    EXPECT_EQ(m_console.text, "");
}

TEST_F(VideoBuiltins, WithoutAVideoTheQueriesAnswerTheirNeutralValues)
{
    const DrawResult drawn = Draw();
    EXPECT_EQ(drawn.status, kVideoDrawNoPlayer);
    EXPECT_EQ(drawn.luma, -1.0);
    EXPECT_EQ(drawn.chroma, -1.0);
    EXPECT_EQ(CallReal(F_VideoGetStatus), kVideoStatusNone);
    EXPECT_EQ(CallReal(F_VideoGetDuration), 0.0);
    EXPECT_EQ(CallReal(F_VideoGetPosition), 0.0);
    EXPECT_EQ(CallReal(F_VideoGetFormat), 1.0);
    EXPECT_EQ(CallReal(F_VideoGetVolume), 1.0);
    CallReal(F_VideoSetVolume, Args{R(0.25)});
    EXPECT_EQ(CallReal(F_VideoGetVolume), 0.25);
    EXPECT_EQ(CallReal(F_VideoIsLooping), 0.0);
    CallReal(F_VideoEnableLoop, Args{R(1)});
    EXPECT_EQ(CallReal(F_VideoIsLooping), 1.0);
    CallReal(F_VideoPause);
    CallReal(F_VideoResume);
    CallReal(F_VideoSeekTo, Args{R(500)});
    EXPECT_EQ(m_console.text, "");
    EXPECT_TRUE(RaisedEvents().empty());
}

// Each library pointed at a file that is not there: nothing opens, and the
// next open with the right names works.
TEST_F(VideoBuiltins, AMissingLibraryMakesVideoUnavailable)
{
    const struct
    {
        VideoLibraryIndex library;
        const char* name;
    } cases[] = {{kVideoLibAvcodec, "avcodec"},
                 {kVideoLibAvformat, "avformat"},
                 {kVideoLibAvutil, "avutil"},
                 {kVideoLibSwscale, "swscale"},
                 {kVideoLibSwresample, "swresample"}};
    for (const auto& c : cases)
    {
        Video_Reset();
        VideoLibrary_Unload();
        VideoLibrary_SetFileName(c.library, "libzk-not-there.so.0");
        m_console.text.clear();
        EXPECT_EQ(Open(testclip::kClipFile), -1.0) << c.name;
        EXPECT_EQ(m_console.text,
                  std::string("video_open: Cannot load ") + c.name + " - video playback not available\n");
        EXPECT_EQ(CallReal(F_VideoGetStatus), kVideoStatusNone);
        EXPECT_EQ(Draw().status, kVideoDrawNoPlayer);
        VideoLibrary_SetFileName(c.library, nullptr);
    }
    EXPECT_TRUE(RaisedEvents().empty());
    EXPECT_EQ(Open(testclip::kClipFile), 0.0) << m_console.text;
}

TEST_F(VideoBuiltins, NamesLeavingTheBundleAreaAreRefused)
{
    std::filesystem::copy_file(m_areas.BundleDir() / testclip::kClipFile, m_areas.Root() / "work" / "outside.mkv");
    for (const char* name : {"../outside.mkv", "sub/../../outside.mkv", "..", "/etc/hostname", "..\\outside.mkv"})
    {
        m_console.text.clear();
        EXPECT_EQ(Open(name), -1.0) << name;
        EXPECT_EQ(m_console.text, std::string("video_open: Cannot open ") + name + "\n");
    }
    EXPECT_TRUE(RaisedEvents().empty());
    // ".." inside a file name is not a step up.
    std::filesystem::copy_file(m_areas.BundleDir() / testclip::kClipFile, m_areas.BundleDir() / "a..b.mkv");
    EXPECT_EQ(Open("a..b.mkv"), 0.0) << m_console.text;
}

// The player opens local files only: an address of another protocol given
// to it is refused without being fetched.
TEST_F(VideoBuiltins, ThePlayerOpensNoOtherProtocolThanFiles)
{
    LoopbackHttpServer server(ServeTheClip());
    ASSERT_TRUE(server.Listening());
    const std::string remote = server.Url("/bars.mkv");
    EXPECT_THROW(CVideoPlayer(remote.c_str(), AV_PIX_FMT_NV12, false, 1.0), std::runtime_error);
    EXPECT_EQ(server.Requests().size(), 0u) << "the address was fetched";
}

// Nor does what the demuxer opens for a clip of the bundle reach the
// network: a playlist whose piece lies on an HTTP server is not played and
// the piece is not fetched.
TEST_F(VideoBuiltins, APlaylistInTheBundleFetchesNothingFromTheNetwork)
{
    LoopbackHttpServer server(ServeTheClip());
    ASSERT_TRUE(server.Listening());
    TestFileAreas::WriteFile(m_areas.BundleDir() / "remote.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\n" +
                                                                      server.Url("/bars.mkv") + "\n#EXT-X-ENDLIST\n");
    EXPECT_EQ(Open("remote.m3u8"), -1.0);
    EXPECT_EQ(m_console.text, "video_open: Cannot open assets/remote.m3u8\n");
    EXPECT_EQ(server.Requests().size(), 0u) << "the playlist's piece was fetched";
    EXPECT_TRUE(RaisedEvents().empty());
}

TEST_F(VideoBuiltins, FilesThatCannotBePlayedAreLoggedWithTheirPath)
{
    EXPECT_EQ(Open("missing.mkv"), -1.0);
    EXPECT_EQ(m_console.text, "video_open: Cannot open assets/missing.mkv\n");
    m_console.text.clear();
    EXPECT_EQ(Open(testclip::kSilentClipFile), -1.0);
    EXPECT_EQ(m_console.text,
              std::string("video_open: Could not find audio stream in assets/") + testclip::kSilentClipFile + "\n");
    EXPECT_EQ(CallReal(F_VideoGetStatus), kVideoStatusNone);
    EXPECT_TRUE(RaisedEvents().empty());
}

TEST_F(VideoBuiltins, AVideoPlaysPausesResumesAndEnds)
{
    ASSERT_EQ(Open(testclip::kClipFile), 0.0) << m_console.text;
    EXPECT_EQ(RaisedEvents(), std::vector<std::string>({"video_start"}));
    EXPECT_EQ(CallReal(F_VideoGetStatus), kVideoStatusPlaying);
    CallReal(F_VideoPause);
    EXPECT_EQ(CallReal(F_VideoGetStatus), kVideoStatusPaused);
    EXPECT_EQ(Draw().status, kVideoDrawOk);
    CallReal(F_VideoResume);
    EXPECT_EQ(CallReal(F_VideoGetStatus), kVideoStatusPlaying);

    const int draws = DrawUntilEnded();
    EXPECT_GE(draws, testclip::kFrames - 1);
    EXPECT_LE(draws, testclip::kFrames + 2);
    EXPECT_EQ(CallReal(F_VideoGetStatus), kVideoStatusNone);
    EXPECT_EQ(Draw().status, kVideoDrawEnded);
    EXPECT_EQ(RaisedEvents(), std::vector<std::string>({"video_start", "video_end"}));
    EXPECT_EQ(CallReal(F_VideoClose), kVideoCloseResult);
    EXPECT_EQ(Draw().status, kVideoDrawNoPlayer);
}

TEST_F(VideoBuiltins, SeekingBackClearsTheEndAndANegativePositionMeansTheStart)
{
    ASSERT_EQ(Open(testclip::kClipFile), 0.0) << m_console.text;
    ASSERT_GE(DrawUntilEnded(), 0);
    CallReal(F_VideoSeekTo, Args{R(-250)});
    EXPECT_EQ(CallReal(F_VideoGetStatus), kVideoStatusPlaying);
    EXPECT_EQ(CallReal(F_VideoGetPosition), 0.0);
    EXPECT_EQ(Draw().status, kVideoDrawOk);
    CallReal(F_VideoSeekTo, Args{R(1000)});
    EXPECT_NEAR(CallReal(F_VideoGetPosition), 1000.0, 1000.0 / testclip::kFramesPerSecond);
}

// Drawn at twice the clip's rate each frame is shown for two calls; at half
// its rate every call skips a frame and says so.
TEST_F(VideoBuiltins, DrawingFasterOrSlowerThanTheClip)
{
    ASSERT_EQ(Open(testclip::kClipFile), 0.0) << m_console.text;
    const double frameMs = 1000.0 / testclip::kFramesPerSecond;
    Draw();
    std::vector<double> positions;
    for (int call = 0; call < 8; ++call)
    {
        ClockUs() += kClipFrameUs / 2;
        ASSERT_EQ(Draw().status, kVideoDrawOk);
        positions.push_back(CallReal(F_VideoGetPosition));
    }
    for (size_t i = 2; i < positions.size(); ++i)
        EXPECT_NEAR(positions[i] - positions[i - 2], frameMs, 1.0) << i;
    EXPECT_EQ(m_console.text.find("Skipped"), std::string::npos);

    for (int call = 0; call < 4; ++call)
    {
        const double before = CallReal(F_VideoGetPosition);
        m_console.text.clear();
        ClockUs() += 2 * kClipFrameUs;
        ASSERT_EQ(Draw().status, kVideoDrawOk);
        EXPECT_NEAR(CallReal(F_VideoGetPosition) - before, 2 * frameMs, 1.0) << call;
        EXPECT_NE(m_console.text.find("Skipped 1 video frames (try calling video_draw() more frequently)\n"),
                  std::string::npos)
            << m_console.text;
    }
}

TEST_F(VideoBuiltins, OpeningASecondVideoClosesTheFirst)
{
    ASSERT_EQ(Open(testclip::kClipFile), 0.0) << m_console.text;
    ASSERT_EQ(Open(testclip::kClipFile), 0.0) << m_console.text;
    EXPECT_EQ(m_console.text, "video_open: Video already open, closing\n");
    EXPECT_EQ(RaisedEvents(), std::vector<std::string>({"video_start", "video_start"}));
}

TEST_F(VideoBuiltins, ALoopingVideoStartsAgainInsteadOfEnding)
{
    CallReal(F_VideoEnableLoop, Args{R(1)});
    ASSERT_EQ(Open(testclip::kClipFile), 0.0) << m_console.text;
    for (int draw = 0; draw < 2 * testclip::kFrames + 10; ++draw)
    {
        ASSERT_EQ(Draw().status, kVideoDrawOk) << draw;
        NextClipFrame();
    }
    EXPECT_EQ(CallReal(F_VideoGetStatus), kVideoStatusPlaying);
    EXPECT_EQ(RaisedEvents(), std::vector<std::string>({"video_start"}));
}

// A frame lasts one frame of the stream's base rate; a rate of 0/0 (some
// demuxers give it) falls back to the average rate, then to the packet
// duration, and never gives 0.
TEST(VideoFrameDuration, FallsBackWhenARateIsMissing)
{
    const struct
    {
        AVRational base;
        AVRational average;
        int64_t packetDuration;
        AVRational timeBase;
        int64_t expected;
    } cases[] = {
        {{30, 1}, {25, 1}, 0, {1, 1000}, 33333},
        {{0, 0}, {25, 1}, 0, {1, 1000}, 40000},
        {{0, 0}, {0, 1}, 20, {1, 1000}, 20000},
        {{0, 0}, {0, 0}, 1, {1, 50}, 20000},
        {{0, 0}, {0, 0}, 0, {1, 1000}, kVideoFallbackFrameUs},
        {{-30, 1}, {0, 0}, 0, {0, 0}, kVideoFallbackFrameUs},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Video_FrameDurationUs(c.base, c.average, c.packetDuration, c.timeBase), c.expected)
            << c.base.num << "/" << c.base.den;
}

} // namespace
