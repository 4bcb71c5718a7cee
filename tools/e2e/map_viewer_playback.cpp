// Writes a "-playback" input file from a step script (see
// tools/e2e/MapViewerPlayback.h for the script lines).
//   map_viewer_playback SCRIPT OUT [SCALE]
// SCALE: the window's scale the script is played at (default 1), which
// places its "roomclick" points.
// Prints the number of steps written; exits 1 with the reason on any error.
#include "tools/e2e/MapViewerPlayback.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

int main(int argc, char** argv)
{
    constexpr int kScaleArgument = 3;
    if (argc != kScaleArgument && argc != kScaleArgument + 1)
    {
        std::fprintf(stderr, "usage: map_viewer_playback SCRIPT OUT [SCALE]\n");
        return 1;
    }
    const int scale = argc > kScaleArgument ? std::atoi(argv[kScaleArgument]) : kPlaybackMinScale;
    std::ifstream in(argv[1], std::ios::binary);
    if (!in)
    {
        std::fprintf(stderr, "map_viewer_playback: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream script;
    script << in.rdbuf();
    const PlaybackResult result = MapViewerPlayback_Build(script.str(), kPlaybackMaxSteps, scale);
    if (!result.ok)
    {
        std::fprintf(stderr, "map_viewer_playback: %s: %s\n", argv[1], result.error.c_str());
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(result.bytes.data()), static_cast<std::streamsize>(result.bytes.size()));
    out.close();
    if (!out)
    {
        std::fprintf(stderr, "map_viewer_playback: cannot write %s\n", argv[2]);
        return 1;
    }
    std::printf("%lld steps\n", static_cast<long long>(result.steps));
    return 0;
}
