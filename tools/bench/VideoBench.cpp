// Video playback benchmark: video_draw on the 640 x 360, 30 fps test clip,
// one call per frame of a stepped clock, so that every call decodes one
// frame, converts it to NV12 and uploads both planes. Prints milliseconds
// per frame: wall time of the call, GL finished, and process CPU time (every
// thread, the GL driver's included) over the timed frames.
//
// Runs on $DISPLAY, or on a private Xvfb it starts when DISPLAY is unset.
// Usage: video_bench <clip.mkv> [frames]
#include <GL/gl.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "BenchWindow.h"
#include "Files/Code/Array.h"
#include "Files/Code/SharedString.h"
#include "Files/Video/VideoBuiltins.h"
#include "Files/Video/VideoPlayer.h"
#include "support/FileAreaSandbox.h"

namespace
{

constexpr int kWindowWidth = 640;
constexpr int kWindowHeight = 360;
constexpr int kDefaultFrames = 140;
constexpr int kWarmUpFrames = 3;
constexpr int64_t kFrameUs = 1000000 / 30;
constexpr const char* kBundleName = "bench.mkv";

int64_t s_Now = 0;
int64_t SteppedClock()
{
    return s_Now;
}

double ProcessCpuMs()
{
    timespec now = {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1.0e6;
}

double Draw()
{
    RValue result = RValue_MakeUndefined();
    F_VideoDraw(result, nullptr, nullptr, 0, nullptr);
    RefDynamicArrayOfRValue* array = RValue_GetArray(&result);
    const double status = array != nullptr ? Array_ElementAt(array, 0)->val : -100.0;
    RValue_DropRef(&result);
    return status;
}

int Run(const char* clip, int frames)
{
    const std::filesystem::path source = std::filesystem::absolute(clip);
    TestFileAreas areas;
    if (!areas.Enter("VideoBench"))
        return 1;
    std::error_code error;
    if (!std::filesystem::copy_file(source, areas.BundleDir() / kBundleName, error))
    {
        std::fprintf(stderr, "video_bench: cannot copy %s\n", clip);
        return 1;
    }
    Video_SetClock(SteppedClock);
    RValue result = RValue_MakeUndefined();
    RValue name = RValue_MakeUndefined();
    RValue_InitString(&name, kBundleName);
    F_VideoOpen(result, nullptr, nullptr, 1, &name);
    RValue_DropRef(&name);
    if (result.val != 0.0)
    {
        std::fprintf(stderr, "video_bench: cannot open %s\n", clip);
        return 1;
    }
    std::vector<double> times;
    double cpuStart = 0.0;
    double cpuEnd = 0.0;
    for (int frame = 0; frame < frames + kWarmUpFrames; ++frame)
    {
        if (frame == kWarmUpFrames)
            cpuStart = ProcessCpuMs();
        s_Now += kFrameUs;
        const auto start = std::chrono::steady_clock::now();
        const double status = Draw();
        glFinish();
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        if (status != 0.0)
            break;
        if (frame >= kWarmUpFrames)
        {
            times.push_back(took.count());
            cpuEnd = ProcessCpuMs();
        }
    }
    Video_Reset();
    Video_SetClock(nullptr);
    if (times.empty())
        return 1;
    std::sort(times.begin(), times.end());
    double sum = 0.0;
    for (double t : times)
        sum += t;
    const double count = static_cast<double>(times.size());
    std::printf("video_draw 640x360: %zu frames, mean %.2f ms, median %.2f ms, max %.2f ms per frame; "
                "process CPU %.3f ms per frame\n",
                times.size(), sum / count, times[times.size() / 2], times.back(), (cpuEnd - cpuStart) / count);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: video_bench <clip.mkv> [frames]\n");
        return 2;
    }
    const int frames = BenchWindow_Frames(argc - 1, argv + 1, kDefaultFrames);
    const char* clip = argv[1];
    return BenchWindow_Run(kWindowWidth, kWindowHeight, [clip, frames] { return Run(clip, frames); });
}
