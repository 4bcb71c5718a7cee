// The Ogg Vorbis encoding loop shared by the asset programs that write Ogg
// files. It links the Vorbis encoder, whose symbols share names with the
// integer decoder that the runner uses, so it is compiled only into those
// programs and never into a library the runner's tests link.
#pragma once

#include <cstdio>

// Fills `buffer[c][i]` (i < count, c < channels) with the frames that start
// at frame `first`, as floats in -1..1.
using OggEncodeFill = void (*)(const void* source, float** buffer, long first, long count, int channels);

struct OggEncodeSettings
{
    int channels;
    long rate;
    long frames;
    float quality;    // variable bit rate quality, -0.1 .. 1
    long chunkFrames; // frames handed to the encoder at a time
    int serial;       // the stream's serial number (fixed: same bytes every run)
    const char* tag;  // one comment, tag=value
    const char* value;
};

// Writes the whole stream to `out`. False when the encoder refuses the
// format (a message naming `program` goes to stderr) or a write fails.
bool OggEncode_Write(FILE* out, const OggEncodeSettings& settings, OggEncodeFill fill, const void* source,
                     const char* program);
