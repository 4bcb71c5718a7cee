// Shared set-up of the video tests: a private pair of file areas with the
// test clips in the bundle area, a capturing console, the video events
// recorded by their "type", and a clock of the tests' own, moved on by whole
// frames of the clip so that nothing depends on the machine's speed.
#pragma once

#include "Files/Base/Console.h"
#include "Files/Code/Array.h"
#include "Files/IO/Async.h"
#include "Files/Support/Linux/Timing.h"
#include "Files/Video/VideoBuiltins.h"
#include "Files/Video/VideoLibrary.h"
#include "Files/Video/VideoPlayer.h"
#include "support/CapturingConsole.h"
#include "support/FileAreaSandbox.h"
#include "tests/Files/Function/BuiltinArgs.h"
#include "tests/Files/IO/AsyncTestSupport.h"
#include "tools/video/TestClipLayout.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace videotest
{

// One frame of the clip on the virtual clock, in microseconds.
constexpr int64_t kClipFrameUs = kMicrosecondsPerSecond / testclip::kFramesPerSecond;

inline int64_t& ClockUs()
{
    static int64_t now = 0;
    return now;
}

inline int64_t TestClock()
{
    return ClockUs();
}

inline std::vector<std::string>& Events()
{
    static std::vector<std::string> events;
    return events;
}

inline void RecordVideoEvent(int kind, int32_t map)
{
    if (kind == kAsyncEventVideo)
        Events().push_back(AsyncTest_MapString(map, "type"));
}

using Handler = void (*)(RValue&, CInstance*, CInstance*, int, RValue*);

inline double CallReal(Handler handler, Args args = Args{})
{
    RValue result = RValue_MakeUndefined();
    handler(result, nullptr, nullptr, args.Count(), args.Data());
    const double value = result.val;
    RValue_DropRef(&result);
    return value;
}

// video_draw's three numbers.
struct DrawResult
{
    double status;
    double luma;
    double chroma;
};

inline DrawResult Draw()
{
    RValue result = RValue_MakeUndefined();
    F_VideoDraw(result, nullptr, nullptr, 0, nullptr);
    DrawResult out{-100, -100, -100};
    RefDynamicArrayOfRValue* array = RValue_GetArray(&result);
    if (array != nullptr && Array_Length(array) == 3)
        out = {Array_ElementAt(array, 0)->val, Array_ElementAt(array, 1)->val, Array_ElementAt(array, 2)->val};
    RValue_DropRef(&result);
    return out;
}

class VideoFixture : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        AsyncTest_Start();
        ASSERT_TRUE(m_areas.Enter("VideoTest"));
        for (const char* clip : {testclip::kClipFile, testclip::kSilentClipFile})
            std::filesystem::copy_file(std::filesystem::path(ZK_TEST_CLIP_DIR) / clip, m_areas.BundleDir() / clip);
        m_oldConsole = g_pConsole;
        g_pConsole = &m_console;
        Events().clear();
        Async_SetEventHook(RecordVideoEvent);
        ClockUs() = kMicrosecondsPerSecond;
        Video_SetClock(TestClock);
    }
    void TearDown() override
    {
        Video_Reset();
        Async_ProcessRequests();
        Async_SetEventHook(nullptr);
        Events().clear();
        Video_SetClock(nullptr);
        g_pConsole = m_oldConsole;
        m_areas.Leave();
    }

    // Moves the clock on by one frame of the clip.
    static void NextClipFrame() { ClockUs() += kClipFrameUs; }

    // The video events raised so far.
    static std::vector<std::string> RaisedEvents()
    {
        Async_ProcessRequests();
        return Events();
    }

    TestFileAreas m_areas;
    CapturingConsole m_console;
    tagIConsole* m_oldConsole = nullptr;
};

} // namespace videotest
