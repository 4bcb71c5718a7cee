// video_clip: writes a test clip of bars, a frame counter and a 440 Hz tone
// (tools/video/TestClipLayout.h) as a Matroska file of FFV1 video and PCM
// sound, for the video playback tests and benchmark. --theora encodes the
// picture as Theora in place of FFV1; --ogg writes Ogg Theora without sound
// (for players that read only Ogg).
//
//   video_clip <out.mkv> [--size W H] [--frames N] [--no-audio] [--no-frame-rate]
//   video_clip <out.mkv> --theora [--size W H] [--frames N] [--no-audio]
//   video_clip <out.ogv> --ogg [--size W H] [--frames N]
#include "tools/video/ClipWriter.h"
#include "tools/video/TestClipLayout.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

constexpr int kMaxSide = 4096;
constexpr int kMaxFrames = 1 << testclip::kCounterBits;

bool ParseInt(const char* text, int low, int high, int* out)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < low || value > high)
        return false;
    *out = static_cast<int>(value);
    return true;
}

int Usage()
{
    std::fprintf(stderr, "usage: video_clip <out.mkv> [--size W H] [--frames N] [--no-audio] [--no-frame-rate]\n"
                         "       video_clip <out.mkv> --theora [--size W H] [--frames N] [--no-audio]\n"
                         "       video_clip <out.ogv> --ogg [--size W H] [--frames N]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    ClipSettings settings = {testclip::kWidth, testclip::kHeight, testclip::kFrames, true};
    for (int i = 2; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--no-audio") == 0)
            settings.withAudio = false;
        else if (std::strcmp(argv[i], "--theora") == 0)
            settings.theora = true;
        else if (std::strcmp(argv[i], "--ogg") == 0)
        {
            settings.theora = true;
            settings.ogg = true;
            settings.withAudio = false;
        }
        else if (std::strcmp(argv[i], "--no-frame-rate") == 0)
            settings.withFrameRate = false;
        else if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc)
        {
            if (!ParseInt(argv[++i], 1, kMaxFrames, &settings.frames))
                return Usage();
        }
        else if (std::strcmp(argv[i], "--size") == 0 && i + 2 < argc)
        {
            if (!ParseInt(argv[i + 1], 1, kMaxSide, &settings.width) ||
                !ParseInt(argv[i + 2], 1, kMaxSide, &settings.height))
                return Usage();
            i += 2;
        }
        else
            return Usage();
    }
    std::string error;
    if (!WriteTestClip(argv[1], settings, &error))
    {
        std::fprintf(stderr, "video_clip: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    return 0;
}
