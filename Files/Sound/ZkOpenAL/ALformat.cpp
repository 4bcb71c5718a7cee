// Channel count and bytes per sample of every format code the mixer knows.
#include "Files/Sound/ZkOpenAL/ZkAL.h"

namespace
{
// Answers two questions about a sample format code, how many channels it has and how many bytes
// one channel's sample takes, from one constant table. Both public functions use the same linear
// lookup and turn a missing row into 0. The mixer sizes its scratch buffer and picks its fetch
// function from these numbers.
struct FormatInfo
{
    ALenum format;
    int channels;
    // Size for one channel, so a frame takes channels * bytes: AL_FORMAT_STEREO16 gives 2 * 2 = 4.
    int bytes;
};

constexpr FormatInfo FORMATS[] = {
    {AL_FORMAT_MONO8, 1, 1},          {AL_FORMAT_MONO16, 1, 2},
    {AL_FORMAT_MONO_FLOAT32, 1, 4},   {AL_FORMAT_MONO_DOUBLE_EXT, 1, 8},
    {AL_FORMAT_STEREO8, 2, 1},        {AL_FORMAT_STEREO16, 2, 2},
    {AL_FORMAT_STEREO_FLOAT32, 2, 4}, {AL_FORMAT_STEREO_DOUBLE_EXT, 2, 8},
    {AL_FORMAT_QUAD8_LOKI, 4, 1},     {AL_FORMAT_QUAD16_LOKI, 4, 2},
    {AL_FORMAT_QUAD8, 4, 1},          {AL_FORMAT_QUAD16, 4, 2},
    {AL_FORMAT_QUAD32, 4, 4},         {AL_FORMAT_51CHN8, 6, 1},
    {AL_FORMAT_51CHN16, 6, 2},        {AL_FORMAT_51CHN32, 6, 4},
    {AL_FORMAT_61CHN8, 7, 1},         {AL_FORMAT_61CHN16, 7, 2},
    {AL_FORMAT_61CHN32, 7, 4},        {AL_FORMAT_71CHN8, 8, 1},
    {AL_FORMAT_71CHN16, 8, 2},        {AL_FORMAT_71CHN32, 8, 4},
};

const FormatInfo* FindFormat(ALenum format)
{
    for (const FormatInfo& info : FORMATS)
        if (info.format == format)
            return &info;
    return nullptr;
}
} // namespace

int Mixer_FormatChannels(ALenum format)
{
    const FormatInfo* info = FindFormat(format);
    return info != nullptr ? info->channels : 0;
}

int Mixer_FormatBytes(ALenum format)
{
    const FormatInfo* info = FindFormat(format);
    return info != nullptr ? info->bytes : 0;
}
