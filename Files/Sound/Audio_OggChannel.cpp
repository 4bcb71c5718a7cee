// One streamed source: its decoder, its decode block and its two mixer
// buffers, and the decoder callbacks over in-memory sounds.
#include <cstdio>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Sound/AudioSound.h"
#include "Files/Sound/Audio_Ogg.h"
#include "Platform/MemoryManager.h"

namespace
{
// Decodes Ogg Vorbis into 16-bit samples for one channel. Init must succeed before the first fill;
// OpenDecoder then attaches the decoder to a sound, and FillBuffer turns its data into mixer
// buffers, one half per call, until CloseDecoder. For in-memory sounds the channel itself is the
// decoder's data source, so the OggMem callbacks work on the same memoryData, memoryLength and
// readPosition that OpenDecoderQuiet sets.
constexpr int kChannelBuffers = 2;

// Logs a pending mixer error with `label` (through the thread's deferred log
// when there is a thread).
void CheckMixerError(COggThread* thread, const char* label)
{
    // Reading the error also clears it, so a check just before a mixer call keeps an older error
    // from being blamed on that call.
    ALenum error = alGetError();
    if (error == AL_NO_ERROR)
        return;
    if (thread != nullptr)
        thread->Log("OpenAL error: %d (%s)\n", error, label);
    else
        g_pConsole->Output("OpenAL error: %d (%s)\n", error, label);
}
} // namespace

// Overwrites the pointers and buffer names without freeing them, so a channel that holds resources
// needs Release first.
void SOggChannel::Reset()
{
    memset(static_cast<void*>(this), 0, sizeof(*this));
    sourceIndex = -1;
    gain = 1.0f;
    totalLength = OGG_TOTAL_UNKNOWN;
}

bool SOggChannel::Init(ALuint sourceName, int index)
{
    source = sourceName;
    sourceIndex = index;
    CheckMixerError(nullptr, "SOggChannel before alGenBuffers");
    alGenBuffers(kChannelBuffers, buffers);
    CheckMixerError(nullptr, "SOggChannel alGenBuffers");
    // Set before the block is allocated, so Release still deletes the buffers when Init returns
    // false.
    buffersCreated = 1;
    block = static_cast<uint8_t*>(ZK_ALLOC(OGG_BLOCK_BYTES));
    if (block == nullptr)
        return false;
    halves[0] = block;
    halves[1] = block + OGG_HALF_BYTES;
    return true;
}

void SOggChannel::Release()
{
    if (buffersCreated != 0)
    {
        // The mixer buffers refer to samples inside the block, so they go before it is freed.
        alDeleteBuffers(kChannelBuffers, buffers);
        buffersCreated = 0;
    }
    ZK_FREE(block);
    block = nullptr;
    halves[0] = halves[1] = nullptr;
    CloseDecoder();
}

void SOggChannel::CloseDecoder()
{
    // ov_clear also closes the file of a streamed sound. The flag makes a repeated close harmless.
    if (streamOpen != 0)
        ov_clear(&stream);
    streamOpen = 0;
    info = nullptr;
    memset(&stream, 0, sizeof(stream));
}

ALenum SOggChannel::Format() const
{
    return info != nullptr && info->channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
}

int SOggChannel::OpenDecoder(COggThread* thread, CSoundAsset* sound)
{
    char why[OGG_LOG_LINE_MAX + 1];
    int result = OpenDecoderQuiet(sound, why, sizeof(why));
    if (result != 0)
    {
        // The text goes in as an argument, not as the format, because a file path in it may
        // contain percent signs.
        if (thread != nullptr)
            thread->Log("%s", why);
        else
            g_pConsole->Output("%s", why);
    }
    return result;
}

