// Old-TV filter benchmark: runs the oldtv_filter test program on a 960 x 540
// window once per preset (and once without a filter), each for a fixed
// number of frames under a private Xvfb, and prints the filter's
// milliseconds per frame and each pass's milliseconds per run. The program
// times the filter between its Draw GUI Begin and Draw GUI End probes and
// each pass between its shader_set and shader_reset, with the batch flushed
// and glFinish on both sides, so the figures are GPU time on the window's
// thread and do not depend on the frame pacing.
//
// The fill floor is the program's copy pass: one full-window draw of a
// window-sized surface into another through a shader that samples and
// writes, unblended, timed as a pass. Each preset's whole filter is set
// against (passes + copies) x floor, where passes are its shader passes per
// frame and copies its other draws per frame (the copy of the application
// surface, the output stretch).
//
// Usage: oldtv_filter_bench [frames [preset...]]: the presets by name
// ("none" for the run without a filter); all of them when none is given.
#include "game/EndToEnd/OldTvFilterGameData.h"
#include "games/oldtv_filter/OldTvFilterProbe.h"
#include "support/GameFixture.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using namespace std::chrono_literals;

constexpr int32_t kBenchWidth = 960;
constexpr int32_t kBenchHeight = 540;
constexpr int kDefaultFrames = 120;
constexpr auto kRunLimit = 600s;
constexpr int kShaderSlots = 8;
constexpr int kFirstPresetArgument = 2;

struct BenchResult
{
    bool ok = false;
    double filterMs = 0.0;
    int frames = 0;
    long long draws = 0;
    double passMs[kShaderSlots] = {};
    int passRuns[kShaderSlots] = {};
    std::string failure;
};

void ParseLog(const std::string& output, BenchResult* result)
{
    std::istringstream lines(output);
    std::string line;
    const std::string filterLine = kOldTvProbeBenchFilterLine;
    const std::string passLine = kOldTvProbeBenchPassLine;
    while (std::getline(lines, line))
    {
        if (line.compare(0, filterLine.size(), filterLine) == 0)
            std::sscanf(line.c_str() + filterLine.size(), " %lf frames %d draws %lld", &result->filterMs,
                        &result->frames, &result->draws);
        else if (line.compare(0, passLine.size(), passLine) == 0)
        {
            int shader = -1;
            double ms = 0.0;
            int runs = 0;
            if (std::sscanf(line.c_str() + passLine.size(), " %d %lf runs %d", &shader, &ms, &runs) == 3 &&
                shader >= 0 && shader < kShaderSlots)
            {
                result->passMs[shader] = ms;
                result->passRuns[shader] = runs;
            }
        }
    }
}

BenchResult RunOne(const std::string& program, int32_t presetObject, int frames)
{
    BenchResult result;
    OldTvFilterGameOptions options;
    options.assetsDir = ZK_ASSETS_DIR;
    options.presetObject = presetObject;
    options.width = kBenchWidth;
    options.height = kBenchHeight;
    std::vector<uint8_t> image;
    if (!OldTvFilterGame_Build(options, &image, &result.failure))
        return result;
    TestGameDirectory game;
    if (!game.Create(program) || !game.WriteGameData(image) ||
        !game.WriteFile(kOldTvProbeConfigFile,
                        "frames " + std::to_string(frames + kOldTvProbeWarmUpFrames) + "\nbench 1\n"))
    {
        result.failure = "cannot set up the game directory: " + game.Error();
        return result;
    }
    const GameRunResult run = game.Run({}, kRunLimit);
    if (!run.exited || run.exitStatus != 0 || run.output.find(kOldTvProbeDoneLine) == std::string::npos)
    {
        result.failure = "the game did not finish: " + run.error + run.errors.substr(0, 2000);
        return result;
    }
    ParseLog(run.output, &result);
    result.ok = true;
    return result;
}

struct FilterShape
{
    double passes = 0.0; // shader passes per frame
    double copies = 0.0; // other draws per frame
    double floorMs = 0.0;
    double multiple = 0.0; // the filter's time over (passes + copies) x floor
};

FilterShape ShapeOf(const BenchResult& result)
{
    FilterShape shape;
    if (result.frames <= 0)
        return shape;
    int runs = 0;
    for (int shader = 0; shader < kOldTvShaderCount; ++shader)
        runs += result.passRuns[shader];
    shape.passes = double(runs) / result.frames;
    shape.copies = double(result.draws) / result.frames - shape.passes;
    shape.floorMs = result.passMs[kOldTvProbeCopyShader];
    const double fills = shape.passes + shape.copies;
    if (fills > 0.0 && shape.floorMs > 0.0)
        shape.multiple = result.filterMs / (fills * shape.floorMs);
    return shape;
}

// The presets named after the frame count, or every one when none is.
bool Wanted(const char* name, int argc, char** argv)
{
    if (argc <= kFirstPresetArgument)
        return true;
    for (int i = kFirstPresetArgument; i < argc; ++i)
        if (std::strcmp(argv[i], name) == 0 || (std::strcmp(argv[i], "none") == 0 && name[0] == '('))
            return true;
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultFrames;
    const std::string program = std::string(ZK_TEST_GAMES_DIR) + "/oldtv_filter";
    std::printf("old-TV filter, %d x %d window, %d timed frames per preset\n", kBenchWidth, kBenchHeight, frames);
    std::printf("%-16s %10s %8s %6s %6s %8s", "preset", "ms/frame", "floor", "passes", "copies", "multiple");
    for (int shader = 0; shader < kOldTvShaderCount; ++shader)
        std::printf(" %14s", kOldTvShaderNames[shader]);
    std::printf("\n");
    struct Row
    {
        int32_t object;
        const char* name;
    };
    std::vector<Row> rows = {{-1, "(none)"}};
    for (const OldTvPresetObject& preset : kOldTvPresets)
        rows.push_back({preset.index, preset.name + sizeof("obj_OLDTVFilter_") - 1});
    int failures = 0;
    for (const Row& row : rows)
    {
        if (!Wanted(row.name, argc, argv))
            continue;
        const BenchResult result = RunOne(program, row.object, frames);
        if (!result.ok)
        {
            std::printf("%-16s failed: %s\n", row.name, result.failure.c_str());
            ++failures;
            continue;
        }
        const FilterShape shape = ShapeOf(result);
        std::printf("%-16s %10.2f %8.2f %6.1f %6.1f %8.2f", row.name, result.filterMs, shape.floorMs, shape.passes,
                    shape.copies, shape.multiple);
        for (int shader = 0; shader < kOldTvShaderCount; ++shader)
        {
            if (result.passRuns[shader] > 0)
                std::printf(" %14.2f", result.passMs[shader]);
            else
                std::printf(" %14s", "-");
        }
        std::printf("\n");
        std::fflush(stdout);
    }
    return failures == 0 ? 0 : 1;
}
