// Writes a test clip (tools/video/TestClipLayout.h) as Matroska: lossless
// FFV1 video in 4:2:0 and, unless left out, signed 16-bit PCM stereo sound.
// Or with Theora video in place of FFV1, in Matroska or, without sound, in
// Ogg (for players that read only Ogg Theora).
// Links the decoding libraries' encoder side; the runner never does.
#pragma once

#include <string>

struct ClipSettings
{
    int width;
    int height;
    int frames;
    bool withAudio;
    // False leaves the frame rate out of the container (no default frame
    // duration), so a reader that does not probe the stream sees 0/0.
    bool withFrameRate = true;
    // Theora (the libraries' libtheora encoder, lossy at high quality, not
    // bit-exact) in place of FFV1.
    bool theora = false;
    // Ogg in place of Matroska: Theora only, and no sound (Ogg carries no PCM).
    bool ogg = false;
};

// False, with the reason in *error, when the size is not one the layout
// allows, Ogg is asked for with FFV1 or with sound, the libraries have no
// encoder for the codec, or any step of the encoding fails (the file may then be partial).
bool WriteTestClip(const char* path, const ClipSettings& settings, std::string* error);