int SOggChannel::OpenDecoderQuiet(CSoundAsset* sound, char* why, size_t whySize)
{
    CloseDecoder();
    if (sound->streamed == 0)
    {
        // Only the pointer is kept: the sound's bytes must stay in place until the decoder is
        // closed. All three fields are set first because opening already reads through the
        // callbacks.
        memoryData = sound->compressedData;
        memoryLength = sound->compressedLength;
        readPosition = 0;
        ov_callbacks callbacks = {OggMem_Read, OggMem_Seek, OggMem_Close, OggMem_Tell};
        int result = ov_open_callbacks(this, &stream, nullptr, 0, callbacks);
        if (result != 0)
        {
            snprintf(why, whySize, "ov_open_callbacks error %d\n", result);
            memset(&stream, 0, sizeof(stream));
            return result;
        }
    }
    else
    {
        const char* path = sound->path != nullptr ? sound->path : "";
        FILE* file = fopen(path, "rb");
        if (file == nullptr)
        {
            snprintf(why, whySize, "Could not open Ogg file %s\n", path);
            return -1;
        }
        // From here on the decoder owns the file, except when opening fails.
        int result = ov_open(file, &stream, nullptr, 0);
        if (result != 0)
        {
            // A failed ov_open leaves the file with the caller. streamOpen is still 0 here, so
            // CloseDecoder will not clear the zeroed stream.
            fclose(file);
            snprintf(why, whySize, "ov_open error %d\n", result);
            memset(&stream, 0, sizeof(stream));
            return result;
        }
    }
    streamOpen = 1;
    info = ov_info(&stream, -1);
    return 0;
}

// Needs an open stream, an initialised channel and a non-null thread, which is used for logging
// without a check.
int SOggChannel::FillBuffer(COggThread* thread, ALuint buffer, bool loop)
{
    uint8_t* target = halves[currentHalf];
    int total = 0;
    bool rewound = false;
    while (total < OGG_HALF_BYTES)
    {
        int bitstream = 0;
        // One read may return less than asked, so the loop asks for the rest: with 12000 bytes
        // gathered it requests 4384.
        long got = ov_read(&stream, reinterpret_cast<char*>(target + total), OGG_HALF_BYTES - total, &bitstream);
        if (got < 0)
        {
            thread->Log("ov_read error: %d\n", static_cast<int>(got));
            // An error drops what this half had gathered; the mixer buffer is left as it was and
            // the caller gets 0.
            total = 0;
            break;
        }
        if (got > 0)
        {
            total += static_cast<int>(got);
            // New data permits another rewind, so a short loop can repeat within one half: 6000
            // decoded bytes fill it as 6000, 6000 and 4384, with two rewinds.
            rewound = false;
            continue;
        }
        // End of the stream: a one-shot fill ends; a loop rewinds, unless the
        // stream gave nothing since the last rewind (it would spin forever).
        if (!loop || rewound)
            break;
        int seek = ov_raw_seek(&stream, 0);
        if (seek != 0)
        {
            thread->Log("ov_raw_seek error %d\n", seek);
            break;
        }
        rewound = true;
    }
    if (total > 0)
        alBufferData(buffer, Format(), target, total, static_cast<ALsizei>(info->rate));
    // The half just written now belongs to the mixer buffer, so the next fill must use the other
    // one.
    currentHalf ^= 1;
    return total;
}

// ---- Decoder callbacks over memory ----------------------------------------------------------

size_t OggMem_Read(void* destination, size_t size, size_t count, void* source)
{
    auto* channel = static_cast<SOggChannel*>(source);
    uint32_t left = channel->memoryLength > channel->readPosition ? channel->memoryLength - channel->readPosition : 0;
    size_t wanted = size * count;
    // The result counts bytes, which equals fread's item count when size is 1. At the end of the
    // data it is 0, which the decoder takes as end of file.
    size_t n = wanted < left ? wanted : left;
    if (n > 0)
        memcpy(destination, channel->memoryData + channel->readPosition, n);
    channel->readPosition += static_cast<uint32_t>(n);
    return n;
}

int OggMem_Seek(void* source, ogg_int64_t offset, int whence)
{
    auto* channel = static_cast<SOggChannel*>(source);
    // The position is a 32-bit unsigned value; arithmetic wraps as such.
    uint32_t position = 0;
    switch (whence)
    {
    case SEEK_SET:
        position = static_cast<uint32_t>(offset);
        break;
    case SEEK_CUR:
        position = channel->readPosition + static_cast<uint32_t>(offset);
        break;
    case SEEK_END:
        position = channel->memoryLength + static_cast<uint32_t>(offset);
        break;
    default:
        return -1;
    }
    // A position before the start wraps to a huge value and fails here too. With 1000 bytes,
    // SEEK_END with -200 wraps round to 800, while SEEK_SET with -1 gives 4294967295 and is
    // refused. The exact end is accepted.
    if (position > channel->memoryLength)
    {
        channel->readPosition = channel->memoryLength;
        return -1;
    }
    channel->readPosition = position;
    return 0;
}

int OggMem_Close(void*)
{
    // The bytes belong to the sound, so there is nothing to free.
    return 0;
}

long OggMem_Tell(void* source)
{
    return static_cast<long>(static_cast<SOggChannel*>(source)->readPosition);
}
