// build_game: makes the map viewer's "game.unx" from the project's own
// assets.
//
//   build_game --ogg-dir <dir> --shaders <dir> --out <path>/game.unx
//
// <dir> of --ogg-dir holds the music that game_audio_ogg wrote; --shaders is
// assets/shaders. Exit status 0 on success; 1 with a message on standard
// error for a missing or broken input, a writer error or a bad command
// line.
#include "game/Map/ContributorTables.h"
#include "tools/assets/MapArt.h"
#include "tools/gamebuild/GameBuild.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr const char* kUsage = "usage: build_game --ogg-dir <dir> --shaders <dir> --out <path>/game.unx\n";

static_assert(kOverworldScreenCount == kMapArtScreenCount);

struct Arguments
{
    std::string oggDir;
    std::string shaderDir;
    std::string out;
};

bool Parse(int argc, char** argv, Arguments& arguments)
{
    for (int i = 1; i < argc; i += 2)
    {
        if (i + 1 >= argc || argv[i + 1][0] == '\0')
            return false;
        const std::string value = argv[i + 1];
        if (std::strcmp(argv[i], "--ogg-dir") == 0)
            arguments.oggDir = value;
        else if (std::strcmp(argv[i], "--shaders") == 0)
            arguments.shaderDir = value;
        else if (std::strcmp(argv[i], "--out") == 0)
            arguments.out = value;
        else
            return false;
    }
    return !arguments.oggDir.empty() && !arguments.shaderDir.empty() && !arguments.out.empty();
}

} // namespace

int main(int argc, char** argv)
{
    Arguments arguments;
    if (!Parse(argc, argv, arguments))
    {
        std::fputs(kUsage, stderr);
        return kExitFailure;
    }
    // Screens of one contributor share one look in the "artist" set.
    std::array<int32_t, kOverworldScreenCount> styleKeys{};
    for (int32_t k = 0; k < kOverworldScreenCount; ++k)
        styleKeys[static_cast<size_t>(k)] = kOverworldScreenContributor[k];
    GameBuildInputs inputs;
    inputs.oggDir = arguments.oggDir;
    inputs.shaderDir = arguments.shaderDir;
    inputs.styleKeys = styleKeys.data();
    std::string error;
    if (!GameBuild_Write(inputs, arguments.out, error))
    {
        std::fprintf(stderr, "build_game: %s\n", error.c_str());
        return kExitFailure;
    }
    return kExitOk;
}
