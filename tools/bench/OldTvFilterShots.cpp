// Old-TV filter pictures for a byte-for-byte comparison: runs the
// oldtv_filter test program once per preset and window size, with the filter
// shaders of the given assets directory, and keeps the window of the given
// frame as <out dir>/<preset>_<width>x<height>.ppm. Pictures written from
// two trees' shaders (or two builds' programs) are then compared with
// `cmp` or `diff -r`: a change that keeps the filter's pixels leaves every
// file equal.
//
// Usage: oldtv_filter_shots <assets dir> <out dir> [frame [WxH...]]; frame 9
// and the sizes 640x672, 960x540 and 801x451 when none are given.
#include "game/EndToEnd/OldTvFilterGameData.h"
#include "games/oldtv_filter/OldTvFilterProbe.h"
#include "support/GameFixture.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

namespace
{

using namespace std::chrono_literals;

constexpr auto kRunLimit = 300s;
constexpr int kDefaultFrame = 9;
constexpr int kFirstSizeArgument = 4;
const char* const kDefaultSizes[] = {"640x672", "960x540", "801x451"};

struct WindowSize
{
    int32_t width = 0;
    int32_t height = 0;
};

bool ParseSize(const char* text, WindowSize* size)
{
    return std::sscanf(text, "%dx%d", &size->width, &size->height) == 2 && size->width > 0 && size->height > 0;
}

// One preset's window at one size, copied to `path`; false with the reason.
bool Shoot(const std::string& assets, int32_t preset, WindowSize size, int frame, const std::filesystem::path& path,
           std::string* failure)
{
    OldTvFilterGameOptions options;
    options.assetsDir = assets;
    options.presetObject = preset;
    options.width = size.width;
    options.height = size.height;
    std::vector<uint8_t> image;
    if (!OldTvFilterGame_Build(options, &image, failure))
        return false;
    TestGameDirectory game;
    if (!game.Create(std::string(ZK_TEST_GAMES_DIR) + "/oldtv_filter") || !game.WriteGameData(image) ||
        !game.WriteFile(kOldTvProbeConfigFile, "frames " + std::to_string(frame) + "\nbench 0\n"))
    {
        *failure = "cannot set up the game directory: " + game.Error();
        return false;
    }
    // Frames run back to back on the virtual clock, as in the tests.
    const GameRunResult run = game.Run({"-virtualclock"}, kRunLimit);
    if (!run.exited || run.exitStatus != 0 || run.output.find(kOldTvProbeDoneLine) == std::string::npos)
    {
        *failure = "the game did not finish: " + run.error + run.errors.substr(0, 2000);
        return false;
    }
    std::error_code error;
    std::filesystem::copy_file(game.Directory() / kOldTvProbePictureFile, path,
                               std::filesystem::copy_options::overwrite_existing, error);
    if (error)
    {
        *failure = "cannot keep the picture: " + error.message();
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: oldtv_filter_shots <assets dir> <out dir> [frame [WxH...]]\n");
        return 2;
    }
    const std::string assets = argv[1];
    const std::filesystem::path out = argv[2];
    const int frame = argc > 3 ? std::max(1, std::atoi(argv[3])) : kDefaultFrame;
    std::vector<std::string> sizes(std::begin(kDefaultSizes), std::end(kDefaultSizes));
    if (argc > kFirstSizeArgument)
        sizes.assign(argv + kFirstSizeArgument, argv + argc);
    std::error_code error;
    std::filesystem::create_directories(out, error);
    int failures = 0;
    for (const std::string& text : sizes)
    {
        WindowSize size;
        if (!ParseSize(text.c_str(), &size))
        {
            std::fprintf(stderr, "not a window size: %s\n", text.c_str());
            return 2;
        }
        for (const OldTvPresetObject& preset : kOldTvPresets)
        {
            const std::filesystem::path path = out / (std::string(preset.name) + "_" + text + ".ppm");
            std::string failure;
            if (Shoot(assets, preset.index, size, frame, path, &failure))
                std::printf("%s\n", path.c_str());
            else
            {
                std::printf("%s failed: %s\n", path.c_str(), failure.c_str());
                ++failures;
            }
            std::fflush(stdout);
        }
    }
    return failures == 0 ? 0 : 1;
}
