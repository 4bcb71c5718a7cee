// Writes a test clip (tools/video/TestClipLayout.h) as Matroska: lossless
// FFV1 video in 4:2:0 and, unless left out, signed 16-bit PCM stereo sound.
// Links the decoding libraries' encoder side; the runner never does.
#pragma once

#include <string>

struct ClipSpec
{
    int width;
    int height;
    int frames;
    bool withAudio;
};

// False, with the reason in *error, when the size is not one the layout
// allows or any step of the encoding fails (the file may then be partial).
bool WriteTestClip(const char* path, const ClipSpec& spec, std::string* error);
