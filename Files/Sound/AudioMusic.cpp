/*
 * Streams one Ogg Vorbis file at a time by decoding it in blocks and cycling two mixer buffers
 * through one source. Starting opens the file, fills and queues both buffers and plays; after that
 * MusicPlayer_Tick has to run regularly, or the source runs dry. Each tick decodes a little ahead
 * into a shared block, then refills and requeues the buffers that have finished. When no data is
 * left and the source has stopped, the tick closes the stream and clears the playing flag. All of
 * this state lives in g_MusicPlayer, without locking.
 */
#include "Files/Sound/AudioMusic.h"

#include "Files/Base/Console.h"
#include "Files/Support/Linux/Timing.h"
#include "Linux/VorluneM.h"
#include "Platform/MemoryManager.h"

#include <cstring>

MusicPlayer g_MusicPlayer;

namespace
{
constexpr const char kOggExtension[] = ".ogg";
constexpr size_t kExtensionLength = 4;
constexpr int64_t kMicrosecondsPerMillisecond = 1000;
constexpr int kBytesPerSample = 2;
constexpr double kSecondsPerMillisecond = 0.001;

void CheckError()
{
    ALenum error = alGetError();
    if (error != AL_NO_ERROR)
        g_pConsole->Output("OpenAL error: %d\n", error);
}

bool AllocateBlocks(MusicPlayer& m)
{
    // Blocks that already exist are kept, so a call after a partial failure allocates only what is
    // missing.
    if (m.decodeBlock == nullptr)
        m.decodeBlock = static_cast<uint8_t*>(ZK_ALLOC(kMusicBlockSize));
    for (uint8_t*& block : m.bufferBlocks)
    {
        if (block == nullptr)
            block = static_cast<uint8_t*>(ZK_ALLOC(kMusicBlockSize));
    }
    return m.decodeBlock != nullptr && m.bufferBlocks[0] != nullptr && m.bufferBlocks[1] != nullptr;
}

void FreeBlocks(MusicPlayer& m)
{
    ZK_FREE(m.decodeBlock);
    m.decodeBlock = nullptr;
    for (uint8_t*& block : m.bufferBlocks)
    {
        ZK_FREE(block);
        block = nullptr;
    }
}

void CloseStream(MusicPlayer& m)
{
    if (!m.streamOpen)
        return;
    // The decoder owns the file once ov_open has succeeded, so m.file is only set to null here; an
    // fclose as well would close it twice.
    ov_clear(&m.stream); // closes the file too
    m.streamOpen = 0;
    m.file = nullptr;
}

bool OpenStream(MusicPlayer& m, const char* path)
{
    FILE* file = fopen(path, "rb");
    if (file == nullptr)
        return false;
    int result = ov_open(file, &m.stream, nullptr, 0);
    if (result < 0)
    {
        // When ov_open fails, the file still belongs to the caller and has to be closed here.
        fclose(file);
        g_pConsole->Output("Could not open Ogg stream: Error %d\n", result);
        return false;
    }
    m.file = file;
    m.streamOpen = 1;
    vorbis_info* info = ov_info(&m.stream, -1);
    m.channels = info != nullptr ? info->channels : 0;
    m.sampleRate = info != nullptr ? static_cast<int32_t>(info->rate) : 0;
    m.format = m.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    return true;
}

int BufferIndex(const MusicPlayer& m, ALuint buffer)
{
    return buffer == m.buffers[1] ? 1 : 0;
}

// Decodes into the decode block until it is full. False on a read error.
// A looping stream starts again at its beginning; one that yields nothing
// after a rewind ends the decoding, so an empty stream cannot spin.
bool DecodeBlockFull(MusicPlayer& m)
{
    // Starts true so that a looping stream already at its end may rewind once. With 20000 bytes
    // left, the loop reads those, gets 0, rewinds and takes the other 12768 from the beginning, so
    // the loop point leaves no gap in the block.
    bool decodedSinceRewind = true;
    while (m.decodeFill < kMusicBlockSize)
    {
        int bitstream = 0;
        long got = ov_read(&m.stream, reinterpret_cast<char*>(m.decodeBlock) + m.decodeFill,
                           kMusicBlockSize - m.decodeFill, &bitstream);
        if (got < 0)
        {
            g_pConsole->Output("ov_read error: %d\n", static_cast<int>(got));
            return false;
        }
        if (got > 0)
        {
            m.decodeFill += static_cast<int32_t>(got);
            decodedSinceRewind = true;
            continue;
        }
        // Without looping, the end of the stream leaves a partly filled block, which still counts
        // as success; FillBuffer then uploads just that shorter length.
        if (!m.loop || !decodedSinceRewind)
            break;
        int seek = ov_raw_seek(&m.stream, 0);
        if (seek != 0)
        {
            g_pConsole->Output("ov_raw_seek error %d\n", seek);
            break;
        }
        decodedSinceRewind = false;
    }
    return true;
}

bool FillBuffer(MusicPlayer& m, ALuint buffer)
{
    // False means there is nothing to queue. The buffer must not be queued on the source at this
    // point, because its own block is about to be overwritten.
    if (!m.streamOpen || !DecodeBlockFull(m) || m.decodeFill == 0)
        return false;
    uint8_t* own = m.bufferBlocks[BufferIndex(m, buffer)];
    memcpy(own, m.decodeBlock, static_cast<size_t>(m.decodeFill));
    alBufferData(buffer, m.format, own, m.decodeFill, m.sampleRate);
    // Marks the decode block as empty, so the next decoding starts at its beginning.
    m.decodeFill = 0;
    CheckError();
    return true;
}

void StopAndClear(MusicPlayer& m)
{
    // Stopping comes first because it marks every queued buffer as processed, and only processed
    // buffers can be unqueued.
    alSourceStop(m.source);
    ALint queued = 0;
    alGetSourcei(m.source, AL_BUFFERS_QUEUED, &queued);
    for (ALint i = 0; i < queued; ++i)
    {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(m.source, 1, &buffer);
        CheckError();
    }
    CloseStream(m);
}

bool CreateObjects(MusicPlayer& m)
{
    if (m.created)
        return true;
    // Memory comes before the mixer objects, so a failed allocation leaves no buffers or source
    // behind and the next start can try again.
    if (!AllocateBlocks(m))
        return false;
    alGenBuffers(kMusicBufferCount, m.buffers);
    CheckError();
    alGenSources(1, &m.source);
    CheckError();
    // Applies a gain that may have been set before the source existed.
    alSourcef(m.source, AL_GAIN, m.gain);
    m.created = 1;
    return true;
}

// Fills and queues both buffers from the start of the stream and plays.
bool StartQueue(MusicPlayer& m)
{
    m.decodeFill = 0;
    // A stopped source keeps its read position; start the new music at 0.
    alSourcei(m.source, AL_BUFFER, 0);
    ALuint filled[kMusicBufferCount];
    // A non-looping file that decodes to 40000 bytes fills 32768 and 7232 and queues two buffers;
    // one that fits in a single block queues only one and still plays.
    ALsizei count = 0;
    for (ALuint buffer : m.buffers)
    {
        if (FillBuffer(m, buffer))
            filled[count++] = buffer;
    }
    if (count == 0)
        return false;
    alSourceQueueBuffers(m.source, count, filled);
    alSourcePlay(m.source);
    m.refilled = 1;
    return true;
}

void CopyLowerCase(char* out, size_t capacity, const char* text)
{
    // Appends to what is already in out. The capacity leaves out the terminator, so out needs
    // capacity + 1 bytes. Only ASCII letters are changed.
    size_t at = strlen(out);
    for (; *text != '\0' && at < capacity; ++text)
    {
        char c = *text;
        out[at++] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    out[at] = '\0';
}
} // namespace

void MusicPlayer_MakePath(const char* name, char* out)
{
    out[0] = '\0';
    if (name == nullptr)
        return;
    if (name[0] == '/' || name[0] == '\\')
    {
        strncat(out, name, kMusicPathMax);
    }
    else
    {
        strncat(out, GetBundlePrefix(), kMusicPathMax);
        CopyLowerCase(out, kMusicPathMax, name);
    }
    // Overwrites the last four characters whatever they are and keeps the terminator, so
    // "Music.MP3" becomes "music.ogg" after the prefix. A name without a three-letter extension
    // loses part of itself: "theme" turns into "t.ogg".
    size_t length = strlen(out);
    if (length > kExtensionLength - 1)
        memcpy(out + length - kExtensionLength, kOggExtension, kExtensionLength);
}

bool MusicPlayer_Start(const char* path, bool loop)
{
    MusicPlayer& m = g_MusicPlayer;
    // The order matters: if the mixer objects can't be made, no file has been opened that would
    // need closing.
    if (!CreateObjects(m) || !OpenStream(m, path))
        return false;
    // The loop flag decides how the first two buffers are filled, so it is
    // this music's own before they are.
    m.loop = loop ? 1 : 0;
    ALint state = 0;
    alGetSourcei(m.source, AL_SOURCE_STATE, &state);
    if (state != AL_PLAYING && !StartQueue(m))
    {
        // Nothing could be queued: the stream would otherwise stay open with
        // no one left to close it.
        CloseStream(m);
        return false;
    }
    m.playing = 1;
    g_pConsole->Output("playing %s\n", path);
    return true;
}

bool MusicPlayer_Play(const char* name, bool loop)
{
    // Music that is still playing must be stopped first, which closes its stream and empties the
    // queue before the same player state is reused.
    MusicPlayer_Stop();
    char path[kMusicPathMax + 1];
    MusicPlayer_MakePath(name, path);
    return MusicPlayer_Start(path, loop);
}

bool OpenAL_PlayMP3(const char* name, bool loop)
{
    g_pConsole->Output("OpenAL_PlayMP3: %s\n", name != nullptr ? name : "");
    return MusicPlayer_Play(name, loop);
}

void MusicPlayer_Stop()
{
    MusicPlayer& m = g_MusicPlayer;
    // The playing flag is set only after the source has been created, so this test also keeps the
    // calls below off a source that doesn't exist.
    if (!m.playing)
        return;
    StopAndClear(m);
    m.playing = 0;
    m.refilled = 0;
}

void MusicPlayer_Pause()
{
    if (g_MusicPlayer.playing)
        alSourcePause(g_MusicPlayer.source);
}

void MusicPlayer_Resume()
{
    MusicPlayer& m = g_MusicPlayer;
    if (!m.playing)
        return;
    ALint state = 0;
    alGetSourcei(m.source, AL_SOURCE_STATE, &state);
    // Playing a source that is already playing would restart it from its first queued buffer, so
    // only a paused one is resumed.
    if (state == AL_PAUSED)
        alSourcePlay(m.source);
}

void MusicPlayer_SetGain(float gain)
{
    // Stored even before the source exists; CreateObjects applies it later.
    g_MusicPlayer.gain = gain;
    if (g_MusicPlayer.created)
        alSourcef(g_MusicPlayer.source, AL_GAIN, gain);
}

bool MusicPlayer_IsPlaying()
{
    return g_MusicPlayer.playing != 0;
}

void MusicPlayer_Update(int64_t elapsedMs)
{
    MusicPlayer& m = g_MusicPlayer;
    ALint processed = 0;
    alGetSourcei(m.source, AL_BUFFERS_PROCESSED, &processed);
    // Decode ahead what the elapsed time played, so the decoding is spread
    // over the frames instead of falling on the frame that refills.
    int64_t ahead = static_cast<int64_t>(static_cast<double>(elapsedMs) * m.channels * m.sampleRate * kBytesPerSample *
                                         kSecondsPerMillisecond);
    // Rounds to the nearest multiple of 256. For 16 ms of stereo at 44100 Hz, 16 * 2 * 44100 * 2 *
    // 0.001 gives 2822 bytes, and (2822 + 128) / 256 * 256 makes 2816.
    ahead = (ahead + kMusicDecodeStep / 2) / kMusicDecodeStep * kMusicDecodeStep;
    int64_t target = m.decodeFill + (ahead > 0 ? ahead : 0);
    if (target > kMusicBlockSize)
        target = kMusicBlockSize;
    while (m.streamOpen && m.decodeFill < target)
    {
        int bitstream = 0;
        long got = ov_read(&m.stream, reinterpret_cast<char*>(m.decodeBlock) + m.decodeFill,
                           static_cast<int>(target - m.decodeFill), &bitstream);
        // The end of the stream and read errors just end the decoding ahead. Rewinding a loop is
        // left to DecodeBlockFull when a buffer is refilled.
        if (got <= 0)
            break;
        m.decodeFill += static_cast<int32_t>(got);
    }
    for (ALint i = 0; i < processed; ++i)
    {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(m.source, 1, &buffer);
        CheckError();
        // FillBuffer tops up whatever was decoded ahead. A buffer that gets no data stays off the
        // queue, so the source plays out what remains and stops.
        m.refilled = FillBuffer(m, buffer) ? 1 : 0;
        if (m.refilled)
        {
            alSourceQueueBuffers(m.source, 1, &buffer);
            CheckError();
        }
    }
}

void MusicPlayer_Tick()
{
    MusicPlayer& m = g_MusicPlayer;
    int64_t now = Timing_Time() / kMicrosecondsPerMillisecond;
    int64_t elapsed = m.lastTickTime == 0 ? kMusicFirstTickMs : now - m.lastTickTime;
    // Updated even when nothing plays or the music is paused, so the first tick afterwards
    // measures one frame and not the whole silence.
    m.lastTickTime = now;
    if (!m.playing)
        return;
    ALint state = 0;
    alGetSourcei(m.source, AL_SOURCE_STATE, &state);
    if (state == AL_PAUSED)
        return;
    // Has to run before the restart below: playing a stopped source begins at its first queued
    // buffer, so finished ones must be gone or they would be heard again.
    MusicPlayer_Update(elapsed);
    if (state != AL_STOPPED)
        return;
    if (m.refilled)
    {
        alSourcePlay(m.source); // it had run dry while data remained
        return;
    }
    StopAndClear(m);
    m.playing = 0;
}

void MusicPlayer_Shutdown()
{
    MusicPlayer& m = g_MusicPlayer;
    MusicPlayer_Stop();
    if (!m.created)
        return;
    // The source goes before the buffers, since a buffer still attached to a source can't be
    // deleted. The memory blocks go last because the mixer reads them in place.
    alDeleteSources(1, &m.source);
    alDeleteBuffers(kMusicBufferCount, m.buffers);
    m.created = 0;
    m.source = 0;
    m.buffers[0] = m.buffers[1] = 0;
    FreeBlocks(m);
}
